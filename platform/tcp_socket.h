// TCP over IPv4: the one seam through which the system touches sockets, its settings
// (time-outs and the listening address) and address parsing.
//
// Handles are POSIX file descriptors; kNoSocket stands for none. Addresses are IPv4 as a
// 32-bit number in host order whose most significant byte is the first number of the
// dotted text; ports are ints 0..65535 in host order. Error numbers are errno values.
// Everything goes through GetSocketLayer(), so that tests can swap in a double that
// shortens sends or fails the nth call.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace orvi {

inline constexpr int kNoSocket = -1;

// The process-wide settings of the socket layer. A time-out of 0 or less means none.
struct TcpSettings {
  int connectTimeoutMs = 10000;
  int receiveTimeoutMs = 60000;         // for each receive call (SO_RCVTIMEO)
  int sendTimeoutMs = 60000;            // for each send call (SO_SNDTIMEO)
  uint32_t listenAddress = 0x7F000001;  // 127.0.0.1: servers are not reachable from outside unless set
};

// The current settings. Any thread.
TcpSettings GetTcpSettings();
// Replaces the settings; sockets made afterwards use them. Any thread.
void SetTcpSettings(const TcpSettings& settings);

// Installs settings for the lifetime of the object and restores the former ones (tests).
class ScopedTcpSettings {
 public:
  explicit ScopedTcpSettings(const TcpSettings& settings);
  ~ScopedTcpSettings();
  ScopedTcpSettings(const ScopedTcpSettings&) = delete;
  ScopedTcpSettings& operator=(const ScopedTcpSettings&) = delete;

 private:
  TcpSettings m_previous;
};

// True and *address for text that is exactly four decimal numbers 0..255 separated by
// dots without leading zeros (inet_pton's IPv4 form); false, *address unchanged, for
// anything else: the empty text, "999.1.1.1", "1..2", "010.0.0.1", hex or shorthand forms.
bool ParseIpv4Address(std::string_view text, uint32_t* address);

// The address of a host text: the dotted form through ParseIpv4Address without a lookup;
// otherwise the first IPv4 address of the name through getaddrinfo. False, *address
// unchanged, when the text is empty, holds anything but ASCII letters, digits, '-', '_'
// and '.', is longer than 253 units, is a numeric form that ParseIpv4Address refuses
// ("127.1", "0x7f.0.0.1"), or the name cannot be resolved. May block on the resolver.
// Any thread.
bool ResolveIpv4Address(std::string_view host, uint32_t* address);

// Every IPv4 address of a host text, in the resolver's order, each once: the dotted form
// alone without a lookup, otherwise what getaddrinfo gives for a name that
// ResolveIpv4Address would look up; empty when it would fail. May block on the resolver.
// Any thread.
std::vector<uint32_t> ResolveIpv4Addresses(std::string_view host);

// The socket calls. Every function may be called from any thread; one handle is used by
// one thread at a time, except that Close must not race with calls on the same handle.
// On failure *error (when given) receives the errno value.
class SocketLayer {
 public:
  virtual ~SocketLayer() = default;
  // A new IPv4 TCP stream socket (close-on-exec, blocking); its handle, or kNoSocket.
  // The caller owns the handle and closes it with Close.
  virtual int Open(int* error) = 0;
  // Sets TCP_NODELAY so that small frames leave at once. False on failure.
  virtual bool SetNoDelay(int handle, int* error) = 0;
  // Sets SO_RCVTIMEO and SO_SNDTIMEO in milliseconds (0 or less: none). A receive or a
  // send that waits longer fails with EAGAIN. False on failure.
  virtual bool SetTimeouts(int handle, int receiveMs, int sendMs, int* error) = 0;
  // Connects to address:port, waiting at most timeoutMs (0 or less: no limit; ETIMEDOUT
  // when it passes). The handle stays blocking. False on failure; the handle must then be
  // closed, not connected again.
  virtual bool Connect(int handle, uint32_t address, int port, int timeoutMs, int* error) = 0;
  // Binds to address:port (port 0: the system picks one; SO_REUSEADDR set) and listens
  // with the backlog. False on failure.
  virtual bool Listen(int handle, uint32_t address, int port, int backlog, int* error) = 0;
  // Waits for one connection on a listening handle; the new handle (close-on-exec, owned
  // by the caller) with the peer's address and port, or kNoSocket.
  virtual int Accept(int handle, uint32_t* peerAddress, int* peerPort, int* error) = 0;
  // One send call of up to length bytes without SIGPIPE (MSG_NOSIGNAL), restarted when
  // interrupted: the count sent (possibly less than length), or -1.
  virtual int Send(int handle, const void* data, int length, int* error) = 0;
  // One receive call of up to length bytes, restarted when interrupted: the count
  // received, 0 when the peer has closed, or -1.
  virtual int Receive(int handle, void* buffer, int length, int* error) = 0;
  // True when received bytes wait to be read, found without waiting and without taking
  // them (a peek); false when none wait, the peer has closed, or the call fails.
  virtual bool HasPendingBytes(int handle) = 0;
  // The local address and port the handle is bound to. False on failure.
  virtual bool GetLocalAddress(int handle, uint32_t* address, int* port) = 0;
  // Closes the handle (kNoSocket: nothing).
  virtual void Close(int handle) = 0;
};

// The process's socket layer: the real one unless a test has installed another.
SocketLayer& GetSocketLayer();

// The real socket layer over POSIX calls.
SocketLayer& GetPosixSocketLayer();

// Installs layer as the process's socket layer for the lifetime of the object (tests).
class ScopedSocketLayer {
 public:
  explicit ScopedSocketLayer(SocketLayer& layer);
  ~ScopedSocketLayer();
  ScopedSocketLayer(const ScopedSocketLayer&) = delete;
  ScopedSocketLayer& operator=(const ScopedSocketLayer&) = delete;

 private:
  SocketLayer* m_previous;
};

}  // namespace orvi
