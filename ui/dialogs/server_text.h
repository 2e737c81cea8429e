// The server text the user types into the login dialog, read into where to connect, which kind
// of connection to use and what the server list keeps. Any thread.
#pragma once

#include <functional>
#include <vector>

#include "platform/cstring.h"
#include "service/client/data_source.h"

// The answers to a server text that cannot be used.
inline constexpr char16_t kBadNetworkAddressText[] = u"网络地址不正确！";
inline constexpr char16_t kBadIpAddressText[] = u"IP地址不正确！";

// The dotted IPv4 addresses of a host name (ResolveHostAddress outside the tests).
using HostResolver = std::function<std::vector<CString>(const CString& hostName)>;

struct CServerChoice {
  ConnectionKind kind = ConnectionKind::kSocket;
  CString address;     // the dotted address of a socket connection; empty for CGI
  CString server;      // the server text given to Init
  CString storedText;  // the text the server list keeps
  int port = 0;
};

// Reads text with defaultPort assumed when it names none: "a.b.c.d[:port]" is a socket
// connection; "http://host[:port][/...]" is a socket connection to the host's first address
// when it resolves and a CGI connection to "http://host" otherwise. False with *error the
// text to show for another scheme or an empty host (kBadNetworkAddressText) and for a bare
// text that is no dotted address (kBadIpAddressText); *choice is then unchanged.
bool ReadServerText(const CString& text, int defaultPort, const HostResolver& resolve, CServerChoice* choice,
                    CString* error);
