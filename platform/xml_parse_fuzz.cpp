// Parsing arbitrary bytes as a file and as UTF-16 text, then reading and serialising
// what parsed; a serialised document must parse again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "platform/xml_document.h"
#include "tests/support/fuzz_units.h"

namespace {

void Exercise(const CXmlDocumentPtr& doc) {
  if (!doc) return;
  int visited = 0;
  for (const CXmlNode& node : doc->SelectNodes(u"//node() | //@*")) {
    if (++visited > 64) break;
    node.GetText();
    node.GetName();
  }
  const CString xml = doc->GetXml();
  if (!CXmlDocument::ParseText(xml)) std::abort();
  std::string bytes;
  if (doc->Serialize(&bytes) && !CXmlDocument::ParseBytes(bytes.data(), bytes.size())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exact-size copies without terminator, so that a read past the end is caught.
  auto bytes = std::make_unique<uint8_t[]>(size ? size : 1);
  if (size) std::memcpy(bytes.get(), data, size);
  Exercise(CXmlDocument::ParseBytes(bytes.get(), size));

  const orvi::test::FuzzUnits units(data, size);
  Exercise(CXmlDocument::ParseText(units.view()));
  return 0;
}
