// Reading a record of arbitrary text by the scan and by libxml2's parse: wherever the scan answers,
// the parse must accept the text and its tree give the same record, texts and attributes.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/xml_fuzz_units_for_tests.h"
#include "platform/xml_record_scan.h"
#include "platform/xml_record_scan_check_for_tests.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const orvi::test::CFuzzText text(data, size);
  const std::u16string_view view = text.view();
  const std::optional<CXmlScannedRecord> scanned = ScanXmlRecord(view, u"metadata", u"book");
  if (scanned && !orvi::test::ScanMatchesTree(view, *scanned)) std::abort();
  return 0;
}
