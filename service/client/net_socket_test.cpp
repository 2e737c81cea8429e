/*
 * Drives CNetSocket over connected loopback pairs from the fixture, checking byte counts, contents
 * and the exact log text. Tests that need to see piece lengths or force failures install a
 * FaultSocketLayer before connecting, so both ends of the pair run through it. Records and
 * HasOneRecord read the diagnostics log, which is why a test expecting a single record more than
 * once deletes the file in between. Time-limit tests bound the elapsed time loosely, to tolerate a
 * slow machine.
 */
#include "service/client/net_socket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "common/file_util.h"
#include "common/status_codes.h"
#include "service/client/socket_test_fixture.h"
#include "tests/support/fault_socket_layer.h"

namespace orvi::test {
namespace {

// i * 7 alone repeats every 256 bytes, so swapped 8192-byte pieces would look alike. The i / 251
// term breaks that: byte 0 is 0, while byte 8192 is 32.
std::vector<char> Pattern(int length) {
  std::vector<char> data(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) data[static_cast<size_t>(i)] = static_cast<char>(i * 7 + i / 251);
  return data;
}

std::string PortText(int port) { return std::to_string(port); }

using NetSocketTest = SocketTest;

TEST_F(NetSocketTest, SendAndReceiveMoveWholeBuffersInPiecesOf8192) {
  FaultSocketLayer layer;
  ScopedSocketLayer scope(layer);
  Pair pair = Connect();
  const std::vector<char> data = Pattern(20000);
  EXPECT_EQ(pair.client->Send(data.data(), 20000, 1, u"TEST1"), 20000);
  // 20000 = 8192 + 8192 + 3616, the last piece being what remains.
  EXPECT_EQ(layer.SendLengths(), (std::vector<int>{8192, 8192, 3616}));

  std::vector<char> got(20000);
  EXPECT_EQ(pair.server->Receive(got.data(), 20000, 1, u"TEST3"), 20000);
  EXPECT_EQ(got, data);
  const std::vector<int> asked = layer.ReceiveLengths();
  // Only the first request is fixed. Later ones depend on how many bytes each call happened to
  // deliver, so they are checked by range.
  EXPECT_EQ(asked.front(), 8192);
  EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [](int n) { return n > 0 && n <= 8192; }));
  EXPECT_EQ(Records(), "");

  EXPECT_EQ(pair.client->Send(data.data(), 0, 1, u"TEST1"), 0);
  EXPECT_EQ(pair.client->Send(data.data(), -5, 1, u"TEST1"), 0);
  EXPECT_EQ(pair.server->Receive(got.data(), 0, 1, u"TEST3"), 0);
  // Still the three lengths from the first Send: lengths of 0 and -5 return before the layer is
  // reached.
  EXPECT_EQ(layer.SendLengths().size(), 3u);
}

TEST_F(NetSocketTest, PartialSendsAdvanceByTheCountTaken) {
  FaultSocketLayer layer;
  ScopedSocketLayer scope(layer);
  Pair pair = Connect();
  layer.SetSendCap(1000);
  const std::vector<char> data = Pattern(20000);
  EXPECT_EQ(pair.client->Send(data.data(), 20000, 1, u"TEST1"), 20000);
  // The layer takes at most 1000 bytes a call, so 20000 bytes need 20 calls. The equal contents
  // below show that each call resumed at the right offset.
  EXPECT_EQ(layer.SendLengths(), std::vector<int>(20, 1000));
  std::vector<char> got(20000);
  EXPECT_EQ(pair.server->Receive(got.data(), 20000, 1, u"TEST3"), 20000);
  EXPECT_EQ(got, data);
}

TEST_F(NetSocketTest, LargeTransferThroughSmallKernelBuffersArrivesIntact) {
  ScopedTcpSettings roomy(Timeouts(kRoomyMs));  // tiny windows may stall for a while
  Pair pair = Connect();
  SetBufferSize(*pair.client, SO_SNDBUF, 4096);
  SetBufferSize(*pair.server, SO_RCVBUF, 4096);
  // 524288 bytes, far more than the shrunken kernel buffers hold, so both ends block and resume
  // many times.
  const int length = 1 << 19;
  const std::vector<char> data = Pattern(length);
  int sent = 0;
  // Send needs its own thread: it blocks until the other end drains the buffers, and one thread
  // doing both would stall into the time-out. The count is read only after join.
  std::thread sender([&] { sent = pair.client->Send(data.data(), length, 1, u"TEST1"); });
  std::vector<char> got(static_cast<size_t>(length));
  const int received = pair.server->Receive(got.data(), length, 1, u"TEST3");
  sender.join();
  EXPECT_EQ(sent, length);
  EXPECT_EQ(received, length);
  EXPECT_TRUE(got == data);
}

