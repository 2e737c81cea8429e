// Test fixture of the socket tests: short time-outs, a private diagnostics folder and a
// listener on 127.0.0.1 at a port the system picks. Tests talk to loopback only.
#pragma once

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>

#include "platform/tcp_socket.h"
#include "service/client/net_socket.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace orvi::test {

inline constexpr uint32_t kLoopback = 0x7F000001;

// Settings whose connect, receive and send time-outs are all ms.
inline TcpSettings Timeouts(int ms) {
  TcpSettings settings;
  settings.connectTimeoutMs = ms;
  settings.receiveTimeoutMs = ms;
  settings.sendTimeoutMs = ms;
  return settings;
}

// Long enough that a loaded machine never reaches them, for tests about data and order
// rather than time-outs.
inline constexpr int kRoomyMs = 5000;

inline int64_t MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Sets a socket buffer size (SO_SNDBUF or SO_RCVBUF) on a connected socket.
inline void SetBufferSize(CNetSocket& socket, int option, int bytes) {
  ASSERT_EQ(setsockopt(socket.GetHandle(), SOL_SOCKET, option, &bytes, sizeof bytes), 0);
}

class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CNetSocket::SetDiagnosticsFolder(CString::FromUtf8(m_temp.Join("log")));
    ASSERT_TRUE(m_listener.Listen(0));
    m_port = m_listener.GetLocalPort();
    ASSERT_GT(m_port, 0);
  }
  void TearDown() override { CNetSocket::SetDiagnosticsFolder(CString()); }

  // A client connected to the listener and the server side of that connection.
  struct Pair {
    std::unique_ptr<CNetSocket> client;
    std::unique_ptr<CNetSocket> server;
  };
  Pair Connect() {
    Pair pair;
    pair.client = CNetSocket::ConnectNew(u"127.0.0.1", m_port);
    EXPECT_TRUE(pair.client);
    if (pair.client) pair.server = m_listener.Accept();
    EXPECT_TRUE(pair.server);
    return pair;
  }

  // The diagnostics file's content, empty when it does not exist.
  std::string Records() const {
    const std::string text = ReadFileBytes(m_temp.Join("log/OrviError.log"));
    return text == "(unreadable)" ? std::string() : text;
  }

  // True when the diagnostics file holds exactly the one record whose text after
  // "Time=<time>," is fields.
  ::testing::AssertionResult HasOneRecord(const std::string& kind, const std::string& fields) const {
    static const std::regex time("\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}");
    const std::string text = Records();
    const std::string head = "\r\n" + kind + ":Time=";
    const std::string tail = "," + fields + "\r\n";
    if (text.size() == head.size() + 19 + tail.size() && text.compare(0, head.size(), head) == 0 &&
        std::regex_match(text.substr(head.size(), 19), time) &&
        text.compare(head.size() + 19, tail.size(), tail) == 0) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "records: [" << text << "]";
  }

  TempFolder m_temp;
  ScopedTcpSettings m_settings{Timeouts(300)};  // short, so that stalls end quickly
  CNetSocket m_listener;
  int m_port = 0;
};

}  // namespace orvi::test
