/*
 * Tests address parsing, name resolution, the POSIX socket layer and the scoped settings. The
 * socket tests use real connections over loopback and call the POSIX layer directly, so an
 * installed double would not affect them. Ports are picked by the system and read back, which
 * keeps runs from colliding on a fixed number. Handles are owned by a small guard type, so a
 * failed assertion that leaves a test early still closes them.
 */
#include "platform/tcp_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace orvi {
namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// A handle that closes itself.
struct Handle {
  int fd = kNoSocket;
  Handle() = default;
  explicit Handle(int f) : fd(f) {}
  // Copying is ruled out because two owners would close the same descriptor, and the second close
  // could hit a number already reused.
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // Close ignores kNoSocket, so a test that closes early must also set fd to kNoSocket to keep
  // this from closing the number again.
  ~Handle() { GetPosixSocketLayer().Close(fd); }
};

SocketLayer& Layer() { return GetPosixSocketLayer(); }

// Listens on 127.0.0.1 at a port the system picks; *port receives it.
int ListenLoopback(int* port, int backlog = 10) {
  // Errors here are EXPECT failures, which do not stop the caller; the fixture therefore checks
  // the port with an ASSERT afterwards.
  const int fd = Layer().Open(nullptr);
  EXPECT_NE(fd, kNoSocket);
  EXPECT_TRUE(Layer().Listen(fd, kLoopback, 0, backlog, nullptr));
  EXPECT_TRUE(Layer().GetLocalAddress(fd, nullptr, port));
  return fd;
}

// Closes the handle itself when the connect fails, so a caller owns something only if the result
// is not kNoSocket.
int ConnectLoopback(int port, int timeoutMs, int* error = nullptr) {
  const int fd = Layer().Open(nullptr);
  if (!Layer().Connect(fd, kLoopback, port, timeoutMs, error)) {
    Layer().Close(fd);
    return kNoSocket;
  }
  return fd;
}

int64_t ElapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

TEST(TcpAddressTest, ParseTakesOnlyCanonicalDottedText) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t address;
  };
  const Case cases[] = {
      {"127.0.0.1", true, 0x7F000001},
      {"0.0.0.0", true, 0},
      {"255.255.255.255", true, 0xFFFFFFFF},
      {"1.2.3.4", true, 0x01020304},
      {"", false, 0},
      {"999.1.1.1", false, 0},
      {"1..2", false, 0},
      {"010.0.0.1", false, 0},
      {"1.2.3", false, 0},
      {"0x7f.0.0.1", false, 0},
      {"1.2.3.4 ", false, 0},
      {" 1.2.3.4", false, 0},
      {"1.2.3.4.5", false, 0},
      {"256.0.0.1", false, 0},
      {"2130706433", false, 0},
  };
  for (const Case& c : cases) {
    // A value none of the cases expects, so a refused text that still wrote to the address would
    // show up.
    uint32_t address = 0xDEADBEEF;
    EXPECT_EQ(ParseIpv4Address(c.text, &address), c.ok) << c.text;
    EXPECT_EQ(address, c.ok ? c.address : 0xDEADBEEF) << c.text;
  }
  uint32_t address = 0;
  EXPECT_FALSE(ParseIpv4Address(std::string_view("1.2.3.4\0x", 9), &address));
}

