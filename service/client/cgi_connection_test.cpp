/*
 * Runs the CGI connection against a local web server and checks both what it sends and what it
 * makes of the replies. The plain tests compare URL building, escaping and address lookup with
 * fixed results. The fixture tests start the server, register a factory, take the process-wide
 * connection and mostly log in before they send requests. The server's request log shows what
 * arrived; status, length and buffer show what came back. Derived fixtures change the settings to
 * add time limits or a proxy. Because the connection is process-wide, each test has to destroy it
 * and remove its factory before the next one starts.
 */
#include "service/client/cgi_connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <regex>
#include <set>
#include <thread>

#include "common/letter_hex.h"
#include "common/status_codes.h"
#include "service/client/http_access.h"
#include "service/client/reply_text.h"
#include "tests/support/http_peers.h"

namespace {

constexpr char kTestKeyHex[] = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";  // made up for the tests

// Both ends must hold the same key: the fixture passes kTestKeyHex to the test server, and the
// connection gets the same value here as bytes. With different keys the deciphered replies would
// not match the expected text.
CCgiSettings TestSettings() {
  CCgiSettings settings;
  // Two hex digits make one byte: i = 1 reads the characters at 2 and 3, "1e", and stores 30. The
  // 32 digits fill indices 0 to 15.
  for (int i = 0; i < 16; ++i)
    settings.replyKey[i] = static_cast<BYTE>(std::stoi(std::string(kTestKeyHex + 2 * i, 2), nullptr, 16));
  settings.http.connectTimeoutMs = 5000;
  settings.http.lowSpeedTimeSeconds = 10;
  return settings;
}

std::string Ascii(const CString& text) { return text.ToUtf8(); }

// The slash is added only where it is missing, so a path can be appended directly to the result.
// An empty server text gives "/" alone.
TEST(CgiUrl, BaseUrlGetsOneTrailingSlash) {
  EXPECT_EQ(CgiBaseUrl(u"http://lib.example"), CString(u"http://lib.example/"));
  EXPECT_EQ(CgiBaseUrl(u"http://lib.example/"), CString(u"http://lib.example/"));
  EXPECT_EQ(CgiBaseUrl(u"http://lib.example/app"), CString(u"http://lib.example/app/"));
  EXPECT_EQ(CgiBaseUrl(u""), CString(u"/"));
}

TEST(CgiUrl, RequestAndLoginUrlsAreFormedExactly) {
  // The three numbers after __tickcount are the tick count, the session number and the request
  // counter, joined by underscores. The tick count is signed, so -12 must come out with its sign.
  // The flag selects the separator before OrviCgi.exe: a slash for false, a backslash for true.
  EXPECT_EQ(FormatCgiRequestUrl(u"http://h/", false, 7, -12, 42, 2, u"=user~t@request~ZPM_PING@encoding~utf16@"),
            CString(u"http://h/cgi-bin2/OrviCgi.exe?__USER_ID~7@__tickcount~-12_42_2@"
                    u"=user~t@request~ZPM_PING@encoding~utf16@"));
  EXPECT_EQ(FormatCgiRequestUrl(u"http://h/", true, -1, 5, 0, 3, u"x"),
            CString(u"http://h/cgi-bin2\\OrviCgi.exe?__USER_ID~-1@__tickcount~5_0_3@x"));
  // User and password travel as letters standing for hex digits, with A as 0: "A" is 41, hence
  // "EB", and U+4E2D gives the four letters "eocn". An empty product name leaves its pair in place
  // with no value.
  EXPECT_EQ(FormatCgiLoginUrl(u"http://h/", false, 99, u"A", u"中", u"", 3, 210, 5),
            CString(u"http://h/cgi-bin2/OrviCgi.exe?request~ZPM_LOGIN@__tickcount~99@user~EB@expr~eocn@"
                    u"productName~@group~3@version~210@session_id~5@"));
}

// '#' would start a URL fragment and cut the request short, so it becomes '$'. As '$' itself is
// kept, the two cannot be told apart afterwards. The space is escaped although its neighbours in
// ASCII are kept.
TEST(CgiUrl, WireTextEscapesWhatCannotTravelInAUrl) {
  struct Case {
    std::u16string in;
    const char* out;
  } cases[] = {
      {u"a#b", "a$b"},
      {u"a b", "a%u0020b"},
      {u"中文", "%u4E2D%u6587"},
      {u"\t\x7F\u00E9", "%u0009%u007F%u00E9"},
      {u"\U0002A6A5", "%uD869%uDEA5"},  // each unit of a surrogate pair on its own
      {u"!~%@?$\"\\", "!~%@?$\"\\"},    // printable ASCII is kept
  };
  for (const Case& c : cases) EXPECT_EQ(Ascii(MakeCgiUrlText(CString(c.in))), c.out) << Ascii(CString(c.in));
}

TEST(ResolveHostAddress, LocalhostAndDottedAddresses) {
  const std::vector<CString> local = ResolveHostAddress(u"localhost");
  // A fatal check, because the next line reads element 0.
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(local[0], CString(u"127.0.0.1"));
  EXPECT_EQ(ResolveHostAddress(u"127.0.0.1"), std::vector<CString>{u"127.0.0.1"});
  EXPECT_TRUE(ResolveHostAddress(u"").empty());
  EXPECT_TRUE(ResolveHostAddress(u"010.0.0.1").empty());   // never read as octal
  EXPECT_TRUE(ResolveHostAddress(u"local host").empty());  // not a host name; no lookup
}

// A CGI connection made through its registered factory, against lighttpd and the test CGI.
class CgiConnectionTest : public ::testing::Test {
 protected:
  // The order matters. The server has to run before its URL is used, and the factory must be
  // registered before GetInstance asks for it. Settings() is virtual and called here, not in a
  // constructor, so that a derived fixture's override takes effect.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_server.Start(&error)) << error;
    RegisterCgiConnection(Settings());
    // Mode 2 selects the CGI factory. The downcast relies on no connection being left from an
    // earlier test, since GetInstance returns an existing one whatever its kind.
    m_connection = static_cast<CCgiConnection*>(CDataSource::GetInstance(2));
    ASSERT_NE(m_connection, nullptr);
    // The counter outlives a connection, so it is reset for each test. The first request after the
    // log-in then carries 2 and the next one 3, which the log checks rely on.
    CCgiConnection::ResetRequestCounter();
  }
  void TearDown() override {
    // The destructor clears the process-wide pointer, so the next SetUp makes a new connection
    // with its own settings. Deleting null is harmless when SetUp failed early.
    delete CDataSource::CurrentInstance();
    CDataSource::SetFactory(ConnectionKind::kCgi, nullptr);
  }
  virtual CCgiSettings Settings() const { return TestSettings(); }

