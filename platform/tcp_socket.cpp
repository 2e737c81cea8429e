/*
 * Carries out TCP over IPv4 with POSIX calls, along with address parsing, name lookup and the
 * process-wide settings. Callers get a layer from GetSocketLayer(), which hands out the installed
 * double or else the single POSIX layer, and then pass descriptors to its methods. Failures travel
 * through the small Fail helpers, which store an errno value if the caller gave a place for it.
 * Addresses and ports are in host order on the caller's side and are swapped only where a
 * sockaddr_in is filled or read. The settings sit behind a mutex and the installed layer in an
 * atomic pointer. The socket methods do not read the settings themselves; callers pass time-outs
 * and addresses in.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>

#include "platform/mutex.h"

namespace orvi {

namespace {

CMutex g_settingsMutex;
TcpSettings g_settings GUARDED_BY(g_settingsMutex);

// Null means that no double is installed, and GetSocketLayer() then falls back to the POSIX layer.
std::atomic<SocketLayer*> g_layer{nullptr};

// Always returns false, so a caller can store the error and leave in one statement. A null error
// drops the value.
bool Fail(int* error, int value) {
  if (error) *error = value;
  return false;
}

// Reads errno at once, so it must come straight after the failed call, before anything else can
// overwrite it.
bool FailErrno(int* error) { return Fail(error, errno); }

// The -1 of a failed count, with *error set.
int FailCount(int* error, int value) {
  Fail(error, value);
  return -1;
}

bool ValidPort(int port) { return port >= 0 && port <= 65535; }

// The port must have passed ValidPort, since the cast to 16 bits would wrap a larger one: 70000
// would become 4464.
sockaddr_in MakeAddress(uint32_t address, int port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(static_cast<uint16_t>(port));
  return sa;
}

// Splits milliseconds into seconds and microseconds: 1500 gives 1 s and 500000 us. Zero or a
// negative value leaves both fields 0, which the socket options take as no time-out.
timeval ToTimeval(int ms) {
  timeval tv{};
  if (ms > 0) {
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
  }
  return tv;
}

// Waits for a non-blocking connect to finish; false with *error on failure or time-out.
bool WaitConnected(int handle, int timeoutMs, int* error) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // A wait of -1 lets poll block without limit, which is what a timeoutMs of 0 or less asks for.
    int wait = -1;
    if (timeoutMs > 0) {
      // The time left is worked out afresh on each pass, so a poll cut short by a signal does not
      // restart the full time-out. The cast drops fractions, so less than 1 ms left counts as
      // timed out.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return Fail(error, ETIMEDOUT);
      wait = static_cast<int>(left);
    }
    pollfd p{handle, POLLOUT, 0};
    const int r = poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return FailErrno(error);
    if (r == 0) return Fail(error, ETIMEDOUT);
    // poll also wakes when the connect has failed, so writability alone proves nothing. SO_ERROR
    // holds the outcome: 0 for connected, otherwise the errno value of the failure.
    int so = 0;
    socklen_t len = sizeof so;
    if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &so, &len) != 0) return FailErrno(error);
    if (so != 0) return Fail(error, so);
    return true;
  }
}

// Holds no state of its own, so one instance serves all threads; what a handle remembers lives in
// the kernel.
class PosixSocketLayer final : public SocketLayer {
 public:
  int Open(int* error) override {
    const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (handle < 0) FailErrno(error);
    return handle < 0 ? kNoSocket : handle;
  }

  bool SetNoDelay(int handle, int* error) override {
    const int one = 1;
    if (setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one) != 0) return FailErrno(error);
    return true;
  }

  bool SetTimeouts(int handle, int receiveMs, int sendMs, int* error) override {
    const timeval receive = ToTimeval(receiveMs);
    const timeval send = ToTimeval(sendMs);
    if (setsockopt(handle, SOL_SOCKET, SO_RCVTIMEO, &receive, sizeof receive) != 0) return FailErrno(error);
    if (setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &send, sizeof send) != 0) return FailErrno(error);
    return true;
  }

  // Makes the handle non-blocking for the connect alone, because a blocking connect could not be
  // held to timeoutMs. WaitConnected then does the waiting, and the former flags are put back on
  // success and failure alike.
  bool Connect(int handle, uint32_t address, int port, int timeoutMs, int* error) override {
    if (!ValidPort(port)) return Fail(error, EINVAL);
    const int flags = fcntl(handle, F_GETFL);
    // F_SETFL replaces the whole set of status flags, so the current ones are read first and kept.
    if (flags < 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) != 0) return FailErrno(error);
    const sockaddr_in sa = MakeAddress(address, port);
    bool ok = true;
    if (connect(handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
      // Interrupted or in progress, the connect goes on in the background: wait for it.
      if (errno == EINPROGRESS || errno == EINTR) {
        ok = WaitConnected(handle, timeoutMs, error);
      } else {
        ok = FailErrno(error);
      }
    }
    // The flags are restored even after a failed connect. The test of ok keeps the first error: a
    // failure here is reported only if the connect itself succeeded.
    if (fcntl(handle, F_SETFL, flags) != 0 && ok) ok = FailErrno(error);
    return ok;
  }

  bool Listen(int handle, uint32_t address, int port, int backlog, int* error) override {
    if (!ValidPort(port)) return Fail(error, EINVAL);
    const int one = 1;
    // Has to be set before bind, which is the call that consults it. It lets a restarted server
    // take its port again while old connections linger in TIME_WAIT.
    if (setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return FailErrno(error);
    const sockaddr_in sa = MakeAddress(address, port);
    if (bind(handle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) return FailErrno(error);
    if (listen(handle, backlog) != 0) return FailErrno(error);
    return true;
  }

  int Accept(int handle, uint32_t* peerAddress, int* peerPort, int* error) override {
    for (;;) {
      sockaddr_in sa{};
      socklen_t len = sizeof sa;
      const int accepted = accept4(handle, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
      if (accepted < 0 && errno == EINTR) continue;
      if (accepted < 0) {
        FailErrno(error);
        return kNoSocket;
      }
      if (peerAddress) *peerAddress = ntohl(sa.sin_addr.s_addr);
      if (peerPort) *peerPort = ntohs(sa.sin_port);
      return accepted;
    }
  }

  int Send(int handle, const void* data, int length, int* error) override {
    // A negative length would turn into a huge size_t in the cast below, so it is refused before
    // the call.
    if (length < 0) return FailCount(error, EINVAL);
    for (;;) {
      const ssize_t r = send(handle, data, static_cast<size_t>(length), MSG_NOSIGNAL);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return FailCount(error, errno);
      return static_cast<int>(r);
    }
  }

  int Receive(int handle, void* buffer, int length, int* error) override {
    if (length < 0) return FailCount(error, EINVAL);
    for (;;) {
      const ssize_t r = recv(handle, buffer, static_cast<size_t>(length), 0);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return FailCount(error, errno);
      return static_cast<int>(r);
    }
  }

  bool HasPendingBytes(int handle) override {
    char byte = 0;
    for (;;) {
      const ssize_t r = recv(handle, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (r < 0 && errno == EINTR) continue;
      // Zero means the peer has closed and -1 that nothing waits or the call failed; all of these
      // count as no pending bytes.
      return r > 0;
    }
  }

  bool GetLocalAddress(int handle, uint32_t* address, int* port) override {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // The family check keeps a handle of another kind from having its bytes read as an IPv4
    // address.
    if (getsockname(handle, reinterpret_cast<sockaddr*>(&sa), &len) != 0 || sa.sin_family != AF_INET) return false;
    if (address) *address = ntohl(sa.sin_addr.s_addr);
    if (port) *port = ntohs(sa.sin_port);
    return true;
  }

  void Close(int handle) override {
    // The descriptor is released even when close reports EINTR; never retry it.
    if (handle != kNoSocket) close(handle);
  }
};

}  // namespace

// Returns a copy made under the lock, so the caller sees one consistent set even if another thread
// replaces the settings meanwhile.
TcpSettings GetTcpSettings() {
  CMutexLock lock(g_settingsMutex);
  return g_settings;
}

void SetTcpSettings(const TcpSettings& settings) {
  CMutexLock lock(g_settingsMutex);
  g_settings = settings;
}

// The former settings are saved in the initializer, before the body replaces them. Nested objects
// must end in reverse order, or an older set comes back last.
ScopedTcpSettings::ScopedTcpSettings(const TcpSettings& settings) : m_previous(GetTcpSettings()) {
  SetTcpSettings(settings);
}

ScopedTcpSettings::~ScopedTcpSettings() { SetTcpSettings(m_previous); }

bool ParseIpv4Address(std::string_view text, uint32_t* address) {
  if (text.empty() || text.size() > 15) return false;
  const std::string zeroEnded(text);  // inet_pton stops at a NUL: refuse text that holds one
  if (zeroEnded.find('\0') != std::string::npos) return false;
  // Parsing into a local leaves *address untouched when the text is refused.
  in_addr parsed{};
  if (inet_pton(AF_INET, zeroEnded.c_str(), &parsed) != 1) return false;
  *address = ntohl(parsed.s_addr);
  return true;
}

namespace {

// Letters, digits, '-', '_' and '.', at most 253 of them: what a host name may hold.
// Anything else never reaches the resolver.
bool IsHostNameText(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Goes from strict to loose: the dotted form returns at once, text that cannot be a host name is
// dropped, other numeric forms are dropped, and only then may a lookup run.
std::vector<uint32_t> ResolveIpv4Addresses(std::string_view host) {
  std::vector<uint32_t> addresses;
  uint32_t dotted = 0;
  if (ParseIpv4Address(host, &dotted)) return {dotted};
  if (!IsHostNameText(host)) return addresses;
  const std::string name(host);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;  // one entry per address
  addrinfo* found = nullptr;
  // getaddrinfo reads numeric forms with inet_aton's rules (octal, hex, shorthand):
  // refuse every numeric text that the strict parse above did not take.
  hints.ai_flags = AI_NUMERICHOST;
  // AI_NUMERICHOST forbids a lookup, so success means the text is a numeric form. "127.1" succeeds
  // here and yields an empty result, while "localhost" fails here and goes on to the real lookup.
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) == 0) {
    freeaddrinfo(found);
    return addresses;
  }
  hints.ai_flags = 0;
  found = nullptr;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return addresses;
  for (const addrinfo* it = found; it; it = it->ai_next) {
    if (it->ai_family == AF_INET && it->ai_addr && it->ai_addrlen >= sizeof(sockaddr_in)) {
      sockaddr_in sa{};
      // Copied out rather than read through a cast pointer, which avoids alignment and aliasing
      // trouble.
      memcpy(&sa, it->ai_addr, sizeof sa);
      const uint32_t address = ntohl(sa.sin_addr.s_addr);
      // Keeps the first occurrence only, so the resolver's order of preference survives. The
      // linear search suits the short lists a name gives.
      if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) addresses.push_back(address);
    }
  }
  freeaddrinfo(found);
  return addresses;
}

bool ResolveIpv4Address(std::string_view host, uint32_t* address) {
  const std::vector<uint32_t> addresses = ResolveIpv4Addresses(host);
  if (addresses.empty()) return false;
  *address = addresses.front();
  return true;
}

// The acquire load pairs with the exchange that installs a double, so a thread that sees the
// pointer also sees the object as it was built.
SocketLayer& GetSocketLayer() {
  SocketLayer* layer = g_layer.load(std::memory_order_acquire);
  return layer ? *layer : GetPosixSocketLayer();
}

// Built on the first call; the language makes that initialization safe when several threads arrive
// together.
SocketLayer& GetPosixSocketLayer() {
  static PosixSocketLayer layer;
  return layer;
}

// exchange installs the new layer and yields the former pointer in one step. That may be null,
// which the destructor then stores back to return to the POSIX layer. The layer given must outlive
// this object.
ScopedSocketLayer::ScopedSocketLayer(SocketLayer& layer) : m_previous(g_layer.exchange(&layer)) {}

ScopedSocketLayer::~ScopedSocketLayer() { g_layer.store(m_previous); }

}  // namespace orvi
