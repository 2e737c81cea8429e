/*
 * Drives a client connection against a scripted peer in another process and checks the bytes sent,
 * the decoded replies, the statuses, the retries and the diagnostic log. A test builds a JSON
 * script of replies and faults, the fixture starts the peer with it and makes the process's one
 * connection, and the test then compares return values and out parameters with the frames the peer
 * recorded. Script actions are used up in request order, so the script and the calls have to be
 * kept in step. The connection is process-wide state, so it has to be torn down before the next
 * one is made.
 */
#include "service/client/socket_connection.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/letter_hex.h"
#include "common/status_codes.h"
#include "platform/byte_order.h"
#include "platform/clock.h"
#include "platform/tcp_socket.h"
#include "tests/support/frame_peer_process.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

using Bytes = std::vector<uint8_t>;
using orvi::test::FromHex;
using orvi::test::PeerFrame;
using orvi::test::ToHex;

// A made-up framing key.
const BYTE kKey[16] = {0x5a, 0x17, 0x93, 0x08, 0xc4, 0x61, 0x2e, 0xb0, 0x7f, 0x33, 0xd8, 0x45, 0x9c, 0x01, 0xe6, 0x2b};
// Serves as both the receive and the send time-out. The fault table derives its limits for a
// silent peer from it: two attempts of 300 ms and 700 ms of slack give 1300 ms.
constexpr int kReceiveTimeoutMs = 300;

// --- The peer's script, as JSON. ---

std::string Utf16Hex(std::u16string_view text) {
  Bytes bytes;
  orvi::AppendUtf16LE(&bytes, text);
  // The terminating NUL belongs to the text on the wire and is counted in its length: u"ok" gives
  // the six bytes 6F 00 6B 00 00 00.
  bytes.insert(bytes.end(), {0, 0});
  return ToHex(bytes);
}

std::string IntField(uint32_t tag, int32_t value) {
  return "{\"tag\": " + std::to_string(tag) + ", \"int\": " + std::to_string(value) + "}";
}
std::string BytesField(uint32_t tag, const std::string& hex) {
  return "{\"tag\": " + std::to_string(tag) + ", \"bytes_hex\": \"" + hex + "\"}";
}
// The text goes into the JSON as it is, so a quote or a backslash in it would break the script.
// Replies with quotes or non-ASCII characters go through BytesField as hex instead.
std::string TextField(uint32_t tag, const std::string& text) {
  return "{\"tag\": " + std::to_string(tag) + ", \"text\": \"" + text + "\"}";
}
std::string Join(const std::vector<std::string>& items) {
  std::string out;
  // The separator depends on what has been gathered so far, not on the position: "a" and "b" give
  // "a, b", and no comma precedes the first non-empty item.
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}
// A reply with a body of these fields; extra goes into the action (e.g. "\"then\": \"reset\"").
std::string Reply(int status, const std::vector<std::string>& fields, const std::string& extra = "") {
  // The extra text lands beside the "reply" object, not inside it, because "then", "send_bytes"
  // and the like belong to the action.
  return "{\"reply\": {\"status\": " + std::to_string(status) + ", \"fields\": [" + Join(fields) + "]}" +
         (extra.empty() ? "" : ", " + extra) + "}";
}
// A reply of the header alone (body length 0).
std::string HeaderOnly(int status) { return "{\"reply\": {\"status\": " + std::to_string(status) + "}}"; }
// A text reply to message 1007, as the server sends one.
std::string TextReply(std::u16string_view text) {
  return Reply(0, {BytesField(kTagData, Utf16Hex(text)), TextField(kTagContentType, "text/xml")});
}
// The default action answers the requests that come after the list is used up. The echo tests rely
// on it, with a list that is empty or holds the first fault alone.
std::string Script(const std::vector<std::string>& actions, const std::string& defaultAction = "") {
  return "{\"actions\": [" + Join(actions) + "]" + (defaultAction.empty() ? "" : ", \"default\": " + defaultAction) +
         "}";
}

// The request text of a 1007 frame, read back from the peer's deciphered payload.
CString RequestText(const PeerFrame& frame) {
  CString text;
  // A fatal assertion cannot be used in a function that returns a value, so a missing field marks
  // the test as failed and the caller goes on to compare whatever text is left.
  EXPECT_TRUE(ReadPacketText(frame.payload.data(), frame.payload.size(), kTagRequestText, &text));
  return text;
}

// Owns what a test shares with its connection: the folder for logs and data, the time-outs in
// force, the peer process and the messages the connection reported. Tests that need other
// time-outs or another deadline have to set them before they call Connect.
class SocketConnectionTest : public ::testing::Test {
 protected:
  static orvi::TcpSettings ShortTimeouts() {
    orvi::TcpSettings s;
    s.connectTimeoutMs = 2000;
    s.receiveTimeoutMs = kReceiveTimeoutMs;
    s.sendTimeoutMs = kReceiveTimeoutMs;
    return s;
  }

  void TearDown() override {
    // ConnectAfresh and one of the tests also call this in the middle of a test, so it has to cope
    // with being run again; deleting a null pointer does nothing. The notifier registered by
    // Connect holds this fixture's address, so the connection has to go before the fixture does.
    delete CDataSource::CurrentInstance();
    CDataSource::SetFactory(ConnectionKind::kSocket, {});
    CNetSocket::SetDiagnosticsFolder(u"");
  }

  CString Path(const std::string& name) const { return CString::FromUtf8(m_folder.Join(name)); }

  // Starts the peer with the script and makes the process's connection to it.
  CSocketConnection* Connect(const std::string& script, bool refuse = false, const CString& server = u"127.0.0.1",
                             uint32_t maxReplyBody = CSocketConnectionSettings::kDefaultMaxReplyBody) {
    // The new peer is started before the assignment destroys the former one. The client's settings
    // get the same key below, without which the two sides could not read each other's frames.
    m_peer = std::make_unique<orvi::test::FramePeerProcess>(script, kKey, refuse);
    EXPECT_NE(m_peer->port(), 0);
    CSocketConnectionSettings settings;
    std::memcpy(settings.framingKey, kKey, sizeof kKey);
    settings.diagnosticsFolder = Path("diag");
    settings.maxReplyBody = maxReplyBody;
    // Copied at this point, so a change to m_exchangeDeadlineMs after Connect has no effect on the
    // connection.
    settings.exchangeDeadlineMs = m_exchangeDeadlineMs;
    settings.notifier = [this](const CString& message) { m_messages.push_back(message); };
    RegisterSocketConnection(settings);
    // The instance comes from the factory registered on the line above, so the order matters. A
    // failure returns null instead of asserting, because this function returns a value; callers
    // check it with ASSERT_NE.
    auto* connection = dynamic_cast<CSocketConnection*>(CDataSource::GetInstance(1));
    EXPECT_NE(connection, nullptr);
    if (!connection) return nullptr;
    // The server name and the address are separate arguments. The first connect goes to the
    // address, while a reconnect works from the name, which is how the URL test can reach this
    // peer through a name that is no plain address.
    EXPECT_TRUE(connection->Init(server, u"127.0.0.1", m_peer->port(), Path("program"), Path("data")));
    return connection;
  }

