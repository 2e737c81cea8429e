// The HTTP fetches of the CGI connection and the host lookup of the socket connection's
// reconnect.
#pragma once

#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/http_client.h"
#include "platform/types.h"

// The URL as it goes on the wire: every '#' becomes '$' (the server reads '$' as '#'), and
// every unit outside the printable ASCII range '!'..'~', the space included, becomes
// "%u" and four capital hex digits, which the server decodes back to the same unit.
CString MakeCgiUrlText(const CString& url);

// GETs url (made wire text by MakeCgiUrlText). True when the server answered 200 and the
// whole body came: contentType is its Content-Type, length its byte count and bytes a new
// buffer of length + 8 bytes, the body followed by 8 zero bytes, owned by the caller.
// False otherwise (no answer, another status, a time-out, a body cut short or beyond the
// cap of settings), with the outs untouched. Any thread.
bool HttpFetch(const CString& url, const orvi::HttpSettings& settings, CString& contentType, int& length,
               std::unique_ptr<BYTE[]>& bytes);

// The body of a 200 answer to url as text, each byte the unit of the same value and every
// zero byte a space; empty on any failure, as HttpFetch fails. Any thread.
CString HttpGetText(const CString& url, const orvi::HttpSettings& settings);

// The dotted IPv4 addresses of a host name, in the resolver's order, each once; a dotted
// address is given back without a lookup. Empty when the lookup fails or the text cannot be
// a host name (orvi::ResolveIpv4Addresses). Any thread.
std::vector<CString> ResolveHostAddress(const CString& hostName);
