// Parsing arbitrary request texts (UTF-16LE units): no crash and no read past the end; the
// result element stays well-formed XML, the log text stays one line, copies are whole,
// and the same units sent as one escaped value come back unchanged but for the blanks at
// their ends, which a value never keeps.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/xml_access.h"
#include "service/client/request_builder.h"
#include "service/request/server_request.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) {
    uint16_t u;
    std::memcpy(&u, data + 2 * i, 2);
    units[i] = static_cast<char16_t>(u);
  }
  const CString text(units);

  CServerRequest request;
  request.ParseRequest(text, 0x7F000001);
  if (request.Clone()->Description() != request.Description()) std::abort();
  const CString log = request.GetLogText();
  for (char16_t u : log.view()) {
    if (u < 0x20) std::abort();
  }
  const CString result = request.WriteResultXml(static_cast<int>(size), 0);
  if (!LoadXmlString(result.view())) std::abort();

  const CString sent = u"request~ZPM_PAGE@" + RequestPair(u"k", text);
  if (sent.GetLength() <= kMaxRequestLength) {
    CServerRequest echo;
    echo.ParseRequest(sent, 0x7F000001);
    CString expected(text);
    expected.Trim(u" ");
    if (echo.GetParam(u"k") != expected) std::abort();
  }
  return 0;
}