  // Connect for the next case of a table: the former connection and peer gone, and
  // "OrviRequest.log" with them.
  CSocketConnection* ConnectAfresh(const std::string& script) {
    TearDown();
    // The result is ignored because there is no log yet before the first case of a table. Without
    // the removal, the lines of earlier cases would add to the count a later case checks.
    std::remove(m_folder.Join("diag/OrviRequest.log").c_str());
    return Connect(script);
  }

  // The lines of "OrviRequest.log".
  std::vector<std::string> RetryLines() const {
    std::vector<std::string> lines;
    const std::string text = orvi::test::ReadFileBytes(m_folder.Join("diag/OrviRequest.log"));
    // A log that was not written counts as no lines, which lets tests check that nothing was
    // logged.
    if (text == "(unreadable)") return lines;
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find("\r\n", start);
      EXPECT_NE(end, std::string::npos) << "line without CR LF";
      // Going on would add 2 to npos, which wraps around to 1, and the search would start over
      // near the beginning of the text without an end.
      if (end == std::string::npos) break;
      lines.push_back(text.substr(start, end - start));
      // Steps over the CR LF: in "a\r\nbc\r\n" the lines start at 0 and 3, and the third start, 7,
      // equals the size and ends the loop.
      start = end + 2;
    }
    return lines;
  }

  // Declared first and so destroyed last, after the peer.
  orvi::test::TempFolder m_folder;
  // Keeps the short time-outs in force for as long as the fixture lives. Tests that need longer
  // ones put a second scoped object on top of it.
  orvi::ScopedTcpSettings m_tcp{ShortTimeouts()};
  std::unique_ptr<orvi::test::FramePeerProcess> m_peer;
  std::vector<CString> m_messages;
  int m_exchangeDeadlineMs = CSocketConnectionSettings::kDefaultExchangeDeadlineMs;
};

TEST_F(SocketConnectionTest, FramesOfEveryMessageAreByteExact) {
  // The replies match the five calls below in order. The first three messages need a body with
  // their success, while the last two read nothing from it and accept a bare header.
  CSocketConnection* c = Connect(Script({TextReply(u"ok"), Reply(0, {IntField(kTagTransferNumber, 3)}),
                                         Reply(0, {IntField(kTagFileNumber, 9)}), HeaderOnly(0), HeaderOnly(0)}));
  ASSERT_NE(c, nullptr);
  // The last field of a payload is the tick count at sending, which cannot be predicted. The two
  // readings around the calls give the range it must lie in.
  const uint32_t before = orvi::TickCountMs();
  int kind = 0;
  int length = 0;
  CString contentType;
  std::unique_ptr<BYTE[]> buffer;
  EXPECT_EQ(c->SendRequest(u"request~ZPM_PING@", kind, contentType, length, buffer), 0);
  int transfer = 0;
  EXPECT_EQ(c->ClearCache(transfer), 0);
  int fileNumber = 0;
  EXPECT_EQ(c->NewCacheFile(3, 2, fileNumber), 0);
  const BYTE piece[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(c->WriteCacheFile(3, 2, 9, 1, 5, piece), 0);
  EXPECT_EQ(c->ImportPackage(3, 2, 9, 4), 0);
  const uint32_t after = orvi::TickCountMs();

  // The payloads as the format lays them out, without the tick count's value.
  const std::string expected[] = {
      "02000000 44000000 02080C00 24000000 01000000" + Utf16Hex(u"request~ZPM_PING@") + "010C0C00 00000000",
      "01000000 14000000 010C0C00 00000000",
      "03000000 2C000000 11000200 00000000 03000000 21000200 00000000 02000000 010C0C00 00000000",
      "06000000 55000000 11000200 00000000 03000000 21000200 00000000 02000000 41000200 00000000 09000000 "
      "61000200 00000000 01000000 04010C00 05000000 01000000 0102030405 010C0C00 00000000",
      "05000000 44000000 11000200 00000000 03000000 21000200 00000000 02000000 41000200 00000000 09000000 "
      "51000200 00000000 04000000 010C0C00 00000000",
  };
  const std::vector<PeerFrame> frames = m_peer->Frames();
  ASSERT_EQ(frames.size(), 5u);
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    const PeerFrame& f = frames[i];
    // The calls above were made in the order of their message numbers, 1007 to 1011, so the index
    // gives the number.
    EXPECT_EQ(f.message, 1007 + i);
    EXPECT_EQ(f.user, -1);
    EXPECT_EQ(f.conn, 0);  // one socket for all
    EXPECT_TRUE(f.exact);
    EXPECT_EQ(f.issues, "-");
    ASSERT_GE(f.payload.size(), 4u);
    // Leaves out the four tick bytes at the end; decoding the expected text and encoding it again
    // removes its spaces. For the first frame, 17 characters and the NUL make 0x24 bytes; with 12
    // bytes ahead of the text, 12 for the tick field and 8 for the head, that is the total of
    // 0x44.
    EXPECT_EQ(ToHex(Bytes(f.payload.begin(), f.payload.end() - 4)), ToHex(FromHex(expected[i])));
    const uint32_t tick = orvi::LoadLE32(f.payload.data() + f.payload.size() - 4);
    EXPECT_GE(tick, before);
    EXPECT_LE(tick, after);
    // The frame header takes 32 bytes and the payload keeps its size when enciphered: the first
    // frame is 32 + 68 = 100 bytes long.
    EXPECT_EQ(f.frame.size(), 32 + f.payload.size());
  }
  EXPECT_EQ(m_peer->Count("accept"), 1);
  EXPECT_TRUE(RetryLines().empty());
}