TEST(TcpAddressTest, ResolveRefusesNumericFormsTheStrictParseRefuses) {
  // None of these may reach the resolver's network side.
  for (const char* text : {"", "010.0.0.1", "999.1.1.1", "1..2", "0x7f.0.0.1", "127.1", "2130706433", "127.0.0.1 ",
                           " localhost", "local host", "host\r\n", "h\xC3\xA9te"}) {
    uint32_t address = 0xDEADBEEF;
    EXPECT_FALSE(ResolveIpv4Address(text, &address)) << text;
    EXPECT_EQ(address, 0xDEADBEEFu) << text;
  }
  uint32_t address = 0;
  EXPECT_TRUE(ResolveIpv4Address("127.0.0.1", &address));
  EXPECT_EQ(address, kLoopback);
  address = 0;
  EXPECT_TRUE(ResolveIpv4Address("localhost", &address));
  EXPECT_EQ(address >> 24, 127u);
  // One character over the limit of 253, though every character is allowed.
  EXPECT_FALSE(ResolveIpv4Address(std::string(254, 'a'), &address));
  // A length of 10 takes in the NUL after the nine letters, which must be refused rather than cut
  // off.
  EXPECT_FALSE(ResolveIpv4Address(std::string_view("localhost\0", 10), &address));
}

// A listener on loopback, and a connection to it on demand.
class TcpSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listener.fd = ListenLoopback(&port);
    ASSERT_GT(port, 0);
  }
  // The connect can finish before Accept is called, because the kernel completes the handshake and
  // queues the connection on the listener. That lets one thread play both sides. ASSERT leaves
  // only this function, not the test that called it.
  void ConnectPair() {
    client.fd = ConnectLoopback(port, 1000);
    ASSERT_NE(client.fd, kNoSocket);
    server.fd = Layer().Accept(listener.fd, nullptr, nullptr, nullptr);
    ASSERT_NE(server.fd, kNoSocket);
  }

  Handle listener, client, server;
  int port = 0;
};

// Follows one connection through its life: accept with the peer's address, a peek that leaves the
// bytes in place, the read that takes them, and the end of the stream after the client closes.
TEST_F(TcpSocketTest, ConnectAcceptAndExchange) {
  client.fd = ConnectLoopback(port, 1000);
  ASSERT_NE(client.fd, kNoSocket);
  EXPECT_TRUE(Layer().SetNoDelay(client.fd, nullptr));
  uint32_t peer = 0;
  int peerPort = 0;
  server.fd = Layer().Accept(listener.fd, &peer, &peerPort, nullptr);
  ASSERT_NE(server.fd, kNoSocket);
  EXPECT_EQ(peer, kLoopback);
  int clientPort = 0;
  ASSERT_TRUE(Layer().GetLocalAddress(client.fd, nullptr, &clientPort));
  // The port the server sees as its peer must be the one the system gave the client's socket.
  EXPECT_EQ(peerPort, clientPort);

  EXPECT_FALSE(Layer().HasPendingBytes(server.fd));
  EXPECT_EQ(Layer().Send(client.fd, "hello", 5, nullptr), 5);
  EXPECT_TRUE(Layer().HasPendingBytes(server.fd));  // seen, not taken
  char buffer[8] = {};
  EXPECT_EQ(Layer().Receive(server.fd, buffer, sizeof buffer, nullptr), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_FALSE(Layer().HasPendingBytes(server.fd));
  EXPECT_EQ(Layer().Send(client.fd, "", 0, nullptr), 0);

  Layer().Close(client.fd);
  client.fd = kNoSocket;
  // A closed peer makes the socket readable without any bytes, so the peek must say false while
  // Receive reports 0.
  EXPECT_FALSE(Layer().HasPendingBytes(server.fd));
  EXPECT_EQ(Layer().Receive(server.fd, buffer, sizeof buffer, nullptr), 0);  // the peer closed
}

TEST_F(TcpSocketTest, RefusedConnectReportsItsError) {
  // A bound socket that does not listen: connects to its port are refused.
  Handle bound(Layer().Open(nullptr));
  ASSERT_TRUE(Layer().Listen(bound.fd, kLoopback, 0, 1, nullptr));
  ASSERT_TRUE(Layer().GetLocalAddress(bound.fd, nullptr, &port));
  // Closing the listener frees a port that was in use a moment ago, so nothing is expected to
  // answer there.
  Layer().Close(bound.fd);
  bound.fd = kNoSocket;
  int error = 0;
  EXPECT_EQ(ConnectLoopback(port, 1000, &error), kNoSocket);
  EXPECT_EQ(error, ECONNREFUSED);
  Handle fd(Layer().Open(nullptr));
  // 70000 is above 65535, so Connect refuses it before touching the socket and reports EINVAL
  // rather than a network error.
  EXPECT_FALSE(Layer().Connect(fd.fd, kLoopback, 70000, 1000, &error));
  EXPECT_EQ(error, EINVAL);
}

TEST(TcpConnectTest, ConnectGivesUpAfterItsTimeout) {
  // A listener that never accepts, with a full queue, drops further handshakes: the next
  // connect waits until its time-out.
  int port = 0;
  Handle listener(ListenLoopback(&port, 0));
  std::vector<int> queued;
  int error = 0;
  auto start = std::chrono::steady_clock::now();
  // How many connections the queue takes depends on the system, so the loop keeps connecting until
  // one fails. Successful connects leave error at 0, so the check below also fails if all 16 get
  // through.
  for (int i = 0; i < 16; ++i) {
    // Restarted for each attempt, so the time checked at the end covers only the last connect and
    // not the ones before it.
    start = std::chrono::steady_clock::now();
    const int fd = ConnectLoopback(port, 200, &error);
    if (fd == kNoSocket) break;
    queued.push_back(fd);
  }
  for (int fd : queued) Layer().Close(fd);
  EXPECT_EQ(error, ETIMEDOUT);
  // Far above the 200 ms time-out, to leave room for a busy machine while still catching a connect
  // that waits for the system's own limit.
  EXPECT_LT(ElapsedMs(start), 5000);
}

// The server side stays open and silent, so only the 100 ms receive time-out can end the call.
// Without it the test would hang.
TEST_F(TcpSocketTest, ReceiveTimesOutOnAStalledPeer) {
  ConnectPair();
  ASSERT_TRUE(Layer().SetTimeouts(client.fd, 100, 100, nullptr));
  char buffer[4];
  int error = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Layer().Receive(client.fd, buffer, sizeof buffer, &error), -1);
  // POSIX allows the two names to have different values, so either is accepted.
  EXPECT_TRUE(error == EAGAIN || error == EWOULDBLOCK) << error;
  EXPECT_LT(ElapsedMs(start), 5000);
}