  // The server's URL without the trailing slash.
  CString ServerUrl() const {
    const std::string base = m_server.BaseUrl();
    // Drops the final slash so that Login has to add it again; the log-in test compares GetBaseUrl
    // with the full form.
    return CString::FromUtf8(base.substr(0, base.size() - 1));
  }

  // Returns the user id or a negative status. The fixed arguments 5, 3 and 210 are the session
  // number, group and client version.
  int LogIn(const CString& user, const CString& password) {
    int tokenLength = 0;
    CString token;
    return m_connection->Login(user, password, u"Reader", 5, 3, 210, tokenLength, token, ServerUrl());
  }

  int Send(const CString& request, int& length, std::unique_ptr<BYTE[]>& buffer, CString* contentType = nullptr) {
    // Starts at -1 so that the check for 0 proves SendRequest wrote it, also when the request
    // fails.
    int kind = -1;
    CString type;
    const int status = m_connection->SendRequest(request, kind, type, length, buffer);
    EXPECT_EQ(kind, 0);
    if (contentType) *contentType = type;
    return status;
  }

  orvi::test::CgiWebServer m_server{kTestKeyHex};
  CCgiConnection* m_connection = nullptr;
};

TEST_F(CgiConnectionTest, LoginStoresTheSessionAndRequestsCarryIt) {
  int tokenLength = 0;
  CString token;
  EXPECT_EQ(m_connection->Login(u"reader", u"secret", u"Reader", 5, 3, 210, tokenLength, token, ServerUrl()), 7);
  EXPECT_EQ(token, CString(u"tok-7"));
  // One more than the five characters of "tok-7".
  EXPECT_EQ(tokenLength, 6);
  EXPECT_EQ(m_connection->GetSessionToken(), CString(u"tok-7"));
  EXPECT_EQ(m_connection->GetUserId(), 7);
  // The session number comes from the server's answer; the 5 passed to Login appears only in the
  // log-in request.
  EXPECT_EQ(m_connection->GetSessionNumber(), 42);
  EXPECT_EQ(m_connection->GetBaseUrl(), CString::FromUtf8(m_server.BaseUrl()));

  // The reply of each request is the request URI as the server received it.
  CString first, second;
  EXPECT_EQ(CDataSource::Request(u"request~ZPM_PAGE@note~a#b 中@", first), 0);
  EXPECT_EQ(CDataSource::Request(u"request~ZPM_PING@", second), 0);

  const std::vector<std::string> log = m_server.RequestLog();
  ASSERT_EQ(log.size(), 3u);
  // The tick count changes from run to run, so it is matched as an optionally signed number.
  // regex_match has to cover the whole line, so an extra or missing pair fails the test.
  const std::string login = "/cgi-bin2/OrviCgi.exe\\?request~ZPM_LOGIN@__tickcount~-?[0-9]+@user~" +
                            Ascii(EncodeLetterHex(u"reader")) + "@expr~" + Ascii(EncodeLetterHex(u"secret")) +
                            "@productName~" + Ascii(EncodeLetterHex(u"Reader")) + "@group~3@version~210@session_id~5@";
  EXPECT_TRUE(std::regex_match(log[0], std::regex(login))) << log[0];
  // Shows each layer at work: the connection puts user id, tick count, 42 and counter 2 in front,
  // the base class adds the user and encoding pairs, and the escaping turns '#', the space and
  // U+4E2D into "$", "%u0020" and "%u4E2D".
  EXPECT_TRUE(std::regex_match(log[1], std::regex("/cgi-bin2/OrviCgi.exe\\?__USER_ID~7@__tickcount~-?[0-9]+_42_2@"
                                                  "=user~tok-7@request~ZPM_PAGE@note~a\\$b%u0020%u4E2D@"
                                                  "encoding~utf16@")))
      << log[1];
  EXPECT_TRUE(std::regex_match(log[2], std::regex("/cgi-bin2/OrviCgi.exe\\?__USER_ID~7@__tickcount~-?[0-9]+_42_3@"
                                                  "=user~tok-7@request~ZPM_PING@encoding~utf16@")))
      << log[2];
  // The reply repeats the URI, so equality also proves that the body was deciphered and decoded
  // without loss.
  EXPECT_EQ(Ascii(first), log[1]);
  EXPECT_EQ(Ascii(second), log[2]);
}