TEST_F(SocketConnectionTest, HeaderOnlyExchangeSendsThirtyTwoBytes) {
  CSocketConnection* c = Connect(Script({HeaderOnly(7)}));
  ASSERT_NE(c, nullptr);
  // Filled beforehand, so that the empty result shows Exchange clearing the buffer when a reply
  // has no body, not merely leaving it alone.
  CPacketBuffer reply(Bytes{1, 2});
  EXPECT_EQ(c->Exchange(kMessageClearCache, nullptr, &reply), 7);
  EXPECT_TRUE(reply.empty());
  const std::vector<PeerFrame> frames = m_peer->Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].frame.size(), 32u);
  EXPECT_EQ(frames[0].length, 0u);
  EXPECT_EQ(frames[0].checksum, 0u);
  EXPECT_TRUE(frames[0].exact);
}

TEST_F(SocketConnectionTest, RepliesOfEveryKindDecode) {
  // One reply for each call below, in the same order. The out parameters are reused from call to
  // call, so what one reply leaves in them is the starting point of the next check.
  CSocketConnection* c = Connect(Script({
      TextReply(u"<r a='\u4e2d'/>"),
      Reply(0, {}),                                                               // a body without the fields
      HeaderOnly(5),                                                              // no body: the outs stay
      Reply(0, {IntField(kTagTransferNumber, 41)}),                               // 1008
      Reply(0, {IntField(kTagFileKind, 1)}),                                      // 1008 without its field
      Reply(0, {IntField(kTagTransferNumber, 1), IntField(kTagFileNumber, 77)}),  // 1009
      // A count beyond the fields, with a field after the total that must not be read.
      "{\"reply\": {\"status\": 0, \"count\": 5, \"total\": 24, \"fields\": [" + BytesField(kTagData, "41004200") +
          ", " + TextField(kTagContentType, "text/x") + "]}}",
  }));
  ASSERT_NE(c, nullptr);
  int kind = -9;
  int length = -1;
  CString contentType;
  std::unique_ptr<BYTE[]> buffer;
  ASSERT_EQ(c->SendRequest(u"a", kind, contentType, length, buffer), 0);
  EXPECT_EQ(kind, -9);
  EXPECT_EQ(contentType, u"text/xml");
  // Ten characters and the NUL are 11 UTF-16 units, so 22 bytes: the length counts bytes and
  // includes the terminator.
  ASSERT_EQ(length, 22);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(ToHex(Bytes(buffer.get(), buffer.get() + length)), Utf16Hex(u"<r a='\u4e2d'/>"));

  // A body without the fields is still a success, but it resets the outs: the buffer of the
  // previous call is released and the length and content type are cleared.
  EXPECT_EQ(c->SendRequest(u"b", kind, contentType, length, buffer), 0);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(contentType, u"");

  contentType = u"kept";
  length = 3;
  // A non-zero status without a body leaves the outs alone, unlike the empty body above.
  EXPECT_EQ(c->SendRequest(u"c", kind, contentType, length, buffer), 5);
  EXPECT_EQ(contentType, u"kept");
  EXPECT_EQ(length, 3);

  int transfer = -1;
  EXPECT_EQ(c->ClearCache(transfer), 0);
  EXPECT_EQ(transfer, 41);
  // The reply holds a field with another tag, so the transfer number falls back to 0 and does not
  // keep the 41 of the call before.
  EXPECT_EQ(c->ClearCache(transfer), 0);
  EXPECT_EQ(transfer, 0);

  int fileNumber = -1;
  // The reply carries both numbers, 1 and 77, and the file number must be picked by its tag, not
  // by its place.
  EXPECT_EQ(c->NewCacheFile(1, 2, fileNumber), 0);
  EXPECT_EQ(fileNumber, 77);

  // The total of 24 covers the head of 8 bytes, the 12 bytes ahead of the data and its 4 bytes.
  // Reading therefore stops before the content type, although the count promises five fields and
  // the bytes are there.
  ASSERT_EQ(c->SendRequest(u"d", kind, contentType, length, buffer), 0);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(contentType, u"");  // beyond the total
  EXPECT_EQ(m_peer->Count("accept"), 1);
}

TEST_F(SocketConnectionTest, ServerStatusesAreReturnedWithoutRetry) {
  CSocketConnection* c =
      Connect(Script({HeaderOnly(status::kSessionTimedOut), HeaderOnly(status::kFileDeleted), HeaderOnly(3)}));
  ASSERT_NE(c, nullptr);
  int transfer = 0;
  // A status that arrives in a complete reply header is the server's answer, not a transport
  // fault, even when it is negative. So it is returned as it is and the same socket serves the
  // next request.
  EXPECT_EQ(c->ClearCache(transfer), status::kSessionTimedOut);
  EXPECT_EQ(c->ClearCache(transfer), status::kFileDeleted);
  EXPECT_EQ(c->ClearCache(transfer), 3);
  EXPECT_EQ(m_peer->Frames().size(), 3u);
  EXPECT_EQ(m_peer->Count("accept"), 1);
  const std::vector<std::string> lines = RetryLines();
  ASSERT_EQ(lines.size(), 1u);  // kSessionTimedOut only: kFileDeleted and positive statuses write none
  EXPECT_TRUE(lines[0].rfind(":Time=", 0) == 0) << lines[0];
  EXPECT_NE(lines[0].find(",Error=-51,Method=1008"), std::string::npos) << lines[0];
}

TEST_F(SocketConnectionTest, LogInStoresTheSessionAndLaterFramesCarryTheUser) {
  CSocketConnection* c = Connect(Script({
      TextReply(u"<message type='success' id='12' user_id='TOKEN' session_id='34'/>"),
      TextReply(u"pong"),
  }));
  ASSERT_NE(c, nullptr);
  int tokenLength = 0;
  CString token;
  // The numbers do not go out in argument order: 3 becomes session_id, 1 becomes group and 2
  // becomes version. The last argument does not appear in the request. The result on success is
  // the user id from the reply.
  EXPECT_EQ(c->Login(u"u", u"\u5bc6", u"Orvi", 3, 1, 2, tokenLength, token, u"ignored"), 12);
  EXPECT_EQ(token, u"TOKEN");
  // The five characters of the token and its terminating NUL.
  EXPECT_EQ(tokenLength, 6);
  EXPECT_EQ(c->GetUserId(), 12);
  EXPECT_EQ(c->GetSessionNumber(), 34);
  EXPECT_EQ(c->Ping(0, 0), 0);

  const std::vector<PeerFrame> frames = m_peer->Frames();
  ASSERT_EQ(frames.size(), 2u);
  // No user id is known until the reply to the log-in has been read, so the log-in frame itself
  // still carries -1.
  EXPECT_EQ(frames[0].user, -1);
  EXPECT_EQ(RequestText(frames[0]), u"=request~ZPM_LOGIN@user~" + EncodeLetterHex(u"u") + u"@expr~" +
                                        EncodeLetterHex(u"\u5bc6") + u"@productName~" + EncodeLetterHex(u"Orvi") +
                                        u"@group~1@version~2@session_id~3@encoding~utf16@");
  EXPECT_EQ(frames[1].user, 12);
  // After the log-in the user is named twice: by the id in the frame header and by the token in
  // the request text.
  EXPECT_EQ(RequestText(frames[1]), u"=user~TOKEN@request~ZPM_PING@encoding~utf16@");
}

