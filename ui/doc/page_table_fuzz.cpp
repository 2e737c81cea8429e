// Page-table replies from a peer: the reader over arbitrary bytes, and the look-ups over what it
// accepted.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "ui/doc/page_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the reply is caught.
  auto reply = std::make_unique<BYTE[]>(size ? size : 1);
  if (size) std::memcpy(reply.get(), data, size);
  CPageTable table;
  if (!table.ReadPageTable(reply.get(), size)) {
    if (!table.IsEmpty()) std::abort();
    return 0;
  }
  if (12 + 16 * static_cast<uint64_t>(table.GetCount()) > size) std::abort();
  for (int i = 0; i < table.GetCount(); ++i) {
    const CPageTableEntry& entry = table.GetEntry(i);
    if (table.FindPageIndex(entry.pageId) > i) std::abort();
    const int found = table.FindPageByChapterPos(entry.chapter, entry.start);
    if (found < 0 || table.GetEntry(found).chapter != entry.chapter || table.GetEntry(found).start > entry.start) {
      std::abort();
    }
    int start = 0;
    int end = 0;
    if (!table.GetPageRange(i, &start, &end) || start != entry.start) std::abort();
  }
  return 0;
}
