// Position-table item bytes -> CPositionTable::Load; a table that loads writes back the same
// bytes, and its lookups stay inside it.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "storage/fulltext/position_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CPositionTable table;
  if (!table.Load(data, size)) {
    if (table.GetDocumentCount() != 0 || !table.GetRuns().empty()) abort();
    return 0;
  }
  const std::vector<uint8_t> bytes = table.ToBytes();
  if (bytes.size() != size || std::memcmp(bytes.data(), data, size) != 0) abort();
  const int documents = table.GetDocumentCount();
  for (int index = -1; index <= documents && index < 64; ++index) {
    table.DocumentToRow(index);
    table.GetDocumentStart(index);
    const int found = table.FindDocument(index, table.GetDocumentStart(index));
    if (found < 0 || found > documents) abort();
  }
  std::vector<int32_t> indexes{0, documents - 1, documents};
  table.MapDocumentsToRows(&indexes);
  return 0;
}