TEST_F(SocketConnectionTest, RefusedOrUnreadableLogInStoresNothing) {
  struct Case {
    const char16_t* reply;
    int expected;
  } cases[] = {
      {u"<message type='error' id='-51'/>", status::kSessionTimedOut},
      {u"<message type='error' id='0'/>", status::kNoConnection},  // a refusal must not read as user id 0
      {u"<message type='error'/>", status::kNoConnection},
      {u"not xml", status::kNoConnection},
      {u"", status::kNoConnection},
  };
  std::vector<std::string> actions;
  for (const Case& c : cases) actions.push_back(TextReply(c.reply));
  CSocketConnection* c = Connect(Script(actions));
  ASSERT_NE(c, nullptr);
  // The cases share one connection on purpose: a refused log-in that stored something would show
  // in the checks of that case or of a later one.
  for (const Case& k : cases) {
    SCOPED_TRACE(CString(k.reply).ToUtf8());
    // Values that no reply here produces, so that an out parameter written on failure is noticed.
    int tokenLength = -5;
    CString token = u"before";
    EXPECT_EQ(c->Login(u"u", u"p", u"Orvi", 0, 0, 0, tokenLength, token, u""), k.expected);
    EXPECT_EQ(token, u"before");
    EXPECT_EQ(tokenLength, -5);
    EXPECT_EQ(c->GetUserId(), -1);
    EXPECT_EQ(c->GetSessionToken(), u"");
  }
}

// Two attempts that both meet the fault: the step's status, one retry on a fresh socket,
// one diagnostic line, and no more time than the time-outs allow.
TEST_F(SocketConnectionTest, TransportFaultsGiveTheirStatusAfterOneRetry) {
  const std::string resetMidBody = "{\"reply\": {\"status\": 0, \"fields\": [" +
                                   BytesField(kTagData, std::string(200, 'a')) +
                                   "]}, \"send_bytes\": 40, \"then_delay_ms\": 100, \"then\": \"reset\"}";
  const std::string resetBeforeReply = "{\"then\": \"reset\"}";
  // Five bytes are less than a reply header, so the failure belongs to the header step. The 20
  // bytes used by other faults get past the header and end inside the body.
  const std::string shortHeader = "{\"reply\": {\"status\": 0}, \"send_bytes\": 5, \"then\": \"close\"}";
  const std::string stalled = "{\"stall\": 5}";
  // Sends the same 20 bytes as shortBody but leaves the connection open, so this fault ends with
  // the receive time-out, while the closed connection of the other is noticed at once.
  const std::string stalledMidBody = "{\"reply\": {\"status\": 0, \"fields\": [" + IntField(kTagTransferNumber, 1) +
                                     "]}, \"send_bytes\": 20}";
  const std::string shortBody = "{\"reply\": {\"status\": 0, \"fields\": [" + IntField(kTagTransferNumber, 1) +
                                "]}, \"send_bytes\": 20, "
                                "\"then\": \"close\"}";
  // The length is 2^32 - 16, which would be -16 if read as a signed 32-bit number and would then
  // slip under a plain upper limit.
  const std::string oversized = "{\"reply\": {\"status\": 0, \"body_length\": 4294967280}}";
  // About 185 MB announced, under the cap, and 20 bytes sent.
  const std::string garbageLength = "{\"reply\": {\"status\": 0, \"fields\": [" + IntField(kTagTransferNumber, 1) +
                                    "], \"body_length\": 185000000}, "
                                    "\"then\": \"close\"}";
  // The limit in maxMs covers the whole call, which means both attempts and the reconnect between
  // them.
  struct Case {
    const char* what;
    std::string action;
    int expected;
    int maxMs;
  } cases[] = {
      {"reset mid-body", resetMidBody, status::kReplyBodyShort, 1500},
      {"reset before the reply", resetBeforeReply, status::kReplyHeaderShort, 1000},
      {"short header", shortHeader, status::kReplyHeaderShort, 1000},
      {"short body", shortBody, status::kReplyBodyShort, 1000},
      {"stalled peer", stalled, status::kReplyHeaderShort, 2 * kReceiveTimeoutMs + 700},
      {"stalled mid-body", stalledMidBody, status::kReplyBodyShort, 2 * kReceiveTimeoutMs + 700},
      {"oversized body length", oversized, status::kReplyBodyShort, 1500},
      {"garbage body length", garbageLength, status::kReplyBodyShort, 1500},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The fault is listed twice because the retry must meet it as well; with one entry the second
    // attempt would not get the scripted fault.
    CSocketConnection* c = ConnectAfresh(Script({k.action, k.action}));
    ASSERT_NE(c, nullptr);
    const auto start = std::chrono::steady_clock::now();
    int transfer = 0;
    EXPECT_EQ(c->ClearCache(transfer), k.expected);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(ms, k.maxMs);
    EXPECT_EQ(m_peer->Frames().size(), 2u);
    EXPECT_EQ(m_peer->Count("accept"), 2);  // the retry ran on a fresh socket
    const std::vector<std::string> lines = RetryLines();
    // One line for the call, not one for each attempt.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(",Error=" + std::to_string(k.expected) + ",Method=1008"), std::string::npos);
  }
}

