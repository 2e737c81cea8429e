// Looking up a host name's IPv4 addresses.
#pragma once

#include <string>
#include <vector>

namespace orvi {

// The IPv4 addresses of host as dotted texts, in the order the resolver gives them, each
// once. A dotted address is given back without a lookup. Empty when host is empty or the
// lookup fails. Any thread; it blocks while the resolver works.
std::vector<std::string> LookupIPv4Addresses(const std::string& host);

}  // namespace orvi