TEST_F(NetSocketTest, PeerCloseEndsReceiveWithZeroAndNoRecord) {
  Pair pair = Connect();
  EXPECT_EQ(pair.server->Send("0123456789", 10, 1, u"TEST1"), 10);
  pair.server.reset();
  char buffer[20];
  // Ten of twenty bytes arrived before the close, yet the result is 0, because a partial buffer is
  // never reported as a count.
  EXPECT_EQ(pair.client->Receive(buffer, 20, 1, u"TEST3"), 0);
  EXPECT_EQ(Records(), "");
}

TEST_F(NetSocketTest, ResetByPeerFailsWithItsRecord) {
  Pair pair = Connect();
  // Linger switched on with zero seconds makes close send a reset instead of an orderly end, so
  // the client sees ECONNRESET and not 0.
  const linger abort{1, 0};  // close with a reset
  ASSERT_EQ(setsockopt(pair.server->GetHandle(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
  pair.server.reset();
  char buffer[4];
  EXPECT_EQ(pair.client->Receive(buffer, 4, 1, u"LOGIN3"), status::kFailed);
  EXPECT_TRUE(HasOneRecord("Receive", "IP=127.0.0.1,Port=" + PortText(m_port) + ",Error=" + std::to_string(ECONNRESET) +
                                          ",Ret=-1,Socket=1,Method=LOGIN3"));
}

TEST_F(NetSocketTest, FailedCallsWriteTheirRecordInTheExactFormat) {
  struct Case {
    const char* name;
    bool send;
    // Counts calls from 1, starting when the fault is set. The call with this number gives the
    // result and error of its row.
    int nth;
    int result;
    int error;
    int expected;
    std::string fields;  // after "IP=127.0.0.1,Port=<port>,"
  };
  // The error numbers are written out as Linux has them, which pins the logged digits themselves.
  // In the second row a send that takes nothing is logged with Ret=0 and returned as 0.
  const Case cases[] = {
      {"send error", true, 1, -1, EPIPE, status::kFailed, "Error=32,Ret=-1,Socket=1,Method=SEARCH1"},
      {"send takes nothing", true, 2, 0, 0, 0, "Error=0,Ret=0,Socket=1,Method=SEARCH1"},
      {"receive error", false, 2, -1, ETIMEDOUT, status::kFailed, "Error=110,Ret=-1,Socket=1,Method=SEARCH1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh layer per row keeps counts and faults of one row out of the next.
    FaultSocketLayer layer;
    ScopedSocketLayer scope(layer);
    Pair pair = Connect();
    std::vector<char> data = Pattern(20000);
    if (c.send) {
      layer.FailSend(c.nth, c.result, c.error);
      EXPECT_EQ(pair.client->Send(data.data(), 20000, 1, u"SEARCH1"), c.expected);
      // Send must not try again after the failure, so the number of calls equals the number of the
      // failing one.
      EXPECT_EQ(layer.SendLengths().size(), static_cast<size_t>(c.nth));  // stopped at once
    } else {
      ASSERT_EQ(pair.server->Send(data.data(), 20000, 1, u"x"), 20000);
      // Receiving 20000 bytes takes at least three calls of up to 8192, so the second one is sure
      // to happen.
      layer.FailReceive(c.nth, c.result, c.error);
      EXPECT_EQ(pair.client->Receive(data.data(), 20000, 1, u"SEARCH1"), c.expected);
    }
    EXPECT_TRUE(HasOneRecord(c.send ? "Send" : "Receive", "IP=127.0.0.1,Port=" + PortText(m_port) + "," + c.fields));
    // HasOneRecord expects a single record, so each row has to start with no log file.
    ForceDeleteFile(CString::FromUtf8(m_temp.Join("log/OrviError.log")));
  }
}

TEST_F(NetSocketTest, ControlUnitsInTheMethodCannotSplitARecord) {
  FaultSocketLayer layer;
  ScopedSocketLayer scope(layer);
  Pair pair = Connect();
  layer.FailSend(1, -1, EPIPE);
  // The carriage return and the line feed each come out as U+FFFD, EF BF BD in UTF-8. The forged
  // text therefore stays inside the Method field of one record.
  EXPECT_EQ(pair.client->Send("x", 1, 1, u"A\r\nSend:forged"), status::kFailed);
  EXPECT_TRUE(HasOneRecord("Send", "IP=127.0.0.1,Port=" + PortText(m_port) +
                                       ",Error=32,Ret=-1,Socket=1,Method=A\xEF\xBF\xBD\xEF\xBF\xBDSend:forged"));
}

TEST_F(NetSocketTest, RecordsAreDroppedWithoutADiagnosticsFolder) {
  CNetSocket::SetDiagnosticsFolder(CString());
  EXPECT_EQ(CNetSocket::GetDiagnosticsFile(), u"");
  FaultSocketLayer layer;
  ScopedSocketLayer scope(layer);
  Pair pair = Connect();
  layer.FailSend(1, -1, EPIPE);
  // The failure is still returned to the caller; only its record is dropped.
  EXPECT_EQ(pair.client->Send("x", 1, 1, u"TEST1"), status::kFailed);
  EXPECT_EQ(Records(), "");
  CNetSocket::SetDiagnosticsFolder(u"/a/log");
  // The setter only stores the text and the getter only joins it, so this folder need not exist.
  EXPECT_EQ(CNetSocket::GetDiagnosticsFile(), u"/a/log/OrviError.log");
}

TEST_F(NetSocketTest, SendToAClosedPeerFailsWithoutSignal) {
  Pair pair = Connect();
  pair.server.reset();
  const std::vector<char> data = Pattern(65536);
  int result = 0;
  // The first sends may still succeed, as the kernel buffers them before the peer's reset comes
  // back. The loop repeats until one fails. A SIGPIPE at that point would end the whole test
  // process.
  for (int i = 0; i < 100 && result >= 0; ++i) result = pair.client->Send(data.data(), 65536, 1, u"TEST1");
  EXPECT_EQ(result, status::kFailed);
  const std::string records = Records();
  // Which of the two errors is seen depends on whether the reset is reported before the socket is
  // known to be closed for writing.
  EXPECT_TRUE(records.find(",Error=" + std::to_string(EPIPE) + ",") != std::string::npos ||
              records.find(",Error=" + std::to_string(ECONNRESET) + ",") != std::string::npos)
      << records;
}

TEST_F(NetSocketTest, StalledPeerTimesOutWithinTheSetting) {
  Pair pair = Connect();
  char buffer[16];
  auto start = std::chrono::steady_clock::now();
  // No deadline is set, so CallError leaves the system's EAGAIN as it is. The deadline test below
  // gets ETIMEDOUT for the same kind of stall.
  EXPECT_EQ(pair.client->Receive(buffer, 16, 1, u"TEST4"), status::kFailed);
  EXPECT_LT(MsSince(start), 3000);
  EXPECT_TRUE(HasOneRecord("Receive", "IP=127.0.0.1,Port=" + PortText(m_port) + ",Error=" + std::to_string(EAGAIN) +
                                          ",Ret=-1,Socket=1,Method=TEST4"));

  // A peer that never reads: the send fails once the buffers are full and the time-out passes.
  SetBufferSize(*pair.client, SO_SNDBUF, 4096);
  SetBufferSize(*pair.server, SO_RCVBUF, 4096);
  // 4 MiB overfills the buffers of both ends, so Send has to block on a peer that never reads.
  const std::vector<char> data = Pattern(4 << 20);
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(pair.client->Send(data.data(), 4 << 20, 1, u"TEST1"), status::kFailed);
  EXPECT_LT(MsSince(start), 3000);
  EXPECT_NE(Records().find("\r\nSend:"), std::string::npos);
}

// Asks the kernel for the time-out instead of the object's members, so it proves what the handle
// really has. For example, 1 s and 500000 us give 1500.
int ReceiveTimeoutMs(const CNetSocket& socket) {
  timeval tv{};
  socklen_t size = sizeof tv;
  EXPECT_EQ(getsockopt(socket.GetHandle(), SOL_SOCKET, SO_RCVTIMEO, &tv, &size), 0);
  return static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
}

// Calls that each stay within a 5 s time-out are cut together at a 300 ms deadline: a
// receive from a peer that trickles a byte every 50 ms (50 s for the whole) and a send
// to a peer that never reads. Afterwards the socket's own time-outs are back.
TEST_F(NetSocketTest, DeadlineCutsTheCallsThatTheTimeOutsAllow) {
  ScopedTcpSettings roomy(Timeouts(kRoomyMs));
  constexpr int kDeadlineMs = 300;
  Pair pair = Connect();
  std::atomic<bool> stop{false};
  // Each byte arrives well within the socket's own time-out, so without a deadline Receive would
  // go on until all 1000 bytes were there.
  std::thread trickle([&] {
    for (int i = 0; i < 1000 && !stop; ++i) {
      if (pair.server->Send("x", 1, 1, u"x") != 1) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::vector<char> buffer(1000);
  auto start = std::chrono::steady_clock::now();
  {
    // The inner scope ends the deadline before the checks that follow, so the own time-out must be
    // back by then.
    CSocketDeadline deadline(*pair.client, CNetSocket::DeadlineAfter(kDeadlineMs));
    EXPECT_EQ(pair.client->Receive(buffer.data(), 1000, 1, u"TEST4"), status::kFailed);
  }
  // Also guards against giving up early: the time left is rounded up to whole milliseconds, never
  // down.
  EXPECT_GE(MsSince(start), kDeadlineMs);
  EXPECT_LT(MsSince(start), 3000);
  // The flag must be set before join, or the thread would go on trickling for up to 1000 rounds.
  stop = true;
  trickle.join();
  EXPECT_TRUE(HasOneRecord("Receive", "IP=127.0.0.1,Port=" + PortText(m_port) + ",Error=" + std::to_string(ETIMEDOUT) +
                                          ",Ret=-1,Socket=1,Method=TEST4"));
  EXPECT_EQ(ReceiveTimeoutMs(*pair.client), kRoomyMs);

  // The Receive record is removed so that the Send record below can be the only one.
  ForceDeleteFile(CString::FromUtf8(m_temp.Join("log/OrviError.log")));
  SetBufferSize(*pair.client, SO_SNDBUF, 4096);
  SetBufferSize(*pair.server, SO_RCVBUF, 4096);
  const std::vector<char> data = Pattern(4 << 20);
  start = std::chrono::steady_clock::now();
  {
    CSocketDeadline deadline(*pair.client, CNetSocket::DeadlineAfter(kDeadlineMs));
    EXPECT_EQ(pair.client->Send(data.data(), 4 << 20, 1, u"TEST1"), status::kFailed);
  }
  EXPECT_GE(MsSince(start), kDeadlineMs);
  EXPECT_LT(MsSince(start), 3000);
  EXPECT_TRUE(HasOneRecord("Send", "IP=127.0.0.1,Port=" + PortText(m_port) + ",Error=" + std::to_string(ETIMEDOUT) +
                                       ",Ret=-1,Socket=1,Method=TEST1"));
  // Receive and send time-outs are applied as a pair, so a deadline that cut a Send shortened this
  // one too and has to restore it.
  EXPECT_EQ(ReceiveTimeoutMs(*pair.client), kRoomyMs);
}

// A peer that announces much and sends little costs about what it sent: the buffer grows
// from 64 KiB by doubling as the bytes arrive.
TEST_F(NetSocketTest, ReceiveGrowingTakesMemoryAsTheBytesArrive) {
  ScopedTcpSettings roomy(Timeouts(kRoomyMs));
  struct Case {
    int announced;
    int sent;
  } cases[] = {
      {185000000, 10},      // a garbage length under the reply cap
      {185000000, 200000},  // in the third step
      {300000, 300000},     // whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sent);
    Pair pair = Connect();
    const std::vector<char> data = Pattern(c.sent);
    // Sends from a thread because the client may have to read before the whole amount fits into
    // the kernel buffers. Closing afterwards ends the client's Receive with 0 when less was sent
    // than announced.
    std::thread peer([&] {
      EXPECT_EQ(pair.server->Send(data.data(), c.sent, 1, u"x"), c.sent);
      pair.server.reset();
    });
    std::vector<BYTE> buffer;
    const int result = pair.client->ReceiveGrowing(&buffer, c.announced, 1, u"TEST4");
    peer.join();
    if (c.sent == c.announced) {
      EXPECT_EQ(result, c.announced);
      EXPECT_TRUE(buffer == std::vector<BYTE>(data.begin(), data.end()));
    } else {
      EXPECT_EQ(result, 0);
      // With 10 bytes sent the capacity stays at 65536. With 200000 the steps 65536 and 131072
      // fill up, and 262144 is the last size, below the limit of 400000.
      EXPECT_LE(buffer.capacity(), std::max<size_t>(CNetSocket::kFirstGrowStep, 2 * static_cast<size_t>(c.sent)));
    }
  }
  Pair pair = Connect();
  // Starts with five elements to show that the buffer is emptied even when nothing is to be
  // received.
  std::vector<BYTE> buffer(5);
  EXPECT_EQ(pair.client->ReceiveGrowing(&buffer, 0, 1, u"TEST4"), 0);
  EXPECT_TRUE(buffer.empty());
  EXPECT_EQ(Records(), "");
}

TEST_F(NetSocketTest, ConnectTakesDottedTextWithoutLookupAndNamesThroughTheResolver) {
  FaultSocketLayer layer;
  ScopedSocketLayer scope(layer);
  std::unique_ptr<CNetSocket> client = CNetSocket::ConnectNew(u"127.0.0.1", m_port);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->GetAddress(), kLoopback);
  EXPECT_EQ(client->GetPort(), m_port);
  // The listener has the connection queued already, so Accept returns the other end. Its peer port
  // is the one the system gave the client, hence only the check for a positive number.
  std::unique_ptr<CNetSocket> server = m_listener.Accept();
  ASSERT_TRUE(server);
  EXPECT_EQ(server->GetAddress(), kLoopback);
  EXPECT_GT(server->GetPort(), 0);

  std::unique_ptr<CNetSocket> named = CNetSocket::ConnectNew(u"localhost", m_port);
  ASSERT_TRUE(named);
  // The address is in host order, so the top byte is the first number. Any 127.x.x.x passes, as
  // the resolver decides what localhost maps to.
  EXPECT_EQ(named->GetAddress() >> 24, 127u);
  EXPECT_EQ(layer.ConnectCount(), 2);

  // Refused before any connect is tried. Only texts that cannot reach the resolver's
  // network side are used here.
  for (const char16_t* host :
       {u"", u"010.0.0.1", u"999.1.1.1", u"1..2", u"1.2.3", u"0x7f.0.0.1", u"127.1", u"2130706433", u"127.0.0.1 "}) {
    EXPECT_FALSE(CNetSocket::ConnectNew(host, m_port)) << CString(host).ToUtf8();
  }
  EXPECT_EQ(layer.ConnectCount(), 2);
  // One above and one below the valid port range. The connect count is not checked again after
  // these.
  EXPECT_FALSE(CNetSocket::ConnectNew(u"127.0.0.1", 65536));
  EXPECT_FALSE(CNetSocket::ConnectNew(u"127.0.0.1", -1));

  // Never went through Create, so it has no handle and Connect gives up before it looks at the
  // host.
  CNetSocket unmade;
  EXPECT_FALSE(unmade.Connect(u"127.0.0.1", m_port));
}

TEST(NetSocketAddressTest, IsDottedAddressTakesDigitsAndDotsOnly) {
  // The empty text counts as dotted because all_of is true for an empty range; Connect then
  // refuses it in the parser.
  for (const char16_t* text : {u"", u"127.0.0.1", u"999.1.1.1", u"1..2", u"..."})
    EXPECT_TRUE(CNetSocket::IsDottedAddress(text));
  // The last text starts with a full-width digit one, which lies outside the range '0' to '9'.
  for (const char16_t* text : {u"localhost", u"1.2.3.4 ", u"0x7f.0.0.1", u"-1.2.3.4", u"\uFF11.2.3.4"})
    EXPECT_FALSE(CNetSocket::IsDottedAddress(text));
}

TEST_F(NetSocketTest, RefusedConnectGivesNull) {
  const int port = m_port;
  // With the listener closed nothing accepts on the port, so the connect is refused. Connect
  // failures write no record.
  m_listener.Close();
  EXPECT_FALSE(CNetSocket::ConnectNew(u"127.0.0.1", port));
  EXPECT_EQ(Records(), "");
}

TEST_F(NetSocketTest, ListenBindsToTheConfiguredAddress) {
  uint32_t address = 0;
  ASSERT_TRUE(GetSocketLayer().GetLocalAddress(m_listener.GetHandle(), &address, nullptr));
  EXPECT_EQ(address, kLoopback);
  CNetSocket second;
  // The bind fails after the handle was made, so Listen has to close it again, which the handle
  // check below confirms.
  EXPECT_FALSE(second.Listen(m_port));  // the port is taken
  EXPECT_EQ(second.GetHandle(), kNoSocket);
}

TEST_F(NetSocketTest, SendFileSendsTheWholeFileOrReportsFailure) {
  const std::string path = m_temp.Join("book.pkg");
  const std::vector<char> data = Pattern(20000);
  ASSERT_TRUE(WriteFileBytes(path, std::string(data.begin(), data.end())));
  const std::string emptyPath = m_temp.Join("empty.pkg");
  ASSERT_TRUE(WriteFileBytes(emptyPath, ""));
  FaultSocketLayer layer;
  ScopedSocketLayer scope(layer);
  Pair pair = Connect();

  EXPECT_EQ(pair.client->SendFile(CString::FromUtf8(path)), 20000);
  EXPECT_EQ(layer.SendLengths(), (std::vector<int>{8192, 8192, 3616}));
  std::vector<char> got(20000);
  EXPECT_EQ(pair.server->Receive(got.data(), 20000, 1, u"x"), 20000);
  EXPECT_EQ(got, data);

  EXPECT_EQ(pair.client->SendFile(CString::FromUtf8(emptyPath)), 0);
  // A missing file gives the same 0 as an empty one, so a caller cannot tell them apart by the
  // result.
  EXPECT_EQ(pair.client->SendFile(CString::FromUtf8(m_temp.Join("missing.pkg"))), 0);
  EXPECT_EQ(layer.SendLengths().size(), 3u);  // nothing sent for either

  layer.FailSend(2, -1, ECONNRESET);
  EXPECT_EQ(pair.client->SendFile(CString::FromUtf8(path)), status::kFailed);
  // Three earlier sends plus two now: the first piece went out and the second failed. The fault
  // count starts at FailSend, not at the layer's first send.
  EXPECT_EQ(layer.SendLengths().size(), 5u);  // stopped at the failed piece
  EXPECT_TRUE(HasOneRecord("Send", "IP=127.0.0.1,Port=" + PortText(m_port) + ",Error=" + std::to_string(ECONNRESET) +
                                       ",Ret=-1,Socket=1,Method=SEND_FILE"));
}

TEST_F(NetSocketTest, ReceiveFileWritesWhatArrives) {
  Pair pair = Connect();
  const std::vector<char> data = Pattern(20000);
  ASSERT_EQ(pair.server->Send(data.data(), 20000, 1, u"x"), 20000);
  const std::string path = m_temp.Join("got.pkg");
  EXPECT_EQ(pair.client->ReceiveFile(CString::FromUtf8(path), 20000), 20000);
  EXPECT_EQ(ReadFileBytes(path), std::string(data.begin(), data.end()));

  ASSERT_EQ(pair.server->Send(data.data(), 100, 1, u"x"), 100);
  pair.server.reset();  // closes after 100 of the 500 bytes
  // A short transfer returns what was stored. The file held 20000 bytes before, so finding just
  // 100 shows that opening it emptied it.
  EXPECT_EQ(pair.client->ReceiveFile(CString::FromUtf8(path), 500), 100);
  EXPECT_EQ(ReadFileBytes(path), std::string(data.begin(), data.begin() + 100));
  // The file cannot be made in a missing folder, so the method returns before it receives
  // anything.
  EXPECT_EQ(pair.client->ReceiveFile(CString::FromUtf8(m_temp.Join("no/such/folder/f")), 10), 0);
  EXPECT_EQ(Records(), "");
}

}  // namespace
}  // namespace orvi::test