// A peer that sends its reply a byte every 100 ms, well within the 1,000 ms receive
// time-out, would hold each attempt for about 23 s: the deadline cuts the step it is in,
// and no retry follows once it has passed.
TEST_F(SocketConnectionTest, TricklingPeerIsCutAtTheExchangeDeadline) {
  orvi::TcpSettings perCall = ShortTimeouts();
  perCall.receiveTimeoutMs = 1000;
  orvi::ScopedTcpSettings scoped(perCall);
  // Set before ConnectAfresh, which hands it to the connection. At 300 ms it is shorter than the
  // receive time-out of 1000 ms, so it is the deadline and not a single slow receive that ends the
  // exchange.
  m_exchangeDeadlineMs = 300;
  // The object is left open here; each case adds its "trickle_after" and the closing brace. The
  // 400 hex digits are 200 bytes, so the data alone would take 20 s at 100 ms a byte.
  const std::string reply = "{\"reply\": {\"status\": 0, \"fields\": [" + BytesField(kTagData, std::string(400, 'a')) +
                            "]}, \"trickle_ms\": 100";
  struct Case {
    const char* what;
    int sentAtOnce;
    int expected;
  } cases[] = {
      {"in the header", 0, status::kReplyHeaderShort},
      {"in the body", kReplyHeaderSize, status::kReplyBodyShort},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string action = reply + ", \"trickle_after\": " + std::to_string(k.sentAtOnce) + "}";
    CSocketConnection* c = ConnectAfresh(Script({action, action}));
    ASSERT_NE(c, nullptr);
    const auto start = std::chrono::steady_clock::now();
    int transfer = 0;
    EXPECT_EQ(c->ClearCache(transfer), k.expected);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(ms, m_exchangeDeadlineMs);
    EXPECT_LT(ms, 4000);
    // A single accept shows that no second attempt was made, in contrast to the faults that end
    // before the deadline.
    EXPECT_EQ(m_peer->Count("accept"), 1);
    const std::vector<std::string> lines = RetryLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(",Error=" + std::to_string(k.expected) + ",Method=1008"), std::string::npos);
  }
}

TEST_F(SocketConnectionTest, RetryOnAFreshSocketRecovers) {
  // The first exchange succeeds and the peer then resets the idle socket: the next request
  // cannot be sent on it, and goes again on a new one.
  CSocketConnection* c = Connect(Script(
      {Reply(0, {IntField(kTagTransferNumber, 1)}, "\"then\": \"reset\""), Reply(0, {IntField(kTagTransferNumber, 5)}),
       Reply(0, {IntField(kTagTransferNumber, 2)}, "\"then\": \"reset\""), HeaderOnly(4)}));
  ASSERT_NE(c, nullptr);
  int transfer = 0;
  EXPECT_EQ(c->ClearCache(transfer), 0);
  ASSERT_TRUE(m_peer->WaitFor("reset", 1));
  // The peer has noted its reset, but the client's side of the socket still has to learn of it.
  // The short wait lets the next send fail, as the test intends.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(c->ClearCache(transfer), 0);
  EXPECT_EQ(c->ClearCache(transfer), 0);  // on the second socket
  ASSERT_TRUE(m_peer->WaitFor("reset", 2));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Header only, on the reset socket: Exchange alone retries nothing, but the socket it
  // failed on is gone, so the next exchange needs no retry.
  EXPECT_EQ(c->Exchange(kMessageClearCache, nullptr, nullptr), status::kHeaderNotSent);
  EXPECT_EQ(c->ExchangeWithRetry(kMessageClearCache, nullptr, nullptr), 4);

  // Five exchanges were started after the first connect's request and its retries are counted, but
  // sends on a reset socket do not reach the peer. It sees the replies' four frames, over the
  // first socket and two fresh ones.
  EXPECT_EQ(m_peer->Frames().size(), 4u);
  EXPECT_EQ(m_peer->Count("accept"), 3);
  const std::vector<std::string> lines = RetryLines();
  // The line comes from the second ClearCache: the status of the failed first attempt is logged
  // even though the retry succeeds.
  ASSERT_EQ(lines.size(), 1u);  // Exchange alone writes none
  EXPECT_NE(lines[0].find(",Error=-3018,Method=1008"), std::string::npos) << lines[0];
}

// A success that carries nothing its caller reads is a bad reply: the socket goes, and the
// retry on a fresh one meets the same reply.
TEST_F(SocketConnectionTest, SuccessWithoutTheBodyItsMessageNeedsOrWithAMalformedBodyIsRefused) {
  // The field claims 40 bytes while two are there, so a reader that trusted the field's length
  // would run past the end of the body.
  const std::string fieldBeyondTheTotal = "{\"reply\": {\"status\": 0, \"fields\": [{\"tag\": " +
                                          std::to_string(kTagData) + ", \"bytes_hex\": \"4100\", \"length\": 40}]}}";
  const std::string totalBeyondTheBytes = "{\"reply\": {\"status\": 0, \"total\": 200, \"fields\": [" +
                                          IntField(kTagTransferNumber, 1) + "]}}";
  // Four bytes, where the count and the total at the head of a body take eight.
  const std::string shorterThanItsHead = "{\"reply\": {\"status\": 0, \"raw_body_hex\": \"01000000\"}}";
  struct Case {
    const char* what;
    uint32_t message;
    std::string reply;
  } cases[] = {
      {"1007, the header alone", kMessageSendRequest, HeaderOnly(0)},
      {"1008, the header alone", kMessageClearCache, HeaderOnly(0)},
      {"1009, the header alone", kMessageNewCacheFile, HeaderOnly(0)},
      {"a field beyond the total", kMessageSendRequest, fieldBeyondTheTotal},
      {"a total beyond the bytes", kMessageClearCache, totalBeyondTheBytes},
      {"a body shorter than its head", kMessageSendRequest, shorterThanItsHead},
      {"a malformed body where none is read", kMessageImportPackage, shorterThanItsHead},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    CSocketConnection* c = ConnectAfresh(Script({k.reply, k.reply}));
    ASSERT_NE(c, nullptr);
    // Starting values that must survive, because a refused reply may not change the outs.
    int number = -7;
    int kind = 0;
    int length = 3;
    CString contentType = u"kept";
    std::unique_ptr<BYTE[]> buffer;
    int status = 0;
    // ImportPackage reads nothing from a body and accepts a bare header, as the frame test shows.
    // Its case here proves that a body that is present is still checked.
    switch (k.message) {
      case kMessageSendRequest: status = c->SendRequest(u"request~ZPM_PING@", kind, contentType, length, buffer); break;
      case kMessageClearCache: status = c->ClearCache(number); break;
      case kMessageNewCacheFile: status = c->NewCacheFile(1, 2, number); break;
      default: status = c->ImportPackage(1, 2, 3, 4); break;
    }
    // The local variable named status does not hide the namespace here, because a name before ::
    // is looked up among namespaces and types, not variables.
    EXPECT_EQ(status, status::kExchangeFailed);
    EXPECT_EQ(number, -7);
    EXPECT_EQ(contentType, u"kept");
    EXPECT_EQ(length, 3);
    EXPECT_EQ(m_peer->Frames().size(), 2u);
    EXPECT_EQ(m_peer->Count("accept"), 2);
    const std::vector<std::string> lines = RetryLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(",Error=-3022,Method=" + std::to_string(k.message)), std::string::npos) << lines[0];
  }
}