TEST_F(CgiConnectionTest, FailedLoginGivesNoConnectionAndStoresNothing) {
  EXPECT_EQ(LogIn(u"reader", u"wrong"), status::kNoConnection);    // type "error"
  EXPECT_EQ(LogIn(u"garbled", u"secret"), status::kNoConnection);  // not XML
  int tokenLength = 0;
  CString token = u"kept";
  // This attempt goes to another port, so it leaves no line in m_server's log. That is why two
  // entries are expected for three attempts.
  const CString nowhere = CString::FromUtf8("http://127.0.0.1:" + std::to_string(orvi::test::FreeLoopbackPort()));
  EXPECT_EQ(m_connection->Login(u"reader", u"secret", u"Reader", 5, 3, 210, tokenLength, token, nowhere),
            status::kNoConnection);
  EXPECT_EQ(token, CString(u"kept"));
  // -1 and an empty token are the values of a new connection: no failed attempt changed them.
  EXPECT_EQ(m_connection->GetUserId(), -1);
  EXPECT_TRUE(m_connection->GetSessionToken().IsEmpty());
  EXPECT_EQ(m_server.RequestLog().size(), 2u);
}

TEST_F(CgiConnectionTest, WholeBlocksAreDecipheredAndTheTailLeft) {
  ASSERT_EQ(LogIn(u"reader", u"secret"), 7);
  int length = 0;
  std::unique_ptr<BYTE[]> buffer;
  CString contentType;
  // An odd length cannot be filled by cipher blocks of even size, so the last bytes of this reply
  // arrive as they were sent.
  ASSERT_EQ(Send(u"case~thirteen@", length, buffer, &contentType), 0);
  ASSERT_EQ(length, 13);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.get()), 13), "ABCDEFGHIJKLM");
  EXPECT_EQ(contentType, CString(u"text/xml"));
  // The buffer is longer than the reply: the eight bytes at 13 to 20 must exist and be zero, so
  // text read slightly past the end meets zeros. They are not counted in length.
  for (int i = 13; i < 21; ++i) EXPECT_EQ(buffer[static_cast<size_t>(i)], 0) << i;
}

