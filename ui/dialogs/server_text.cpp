/*
 * Turns a typed server text into a connection choice. A text with "://" must be http and have a
 * host, and the resolver's answer then decides between socket and CGI; other texts must start with
 * a dotted address. The result is built in a local and copied out last, so a refusal leaves the
 * caller's choice as it was.
 */
#include "ui/dialogs/server_text.h"

#include "common/ip_text.h"
#include "common/number_text.h"
#include "common/text_split.h"

namespace {

// A port text that is neither empty nor 0 as a number replaces the port.
int PortOf(const CString& portText, int port) {
  const int number = portText.IsEmpty() ? 0 : TextToInt(portText);
  return number != 0 ? number : port;
}

}  // namespace

bool ReadServerText(const CString& text, int defaultPort, const HostResolver& resolve, CServerChoice* choice,
                    CString* error) {
  CString scheme;
  CString rest;
  CString host;
  CString portText;
  CServerChoice result;
  if (SplitAtFirst(text, u"://", &scheme, &rest)) {
    SplitAtFirst(rest, u":", &host, &portText);
    // Without a port the path is still part of the host, so "localhost/x/y" is cut to "localhost".
    // In "localhost:8080/x" it went into the port text, which still reads as 8080.
    const int slash = host.Find(u'/', 1);
    if (slash > 0) host = host.Left(slash);
    if (scheme.CompareNoCase(u"http") != 0 || host.IsEmpty()) {
      *error = kBadNetworkAddressText;
      return false;
    }
    result.port = PortOf(portText, defaultPort);
    result.storedText = u"http://" + host;
    // An empty resolver counts as a host that does not resolve and leads to CGI.
    const std::vector<CString> addresses = resolve ? resolve(host) : std::vector<CString>();
    if (!addresses.empty() && IsIpText(addresses.front())) {
      result.kind = ConnectionKind::kSocket;
      result.address = addresses.front();
      result.server = result.storedText;
    } else {
      result.kind = ConnectionKind::kCgi;
      result.server = u"http://" + host;
    }
  } else {
    SplitAtFirst(text, u":", &host, &portText);
    if (!IsIpText(host)) {
      *error = kBadIpAddressText;
      return false;
    }
    result.port = PortOf(portText, defaultPort);
    result.kind = ConnectionKind::kSocket;
    result.address = host;
    result.server = host;
    result.storedText = host;
  }
  *choice = result;
  return true;
}
