// Reading chosen attributes of arbitrary text by the scan and by libxml2's parse: wherever the scan
// answers, the parse must accept the text and give the same values.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xml_attribute_read.h"

namespace {

// Units of the input: a byte below 0x80 is itself, 0xFF takes the next two bytes as one unit (big
// end first), and any other byte stands for a unit that tends to matter (non-ASCII letters, a
// BOM, halves of pairs, characters XML lacks), so that markup stays easy to write in a seed.
std::u16string UnitsOf(const uint8_t* data, size_t size) {
  static constexpr char16_t kUnits[] = {0xE9, 0x4E2D, 0x3000, 0xFEFF, 0xD840, 0xDC00, 0xFFFE, 0xFFFD,
                                        0x85, 0x2028, 0x00, 0x0B, 0x7F, 0xA0, 0xD83D, 0xFF21};
  std::u16string units;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    if (b < 0x80) {
      units += static_cast<char16_t>(b);
    } else if (b == 0xFF && i + 2 < size) {
      units += static_cast<char16_t>(data[i + 1] << 8 | data[i + 2]);
      i += 2;
    } else {
      units += kUnits[b & 0x0F];
    }
  }
  return units;
}

void Compare(std::u16string_view text, const orvi::xml::AttributeQuery& query) {
  CXmlAttributeTable scanned, parsed;
  scanned.Reset(text, 1);
  scanned.AddRow();
  const bool parseRead = orvi::xml::ParseElementAttributes(text, query, 64u << 20, &parsed);
  if (orvi::xml::ScanElementAttributes(text, query, 64u << 20, &scanned)) {
    if (!parseRead || scanned != parsed) std::abort();
  } else if (!scanned.empty()) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string units = UnitsOf(data, size);
  // An exact-size copy without terminator, so that a read past the end is caught.
  const size_t count = units.size();
  auto text = std::make_unique<char16_t[]>(count ? count : 1);
  std::copy(units.begin(), units.end(), text.get());
  const std::u16string_view view(text.get(), count);
  static const std::vector<std::u16string_view> kItemAttributes = {u"id", u"media-type", u"title"};
  static const std::vector<std::u16string_view> kShortAttributes = {u"b", u"c", u"b", u"x:b"};
  Compare(view, {u"item", u"manifest", kItemAttributes});
  Compare(view, {u"a", u"", kShortAttributes});
  return 0;
}