TEST_F(TcpSocketTest, SendToAClosedPeerFailsWithoutSignal) {
  ConnectPair();
  Layer().Close(server.fd);
  server.fd = kNoSocket;
  // The first sends may still be taken; once the peer's reset arrives a send fails
  // with EPIPE or ECONNRESET, and the process gets no SIGPIPE.
  std::vector<char> data(65536, 'x');
  int error = 0;
  int result = 0;
  // Stops at the first failed send. The limit of 100 rounds keeps the test finite if no send ever
  // fails, and the check on result then reports it.
  for (int i = 0; i < 100 && result >= 0; ++i) result = Layer().Send(client.fd, data.data(), 65536, &error);
  EXPECT_EQ(result, -1);
  EXPECT_TRUE(error == EPIPE || error == ECONNRESET) << error;
}

// Changes one field of a copy, so the other settings stay as they were, and checks that leaving
// the inner block brings the former value back for later tests.
TEST(TcpSettingsTest, SettingsAreScoped) {
  const TcpSettings before = GetTcpSettings();
  EXPECT_EQ(before.listenAddress, kLoopback);
  EXPECT_GT(before.receiveTimeoutMs, 0);
  {
    TcpSettings shortened = before;
    shortened.receiveTimeoutMs = 50;
    ScopedTcpSettings scoped(shortened);
    EXPECT_EQ(GetTcpSettings().receiveTimeoutMs, 50);
  }
  EXPECT_EQ(GetTcpSettings().receiveTimeoutMs, before.receiveTimeoutMs);
}

}  // namespace
}  // namespace orvi
