/*
 * Keeps one answer as a byte buffer, a counted length, a content type and a status, which the
 * setters replace. The counted length leaves out the terminator of UTF-16 text but includes the
 * one of UTF-8 XML, so it has to be read together with the content type. Reading the body back as
 * text assumes UTF-16 and is bounded by the buffer.
 */
#include "service/server/server_response.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "platform/byte_order.h"
#include "platform/utf.h"

CServerResponse::CServerResponse(const CServerRequest& request) : m_request(request.Clone()) {}

CServerResponse::~CServerResponse() = default;

CString CServerResponse::GetContentType() const { return m_contentType; }

int CServerResponse::Process() { return 0; }

void CServerResponse::SetBody(int status, const CString& text, const CString& contentType) {
  const std::u16string_view units = text.view();
  // The buffer starts as zeros with room for one unit more than the text, so the terminator is
  // already there once the units are stored.
  std::vector<BYTE> body((units.size() + 1) * 2, 0);
  orvi::StoreUtf16LE(body.data(), units);
  m_body = std::move(body);
  m_bodyLength = static_cast<int>(units.size() * 2);
  m_contentType = contentType;
  m_status = status;
}

namespace {

// The text without the declaration it starts with, and the line break after it: a document of
// the store names UTF-16, which a UTF-8 body may neither repeat nor contradict.
std::u16string_view WithoutDeclaration(std::u16string_view xml) {
  constexpr std::u16string_view kEnd = u"?>";
  if (!xml.starts_with(u"<?xml")) return xml;
  const size_t end = xml.find(kEnd);
  // A declaration that is never closed has no known end, so the text stays whole.
  if (end == std::u16string_view::npos) return xml;
  xml.remove_prefix(end + kEnd.size());
  if (xml.starts_with(u"\r\n")) {
    xml.remove_prefix(2);
  } else if (xml.starts_with(u"\n")) {
    xml.remove_prefix(1);
  }
  return xml;
}

}  // namespace

void CServerResponse::SetXmlBody(int status, const CString& xml) {
  if (GetRequest().GetParam(u"encoding").CompareNoCase(u"utf16") == 0) {
    SetBody(status, xml, u"text/xml");
    return;
  }
  std::string bytes = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n";
  bytes += orvi::Utf16ToUtf8(WithoutDeclaration(xml.view()));
  m_body.assign(bytes.begin(), bytes.end());
  m_body.push_back(0);
  m_bodyLength = static_cast<int>(m_body.size());
  m_contentType = u"text/xml-utf8";
  m_status = status;
}

void CServerResponse::SetBodyBytes(std::vector<BYTE> bytes, const CString& contentType) {
  m_body = std::move(bytes);
  m_bodyLength = static_cast<int>(m_body.size());
  m_contentType = contentType;
}

CString CServerResponse::GetBodyText() const {
  // The two added bytes let the terminator be seen, and the buffer's size caps the sum. For 3 raw
  // bytes this is min(3, 5) / 2 = 1 unit, so an odd last byte is left out.
  const size_t units = std::min(m_body.size(), static_cast<size_t>(std::max(m_bodyLength, 0)) + 2) / 2;
  return CString(orvi::LoadUtf16LEToZero(m_body.data(), units));
}

void CServerResponse::CopyBodyFrom(const CServerResponse& other) {
  // The type is asked through the virtual getter, so an override in other counts. This response's
  // own status stays.
  m_contentType = other.GetContentType();
  m_body = other.m_body;
  m_bodyLength = other.m_bodyLength;
}

void CServerResponse::ClearBody() {
  m_body.clear();
  m_bodyLength = 0;
}