TEST_F(CgiConnectionTest, ChunkedReplyWithoutContentLengthIsReadWhole) {
  // Checks the premise first. If the server sent a Content-Length here, the rest would pass
  // without testing a chunked body. This direct request needs no log-in.
  const std::string head =
      orvi::test::RawHttpHead(m_server.port(), "/cgi-bin2/OrviCgi.exe?__USER_ID~1@__tickcount~1_0_2@case~chunked@");
  ASSERT_NE(head.find("Transfer-Encoding: chunked"), std::string::npos) << head;
  ASSERT_EQ(head.find("Content-Length"), std::string::npos) << head;

  ASSERT_EQ(LogIn(u"reader", u"secret"), 7);
  int length = 0;
  std::unique_ptr<BYTE[]> buffer;
  ASSERT_EQ(Send(u"case~chunked@", length, buffer), 0);
  std::u16string expected;
  for (int i = 0; i < 300; ++i) expected += u"chunked reply ";
  // The text has 300 times 14, or 4200, units, which is 8400 bytes. The reply has two more bytes,
  // 8402 in all, and the next check shows that they add nothing to the decoded text.
  EXPECT_EQ(length, static_cast<int>(2 * expected.size() + 2));
  EXPECT_EQ(ReplyBytesToText(buffer.get(), length), CString(expected));
  for (int i = length; i < length + 8; ++i) EXPECT_EQ(buffer[static_cast<size_t>(i)], 0) << i;
}

TEST_F(CgiConnectionTest, FailedFetchesGiveNoConnectionWithoutBody) {
  ASSERT_EQ(LogIn(u"reader", u"secret"), 7);
  for (const char16_t* request : {u"case~short@", u"case~oversized@", u"case~missing@", u"case~redirect@"}) {
    // Length and buffer start with leftovers so that the checks prove a failed request clears
    // them.
    int length = 5;
    std::unique_ptr<BYTE[]> buffer(new BYTE[1]);
    CString type = u"kept";
    EXPECT_EQ(Send(request, length, buffer, &type), status::kNoConnection) << Ascii(request);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0);
  }
  // Request behaves differently from SendRequest: on failure it returns before it assigns the
  // text, so the caller's old value stays.
  CString result = u"kept";
  EXPECT_EQ(CDataSource::Request(u"case~short@", result), status::kNoConnection);
  EXPECT_EQ(result, CString(u"kept"));
}

TEST_F(CgiConnectionTest, OperationsOfTheRemoteServer) {
  ASSERT_EQ(LogIn(u"reader", u"secret"), 7);
  // '@' ends a pair, so the one inside the identifier must be sent as %u0040, while '/' may stay.
  EXPECT_EQ(m_connection->GetClassId(u"clc", u"10.1/x@y"), 31);
  EXPECT_EQ(m_connection->ClearDatabase(), 1);
  EXPECT_EQ(m_connection->SaveUserInfo(u"<marks/>"), 0);
  // A value no operation would give by chance: it must still be 9 after ClearCache and
  // NewCacheFile, which leave their out argument alone here.
  int number = 9;
  EXPECT_EQ(m_connection->Ping(7, 42), 0);
  EXPECT_EQ(m_connection->Logout(7, 42), 0);
  EXPECT_EQ(m_connection->ClearCache(number), 0);
  EXPECT_EQ(m_connection->NewCacheFile(1, 2, number), 0);
  EXPECT_EQ(number, 9);
  EXPECT_EQ(m_connection->WriteCacheFile(1, 2, 3, 0, 1, reinterpret_cast<const BYTE*>("x")), 0);
  // The path does not exist, so the 0 shows that the file is not even opened.
  EXPECT_EQ(m_connection->CopyCacheFile(1, 2, 3, u"/nonexistent"), 0);
  EXPECT_EQ(m_connection->ImportPackage(1, 2, 3, 4), 0);
  EXPECT_EQ(m_connection->FlushAll(0), 0);
  EXPECT_EQ(m_connection->BeginCompact(), 0);
  EXPECT_EQ(m_connection->CompactStep(), 0);
  EXPECT_EQ(m_connection->GetRedundancy(), 0);
  EXPECT_FALSE(m_connection->ScanPackages(0));
  EXPECT_TRUE(m_connection->GetTotal(u"x").empty());
  // Earlier tests in the same process have destroyed connections and so set the flag behind
  // WasClosed. The CGI connection must answer 0 all the same.
  EXPECT_EQ(m_connection->IsClosed(), 0);

  const std::vector<std::string> log = m_server.RequestLog();
  ASSERT_EQ(log.size(), 4u);  // the log-in and the three requests, nothing for the others
  EXPECT_NE(log[1].find("@=user~tok-7@request~ZPM_CLASS_ID@doi~10.1/x%u0040y@classType~clc@encoding~utf16@"),
            std::string::npos)
      << log[1];
  EXPECT_NE(log[2].find("@=user~tok-7@request~ZPM_DATABASE_CLEAR@encoding~utf16@"), std::string::npos) << log[2];
  EXPECT_NE(log[3].find("@=user~tok-7@request~ZPM_USER_INFO.SAVE@data~" + Ascii(EncodeLetterHex(u"<marks/>")) + "@"),
            std::string::npos)
      << log[3];
}

