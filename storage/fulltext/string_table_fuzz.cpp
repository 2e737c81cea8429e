// String-table image bytes -> CStringTable::LoadImage; an image that loads writes an image that
// loads again to the same image, with every name found under its id.
#include <cstdint>
#include <cstdlib>

#include "platform/byte_order.h"
#include "storage/fulltext/string_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CStringTable table;
  table.Add(u"x");
  if (!table.LoadImage(data, size)) {
    if (table.GetCount() != 0 || table.Lookup(u"x") != -1) abort();
    return 0;
  }
  const std::vector<uint8_t> image = table.ToImage();
  CStringTable again;
  if (!again.LoadImage(image.data(), image.size()) || again.ToImage() != image) abort();
  // Each item's string, as an end tag, answers the id of its own value or of an equal string
  // before it.
  const size_t count = static_cast<size_t>(table.GetCount());
  const size_t poolOffset = orvi::LoadLE32(image.data() + 8);
  for (size_t k = 0; k < count && k < 256; ++k) {
    const size_t offset = orvi::LoadLE32(image.data() + 16 + 8 * k);
    const std::u16string name =
        orvi::LoadUtf16LEToZero(image.data() + poolOffset + 2 * offset, (image.size() - poolOffset) / 2 - offset);
    const int32_t id = again.Lookup(u"/" + name);
    if (id < 2 || id > static_cast<int32_t>(2 * k + 2) || id % 2 != 0) abort();
  }
  return 0;
}