TEST_F(SocketConnectionTest, RefusedConnectGivesNoSocketWithoutRetry) {
  CSocketConnection* c = Connect(Script({}), /*refuse=*/true);
  ASSERT_NE(c, nullptr);
  int transfer = 0;
  EXPECT_EQ(c->ClearCache(transfer), status::kNoSocket);
  const std::vector<std::string> lines = RetryLines();
  // A failed connect is logged like the other failures, but gives its own status, -3002, and is
  // not tried a second time.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(",Error=-3002,Method=1008"), std::string::npos);
}

TEST_F(SocketConnectionTest, ReconnectThroughAUrlResolvesAgainOrRefusesTheScheme) {
  const std::string fault = "{\"then\": \"close\"}";
  const std::string answer = Reply(0, {IntField(kTagTransferNumber, 1)});
  // The first attempt uses the address given to Init; the peer closes, and the retry takes the
  // host from the URL. It reaches the peer on the port given to Init, so the 8080 in the URL plays
  // no part.
  CSocketConnection* c = Connect(Script({fault, answer}), false, u"http://localhost:8080/lib/");
  ASSERT_NE(c, nullptr);
  int transfer = 0;
  EXPECT_EQ(c->ClearCache(transfer), 0);
  EXPECT_EQ(c->GetServerAddress(), 0x7F000001u);
  EXPECT_TRUE(m_messages.empty());

  // The former connection has to be deleted first, since the process holds one connection and the
  // new settings take effect when the next one is made.
  TearDown();
  c = Connect(Script({fault, answer}), false, u"ftp://127.0.0.1/");
  ASSERT_NE(c, nullptr);
  // The first attempt still goes to the plain address and fails there. The scheme is examined on
  // the reconnect, which is refused with a message to the user, so the peer sees one frame and the
  // second action is not used.
  EXPECT_EQ(c->ClearCache(transfer), status::kNoSocket);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_EQ(m_messages[0], u"网络地址不正确！");
  EXPECT_EQ(m_peer->Frames().size(), 1u);
}

TEST_F(SocketConnectionTest, OversizedBodyIsRefusedBeforeAllocating) {
  // A cap of 1 KiB and a reply announcing 2 KiB that never comes: refused at once, where
  // reading the body would wait for the receive time-out on both attempts.
  orvi::TcpSettings slow = ShortTimeouts();
  // Long enough that one attempt waiting for the missing body would already break the time limit
  // checked below.
  slow.receiveTimeoutMs = 3000;
  orvi::ScopedTcpSettings scoped(slow);
  const std::string big = "{\"reply\": {\"status\": 0, \"body_length\": 2048}}";
  CSocketConnection* c = Connect(Script({big, big}), false, u"127.0.0.1", 1024);
  ASSERT_NE(c, nullptr);
  const auto start = std::chrono::steady_clock::now();
  int transfer = 0;
  EXPECT_EQ(c->ClearCache(transfer), status::kReplyBodyShort);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count(),
            slow.receiveTimeoutMs);
  // A refused length counts as a failed exchange: the socket is dropped and the request is tried
  // once more on a fresh one.
  EXPECT_EQ(m_peer->Count("accept"), 2);
}

TEST_F(SocketConnectionTest, GetTotalSendsOnlyRequestsUpTo1024Bytes) {
  // "request~ZPM_GET_TOTAL@expr~" and "@" take 28 units, each ASCII character two more.
  const CString fits(u'x', 241);     // 510 units: 1022 bytes with the NUL
  const CString tooLong(u'x', 242);  // 512 units: 1026 bytes
  // Two replies for three calls, because the request that is too long is not sent and uses up no
  // reply.
  CSocketConnection* c = Connect(Script({Reply(0, {BytesField(kTagData, "01000000 FFFFFFFF 0200")}), Reply(0, {})}));
  ASSERT_NE(c, nullptr);
  // The ten data bytes are read as little-endian 32-bit integers: 01000000 is 1 and FFFFFFFF is
  // -1. The two bytes left over do not make a whole number and are dropped.
  EXPECT_EQ(c->GetTotal(fits), (std::vector<int>{1, -1}));
  EXPECT_TRUE(c->GetTotal(tooLong).empty());
  EXPECT_TRUE(c->GetTotal(u"y").empty());  // no reply bytes
  const std::vector<PeerFrame> frames = m_peer->Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(RequestText(frames[0]), u"request~ZPM_GET_TOTAL@expr~" + EncodeLetterHex(fits) + u"@");
  EXPECT_EQ(RequestText(frames[0]).GetLength(), 510);
}

TEST_F(SocketConnectionTest, CopyCacheFileSendsPiecesAndStopsAtTheFirstFailure) {
  // The peer deciphers a piece in Python: give it time.
  orvi::TcpSettings slow = ShortTimeouts();
  slow.receiveTimeoutMs = 20000;
  orvi::ScopedTcpSettings scoped(slow);
  CSocketConnection* c = Connect(Script({HeaderOnly(0), HeaderOnly(0), HeaderOnly(-36), HeaderOnly(0)}));
  ASSERT_NE(c, nullptr);
  const std::string empty = m_folder.Join("empty.bin");
  const std::string big = m_folder.Join("big.bin");
  ASSERT_TRUE(orvi::test::WriteFileBytes(empty, ""));
  // One byte more than a full piece of 655360 bytes, so the file goes out as one full piece and a
  // second piece of a single byte.
  std::string bytes(655361, '\0');
  // Neighbouring bytes differ, so a piece taken from a slightly wrong offset does not compare
  // equal.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31);
  ASSERT_TRUE(orvi::test::WriteFileBytes(big, bytes));

  // An empty file succeeds without a request, so it uses up none of the replies.
  EXPECT_EQ(c->CopyCacheFile(1, 2, 3, CString::FromUtf8(empty)), 0);
  EXPECT_TRUE(m_peer->Frames().empty());
  EXPECT_EQ(c->CopyCacheFile(1, 2, 3, CString::FromUtf8(big)), 0);
  // The -36 answers the first of two pieces. The fourth reply is there for the second piece; were
  // that sent after all, it would show as a fourth frame below.
  EXPECT_EQ(c->CopyCacheFile(1, 2, 3, CString::FromUtf8(big)), -36);  // the first piece fails
  // A file that cannot be opened gives a connection status, though the peer is not contacted for
  // it.
  EXPECT_EQ(c->CopyCacheFile(1, 2, 3, CString::FromUtf8(m_folder.Join("missing.bin"))), status::kNoConnection);

  const std::vector<PeerFrame> frames = m_peer->Frames();
  ASSERT_EQ(frames.size(), 3u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const PeerFrame& f = frames[i];
    EXPECT_EQ(f.issues, "-");
    int32_t index = -1;
    ASSERT_TRUE(ReadPacketInt(f.payload.data(), f.payload.size(), kTagPieceIndex, &index));
    EXPECT_EQ(index, static_cast<int32_t>(i));
    const BYTE* data = nullptr;
    uint32_t n = 0;
    ASSERT_TRUE(ReadPacketBytes(f.payload.data(), f.payload.size(), kTagData, &data, &n));
    ASSERT_EQ(n, i == 0 ? 655360u : 1u);
    EXPECT_EQ(std::memcmp(data, bytes.data() + 655360 * i, n), 0);
  }
}