TEST_F(CgiConnectionTest, InitStoresTheServer) {
  orvi::test::TempFolder folder;
  // The folder is passed without its final separator and read back with one.
  EXPECT_TRUE(m_connection->Init(u"http://lib", u"10.0.0.1", 80, CString::FromUtf8(folder.path()), u""));
  EXPECT_EQ(m_connection->GetProgramFolder(), CString::FromUtf8(folder.path() + "/"));
}

TEST_F(CgiConnectionTest, HttpGetTextTurnsEveryByteIntoOneUnit) {
  // HttpGetText takes a complete URL and uses neither the connection nor a log-in, so user id and
  // counters are written by hand.
  const CString base = CString::FromUtf8(m_server.BaseUrl()) + u"cgi-bin2/OrviCgi.exe?__USER_ID~1@__tickcount~1_0_2@";
  EXPECT_EQ(HttpGetText(base + u"case~nul@", orvi::HttpSettings()), CString(u"A B\u00E9C"));
  // A failed fetch shows itself only as empty text; there is no status to read.
  EXPECT_TRUE(HttpGetText(base + u"case~short@", orvi::HttpSettings()).IsEmpty());
  EXPECT_TRUE(HttpGetText(base + u"case~missing@", orvi::HttpSettings()).IsEmpty());
}

class CgiConnectionSlowServerTest : public CgiConnectionTest {
 protected:
  CCgiSettings Settings() const override {
    CCgiSettings settings = TestSettings();
    // Two seconds, not one: under a loaded machine the test server may take over a second to
    // send its first byte, and the low-speed rule would then cut the trickle too.
    settings.http.lowSpeedTimeSeconds = 2;
    settings.http.transferTimeoutMs = 4000;
    return settings;
  }
};

// A server that stops sending is cut by the low-speed rule; one that sends its 200-byte
// body at 10 bytes a second, which that rule lets pass, by the transfer time-out.
TEST_F(CgiConnectionSlowServerTest, SlowServerGivesNoConnectionAtItsLimit) {
  ASSERT_EQ(LogIn(u"reader", u"secret"), 7);
  // The bounds tell the two limits apart. The stall must end before 3.9 s, so the 4 s transfer
  // limit cannot have ended it. The trickle must outlast 3.9 s, so the 2 s rule let it pass, and
  // end before 9 s, although its 200 bytes would take 20 s.
  struct Case {
    const char16_t* request;
    std::chrono::milliseconds atLeast;  // a little under the limit: libcurl may fire early
    std::chrono::milliseconds below;
  } cases[] = {
      {u"case~stall@", std::chrono::milliseconds(1900), std::chrono::milliseconds(3900)},
      {u"case~trickle@", std::chrono::milliseconds(3900), std::chrono::milliseconds(9000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.request).ToUtf8());
    int length = 0;
    std::unique_ptr<BYTE[]> buffer;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Send(c.request, length, buffer), status::kNoConnection);
    EXPECT_GE(std::chrono::steady_clock::now() - start, c.atLeast);
    EXPECT_LT(std::chrono::steady_clock::now() - start, c.below);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0);
  }
}

