// Reading chosen attributes of arbitrary text by the scan and by libxml2's parse: wherever the scan
// answers, the parse must accept the text and give the same values.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/xml_attribute_read.h"
#include "platform/xml_fuzz_units_for_tests.h"

namespace {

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
  const orvi::test::CFuzzText text(data, size);
  const std::u16string_view view = text.view();
  static const std::vector<std::u16string_view> kItemAttributes = {u"id", u"media-type", u"title"};
  static const std::vector<std::u16string_view> kShortAttributes = {u"b", u"c", u"b", u"x:b"};
  Compare(view, {u"item", u"manifest", kItemAttributes});
  Compare(view, {u"a", u"", kShortAttributes});
  return 0;
}