TEST_F(SocketConnectionTest, UserRequestsAndTheirResults) {
  CSocketConnection* c = Connect(Script({
      TextReply(u""),                           // Logout
      HeaderOnly(-7),                           // FlushAll
      HeaderOnly(-5),                           // ClearDatabase
      TextReply(u"\ufeffreader"),               // GetAuthUser
      HeaderOnly(-9),                           // GetAuthUser failing
      TextReply(u"42"),                         // GetClassId
      TextReply(u"042"),                        // not canonical
      HeaderOnly(status::kBadParameter),        // failing
      TextReply(u"<message type='success'/>"),  // SaveUserInfo
  }));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->Logout(1, 2), 0);
  // FlushAll passes the server's status through, while ClearDatabase below turns the -5 it
  // receives into 1.
  EXPECT_EQ(c->FlushAll(3), -7);
  EXPECT_EQ(c->ClearDatabase(), 1);
  // The byte order mark at the start of the reply is not part of the name.
  EXPECT_EQ(c->GetAuthUser(), u"reader");
  // A failure shows as an empty name; the status itself does not reach the caller.
  EXPECT_EQ(c->GetAuthUser(), u"");
  EXPECT_EQ(c->GetClassId(u"clc", u"10.1/x@user~evil@"), 42);
  // The reply "042" is refused because a number must be written in its usual form, without a
  // leading zero. The result is the same status as for the failing reply of the next call, so the
  // caller cannot tell the two apart.
  EXPECT_EQ(c->GetClassId(u"clc", u"d"), status::kBadParameter);
  EXPECT_EQ(c->GetClassId(u"clc", u"d"), status::kBadParameter);
  EXPECT_EQ(c->SaveUserInfo(u"<m/>"), 0);

  const std::vector<PeerFrame> frames = m_peer->Frames();
  ASSERT_EQ(frames.size(), 9u);
  // Nobody has logged in, so the user parameter is present but empty in these requests.
  auto wrapped = [](const CString& request) { return u"=user~@" + request + u"encoding~utf16@"; };
  EXPECT_EQ(RequestText(frames[0]), wrapped(u"request~ZPM_LOGOUT@"));
  EXPECT_EQ(RequestText(frames[1]), wrapped(u"request~ZPM_FLUSH_ALL@"));
  EXPECT_EQ(RequestText(frames[2]), wrapped(u"request~ZPM_DATABASE_CLEAR@"));
  EXPECT_EQ(RequestText(frames[3]), wrapped(u"request~ZPM_GET_AUTH_USER@"));
  // The DOI cannot add a parameter.
  const CString classRequest = RequestText(frames[5]);
  EXPECT_TRUE(classRequest.StartsWith(u"=user~@request~ZPM_CLASS_ID@doi~10.1/x")) << classRequest.ToUtf8();
  // The leading "=user~@" does not match, since no "@" stands before its "user". A match could
  // only come from the DOI passed in above.
  EXPECT_EQ(classRequest.Find(u"@user~"), -1) << classRequest.ToUtf8();
  EXPECT_TRUE(classRequest.EndsWith(u"@classType~clc@encoding~utf16@")) << classRequest.ToUtf8();
  EXPECT_EQ(RequestText(frames[8]), wrapped(u"request~ZPM_USER_INFO.SAVE@data~" + EncodeLetterHex(u"<m/>") + u"@"));
}

TEST_F(SocketConnectionTest, InitRefusesAddressesThatAreNotDottedIpv4) {
  CSocketConnectionSettings settings;
  // Built directly, without the factory or a peer: Init checks and stores its arguments and
  // succeeds although nothing listens.
  CSocketConnection c(settings);
  const CString program = Path("program");
  const CString data = Path("data");
  EXPECT_FALSE(c.Init(u"s", u"", 80, program, data));
  // A leading zero is refused because some address parsers read such a part as octal, which would
  // make 010 mean 8.
  EXPECT_FALSE(c.Init(u"s", u"010.0.0.1", 80, program, data));
  EXPECT_FALSE(c.Init(u"s", u"127.0.0.1", 0, program, data));
  // The refused calls leave no address behind; a later valid call on the same object works
  // normally.
  EXPECT_EQ(c.GetServerAddress(), 0u);
  EXPECT_TRUE(c.Init(u"s", u"127.0.0.1", 80, program, data));
  EXPECT_EQ(c.GetServerAddress(), 0x7F000001u);
  // With no diagnostics folder in the settings, one below the data folder is used.
  EXPECT_EQ(c.GetDiagnosticsFolder(), data + u"/log/");
}