// The connection through tinyproxy, which answers 407 until it gets the right credentials.
class CgiConnectionProxyTest : public CgiConnectionTest {
 protected:
  void SetUp() override {
    std::string error;
    // The proxy must start before the base SetUp, which calls Settings() and so reads the proxy's
    // URL.
    ASSERT_TRUE(m_proxy.Start(&error)) << error;
    CgiConnectionTest::SetUp();
  }
  CCgiSettings Settings() const override {
    CCgiSettings settings = TestSettings();
    settings.http.proxy = m_proxy.Url();
    settings.http.proxyUser = m_proxyUser;
    settings.http.proxyPassword = "proxy-pw";
    return settings;
  }

  // Kept apart from the name given to m_proxy so that a derived fixture can send a wrong one while
  // the proxy still expects "tester".
  std::string m_proxyUser = "tester";
  orvi::test::AuthProxy m_proxy{"tester", "proxy-pw"};
};

TEST_F(CgiConnectionProxyTest, RefusalThenCredentialsSucceeds) {
  EXPECT_EQ(LogIn(u"reader", u"secret"), 7);
  int length = 0;
  std::unique_ptr<BYTE[]> buffer;
  ASSERT_EQ(Send(u"case~thirteen@", length, buffer), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.get()), 13), "ABCDEFGHIJKLM");
  // The refused attempts end at the proxy, so the server sees only the log-in and one request.
  EXPECT_EQ(m_server.RequestLog().size(), 2u);
  EXPECT_GE(m_proxy.RequestCount(), 4) << m_proxy.Log();  // each fetch refused once, then let through
}

class CgiConnectionProxyRefusedTest : public CgiConnectionProxyTest {
 protected:
  void SetUp() override {
    // Must come before the base SetUp, since the settings are copied from this member while the
    // connection is registered.
    m_proxyUser.clear();  // the retry carries no credentials and is refused again
    CgiConnectionProxyTest::SetUp();
  }
};

TEST_F(CgiConnectionProxyRefusedTest, SecondRefusalGivesNoConnection) {
  EXPECT_EQ(LogIn(u"reader", u"secret"), status::kNoConnection);
  int length = 0;
  std::unique_ptr<BYTE[]> buffer;
  EXPECT_EQ(Send(u"case~thirteen@", length, buffer), status::kNoConnection);
  EXPECT_EQ(buffer, nullptr);
  // Two fetches with two attempts each make four requests at the proxy, and none gets through to
  // the server.
  EXPECT_TRUE(m_server.RequestLog().empty());
  EXPECT_EQ(m_proxy.RequestCount(), 4) << m_proxy.Log();  // each fetch asked twice
}

using CgiConnectionConcurrencyTest = CgiConnectionTest;

// Four threads with four requests each must use the 16 counters 2 to 17 without a gap or a repeat.
// The log-in runs first, on one thread, because it writes the members that the requests then read.
TEST_F(CgiConnectionConcurrencyTest, RequestsFromSeveralThreadsCarryDistinctCounters) {
  constexpr int kThreads = 4;
  constexpr int kEach = 4;
  ASSERT_EQ(LogIn(u"reader", u"secret"), 7);
  std::vector<std::thread> threads;
  // Each thread writes only its own element and the vector is not resized, so no lock is needed.
  // The results are checked after the join.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop goes on changing it. The other captures are
    // references to locals, which stay alive until the join.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        int kind = 0, length = 0;
        CString type;
        std::unique_ptr<BYTE[]> buffer;
        if (m_connection->SendRequest(u"request~ZPM_PING@", kind, type, length, buffer) != 0) {
          ++failures[static_cast<size_t>(t)];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  std::set<int> counters;
  // SendRequest adds no encoding pair, unlike Request, so the line ends directly after the ping
  // pair and the pattern can be anchored there.
  const std::regex counter("_([0-9]+)@request~ZPM_PING@$");
  const std::vector<std::string> log = m_server.RequestLog();
  for (size_t i = 1; i < log.size(); ++i) {  // after the log-in
    const std::string& line = log[i];
    std::smatch match;
    ASSERT_TRUE(std::regex_search(line, match, counter)) << line;
    counters.insert(std::stoi(match[1]));
  }
  // The threads' requests arrive in no fixed order, so sets are compared. A repeated counter would
  // leave another number missing.
  std::set<int> expected;
  for (int i = 2; i < 2 + kThreads * kEach; ++i) expected.insert(i);
  EXPECT_EQ(counters, expected);
}

}  // namespace
