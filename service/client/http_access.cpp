/*
 * Fetches URLs over HTTP as bytes or text and turns host names into dotted addresses. Both fetches
 * go through FetchBody, which makes the URL wire text and accepts the same answers for either.
 */
#include "service/client/http_access.h"

#include <climits>
#include <cstring>

#include "common/ip_text.h"
#include "platform/tcp_socket.h"

namespace {

constexpr int kHttpOk = 200;

// The body of a 200 answer; false on any failure.
bool FetchBody(const CString& url, const orvi::HttpSettings& settings, orvi::HttpResponse* response) {
  // The size limit keeps both the length and the length plus the 8 added bytes within an int.
  return orvi::HttpGet(MakeCgiUrlText(url).ToUtf8(), settings, response) == orvi::HttpResult::kOk &&
         response->statusCode == kHttpOk && response->body.size() <= static_cast<size_t>(INT_MAX - 8);
}

}  // namespace

CString MakeCgiUrlText(const CString& url) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string out;
  out.reserve(static_cast<size_t>(url.GetLength()));
  for (int i = 0; i < url.GetLength(); ++i) {
    const char16_t u = url[i];
    // This test must come first, since '#' also lies in the range copied unchanged below. So does
    // '%', hence existing escapes are not escaped again.
    if (u == u'#') {
      out.push_back(u'$');
    } else if (u >= u'!' && u <= u'~') {
      out.push_back(u);
    } else {
      out += u"%u";
      // Takes the highest four bits first: 0x4E2D gives "%u4E2D", a space "%u0020".
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(u >> shift) & 0xF]);
    }
  }
  return CString(std::move(out));
}

bool HttpFetch(const CString& url, const orvi::HttpSettings& settings, CString& contentType, int& length,
               std::unique_ptr<BYTE[]>& bytes) {
  orvi::HttpResponse response;
  if (!FetchBody(url, settings, &response)) return false;
  const size_t size = response.body.size();
  auto buffer = std::make_unique<BYTE[]>(size + 8);  // value-initialised: the 8 zero bytes
  if (size > 0) std::memcpy(buffer.get(), response.body.data(), size);
  contentType = CString::FromUtf8(response.contentType);
  length = static_cast<int>(size);
  bytes = std::move(buffer);
  return true;
}

// An empty 200 answer looks the same as a failure here.
CString HttpGetText(const CString& url, const orvi::HttpSettings& settings) {
  orvi::HttpResponse response;
  if (!FetchBody(url, settings, &response)) return CString();
  std::u16string text;
  text.reserve(response.body.size());
  // Bytes are not decoded: a three-byte UTF-8 character becomes three units.
  for (uint8_t b : response.body) text.push_back(b == 0 ? u' ' : static_cast<char16_t>(b));
  return CString(std::move(text));
}

std::vector<CString> ResolveHostAddress(const CString& hostName) {
  std::vector<CString> addresses;
  for (uint32_t address : orvi::ResolveIpv4Addresses(hostName.ToUtf8())) addresses.push_back(IpToText(address));
  return addresses;
}