TEST_F(SocketConnectionTest, RegisteredWithTheFramingKeyOfTheCipherSettings) {
  const std::string user = m_folder.Join("user");
  ASSERT_EQ(mkdir(user.c_str(), 0700), 0);
  CSocketConnectionSettings settings;
  settings.diagnosticsFolder = CString::FromUtf8(m_folder.Join("diag"));
  // Without the cipher settings file nothing is registered, which is why no instance can be made
  // on the next line.
  EXPECT_EQ(RegisterSocketConnection(CString::FromUtf8(user), settings), status::kFileNotFound);
  EXPECT_EQ(CDataSource::GetInstance(1), nullptr);

  // Made-up keys; the framing key is the one the peer uses here.
  const std::string file = user + "/cipher_settings.txt";
  ASSERT_TRUE(orvi::test::WriteFileBytes(file, "framing_key = " + ToHex(Bytes(kKey, kKey + 16)) +
                                                   "\ncgi_reply_key = 00000000000000000000000000000001\n"
                                                   "session_key = 00000000000000000000000000000002\n"
                                                   "pad_text = abcdefgh\n"));
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  ASSERT_EQ(RegisterSocketConnection(CString::FromUtf8(user), settings), 0);
  // The peer is started by hand because Connect would register its own settings, with the key
  // filled in, and bypass the file this test is about.
  m_peer = std::make_unique<orvi::test::FramePeerProcess>(Script({Reply(0, {IntField(kTagTransferNumber, 1)})}), kKey);
  auto* c = dynamic_cast<CSocketConnection*>(CDataSource::GetInstance(1));
  ASSERT_NE(c, nullptr);
  ASSERT_TRUE(c->Init(u"127.0.0.1", u"127.0.0.1", m_peer->port(), Path("program"), Path("data")));
  int transfer = 0;
  // Succeeds if the key read from the file matches the peer's; the settings object above was not
  // given one.
  EXPECT_EQ(c->ClearCache(transfer), 0);
  ASSERT_EQ(m_peer->Frames().size(), 1u);
  EXPECT_EQ(m_peer->Frames()[0].issues, "-");
}

using SocketConnectionConcurrencyTest = SocketConnectionTest;

TEST_F(SocketConnectionConcurrencyTest, TwoThreadsShareTheConnectionWithoutMixingReplies) {
  CSocketConnection* c = Connect(Script({}, "{\"echo\": true}"));
  ASSERT_NE(c, nullptr);
  auto work = [c](char16_t who, int* failures) {
    for (int i = 0; i < 25; ++i) {
      // The thread's letter and the counter make each request text unique, so an echo that belongs
      // to another request cannot pass for the right one.
      const CString request = u"request~ECHO@who~" + CString(who) + FormatText(u"@n~%d@", i);
      int kind = 0;
      int length = 0;
      CString contentType;
      std::unique_ptr<BYTE[]> buffer;
      // The order of the conditions matters: the buffer is known to exist and to have the expected
      // length before memcmp reads it.
      if (c->SendRequest(request, kind, contentType, length, buffer) != 0 || !buffer ||
          length != 2 * request.GetLength() + 2 ||
          std::memcmp(buffer.get(), FromHex(Utf16Hex(request.view())).data(), length) != 0) {
        ++*failures;
      }
    }
  };
  // Each thread has a counter of its own, read after the join, so no lock is needed.
  int failuresA = 0;
  int failuresB = 0;
  std::thread a(work, u'a', &failuresA);
  std::thread b(work, u'b', &failuresB);
  a.join();
  b.join();
  EXPECT_EQ(failuresA, 0);
  EXPECT_EQ(failuresB, 0);
  // Two threads with 25 requests each: a retry would have added a frame.
  EXPECT_EQ(m_peer->Frames().size(), 50u);
}

// The peer mishandles the first request while three threads wait for the pooled socket:
// a reply late by far more than the receive time-out, one cut off with the connection
// closed, one sent twice. Every request gets its own answer, and the socket of the fault
// carries no later request.
TEST_F(SocketConnectionConcurrencyTest, NoRequestReadsTheReplyOfAnotherWhenThePeerMisbehaves) {
  orvi::TcpSettings perCall = ShortTimeouts();
  // The late reply, at 2500 ms, misses this time-out, while the 400 ms of the other two faults
  // stay within it and give the waiting threads time to queue up.
  perCall.receiveTimeoutMs = 1000;
  orvi::ScopedTcpSettings scoped(perCall);
  struct Case {
    const char* what;
    std::string fault;
  } cases[] = {
      {"late", "{\"echo\": true, \"delay_ms\": 2500}"},
      {"cut", "{\"echo\": true, \"delay_ms\": 400, \"send_bytes\": 20, \"then\": \"close\"}"},
      {"twice", "{\"echo\": true, \"delay_ms\": 400, \"twice\": true}"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // The fault applies to the first request alone; the retry and the other requests get the echo.
    CSocketConnection* c = ConnectAfresh(Script({k.fault}, "{\"echo\": true}"));
    ASSERT_NE(c, nullptr);
    std::mutex mutex;
    std::vector<std::string> wrong;
    auto ask = [&](const std::string& name) {
      const CString request = CString::FromUtf8(name);
      int kind = 0;
      int length = 0;
      CString contentType;
      std::unique_ptr<BYTE[]> buffer;
      const int status = c->SendRequest(request, kind, contentType, length, buffer);
      std::string data;
      // Takes the low byte of each UTF-16 unit, which is enough for the ASCII names used here. The
      // terminating NUL is kept, hence the '\0' in the comparison below.
      for (int i = 0; buffer && i + 1 < length; i += 2) data += static_cast<char>(buffer[i]);
      if (status != 0 || data != name + '\0') {
        std::lock_guard<std::mutex> lock(mutex);
        wrong.push_back("request " + name + " -> status " + std::to_string(status) + ", data '" + data + "'");
      }
    };
    std::thread first(ask, "SLOW0000");
    // Waiting for the frame makes sure that SLOW0000 is the request that meets the fault. A fatal
    // assertion here would return while the thread is still joinable, and its destructor would end
    // the process.
    EXPECT_TRUE(m_peer->WaitFor("frame", 1));  // the others queue behind it
    std::vector<std::thread> others;
    for (int t = 1; t <= 3; ++t) {
      // The number t is captured by value, because the loop may have changed it by the time the
      // thread reads it. The rest is captured by reference and stays alive until the joins below.
      others.emplace_back([&, t] {
        for (int i = 0; i < 4; ++i) ask("FAST" + std::to_string(t) + std::to_string(i));
      });
    }
    first.join();
    // After the joins no thread touches the list of wrong answers, so it is read without the
    // mutex.
    for (std::thread& thread : others) thread.join();
    EXPECT_TRUE(wrong.empty()) << Join(wrong);
    const std::vector<PeerFrame> frames = m_peer->Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(RequestText(frames[0]), u"SLOW0000");
    int onTheFaultySocket = 0;
    // Counts the frames on the connection that carried SLOW0000. The result must be 1, that frame
    // itself: a request reusing the socket could read a late or second reply meant for another.
    for (const PeerFrame& frame : frames) onTheFaultySocket += frame.conn == frames[0].conn ? 1 : 0;
    EXPECT_EQ(onTheFaultySocket, 1);
    // One failure only: the late or cut exchange, or the one that found the second copy.
    EXPECT_EQ(RetryLines().size(), 1u);
  }
}

}  // namespace
