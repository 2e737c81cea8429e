/*
 * Runs HttpGet against a real local web server and, for the proxy cases, through an authenticating
 * proxy. The fixture starts the server before each test, and the case named in the URL selects how
 * it answers: whole, chunked, cut short, oversized, stalled or trickling. Bodies are compared with
 * Pattern, and the request counts of server and proxy show which requests got through. The proxy
 * fixture builds on the server fixture, so both peers run in its tests.
 */
#include "platform/http_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/support/http_peers.h"

namespace {

using orvi::HttpGet;
using orvi::HttpResponse;
using orvi::HttpResult;
using orvi::HttpSettings;

constexpr char kTestKeyHex[] = "00112233445566778899aabbccddeeff";  // made up

// The period of 251 is not a power of two, so a lost, repeated or swapped block of a size such as
// 4096 or 16384 shows up as a mismatch: byte 256 is 5, not 0. The server's bytes and streambytes
// cases must produce the same sequence.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i % 251);
  return bytes;
}

// gtest builds a new fixture for each test, so each has its own server object, and the expected
// request counts cover that test alone.
class HttpClientTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so no fetch runs against a server
  // that did not start.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(m_server.Start(&error)) << error;
  }

  // The CGI's URL for one of its cases.
  std::string Url(const std::string& pairs) const {
    // Joined without a slash, so BaseUrl() has to end in one. The pairs are name~value, each
    // closed by '@'.
    return m_server.BaseUrl() + "cgi-bin2/OrviCgi.exe?__USER_ID~1@__tickcount~1_0_2@" + pairs;
  }

  HttpResult Get(const std::string& pairs, HttpResponse* response, const HttpSettings& settings = {}) {
    return HttpGet(Url(pairs), settings, response);
  }

  orvi::test::CgiWebServer m_server{kTestKeyHex};
};

// 70000 bytes are more than libcurl passes to the write callback at once (16384 by default), so
// the body has to be put together from several OnBody calls.
TEST_F(HttpClientTest, BodyWithContentLengthIsReadWhole) {
  HttpResponse response;
  ASSERT_EQ(Get("case~bytes@size~70000@", &response), HttpResult::kOk);
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.contentType, "application/octet-stream");
  EXPECT_EQ(response.body, Pattern(70000));
}

TEST_F(HttpClientTest, ChunkedBodyWithoutContentLengthIsReadWhole) {
  // Must name the same case and size as the Get below, since the raw head is only evidence for
  // that request.
  const std::string path = "/cgi-bin2/OrviCgi.exe?__USER_ID~1@__tickcount~1_0_2@case~streambytes@size~70001@";
  const std::string head = orvi::test::RawHttpHead(m_server.port(), path);
  // Shows first that the server really sends no length. Otherwise the fetch could pass without
  // touching the chunked path.
  ASSERT_NE(head.find("Transfer-Encoding: chunked"), std::string::npos) << head;
  ASSERT_EQ(head.find("Content-Length"), std::string::npos) << head;

  HttpResponse response;
  ASSERT_EQ(Get("case~streambytes@size~70001@", &response), HttpResult::kOk);
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.body, Pattern(70001));
}

// The bytes that did arrive stay in HttpGet's Transfer and are dropped with it, so the caller sees
// no partial body.
TEST_F(HttpClientTest, BodyShorterThanContentLengthFails) {
  HttpResponse response;
  EXPECT_EQ(Get("case~short@", &response), HttpResult::kShortBody);
  EXPECT_TRUE(response.body.empty());
}

TEST_F(HttpClientTest, BodyCapIsEnforced) {
  HttpSettings capped;
  // The cap is inclusive, so 1000 passes and 1001 is the smallest size refused.
  capped.maxBodyBytes = 1000;
  struct Case {
    const char* pairs;
    HttpResult expected;
  };
  const Case cases[] = {
      {"case~oversized@", HttpResult::kTooLarge},  // 300000000 announced, against the default cap
      {"case~bytes@size~1000@", HttpResult::kOk},
      {"case~bytes@size~1001@", HttpResult::kTooLarge},        // refused by its Content-Length
      {"case~streambytes@size~5000@", HttpResult::kTooLarge},  // refused while receiving
  };
  for (const Case& c : cases) {
    HttpResponse response;
    // The default cap is 256 * 1024 * 1024 = 268435456 bytes, below the 300000000 announced. Under
    // the small cap this case would say nothing about the default.
    const HttpSettings settings = std::string(c.pairs) == "case~oversized@" ? HttpSettings() : capped;
    EXPECT_EQ(Get(c.pairs, &response, settings), c.expected) << c.pairs;
    if (c.expected != HttpResult::kOk) {
      EXPECT_TRUE(response.body.empty()) << c.pairs;
    }
  }
}

TEST_F(HttpClientTest, StatusOtherThan200AndRedirectsAreReturnedAsTheyCame) {
  HttpResponse response;
  ASSERT_EQ(Get("case~missing@", &response), HttpResult::kOk);
  EXPECT_EQ(response.statusCode, 404);
  ASSERT_EQ(Get("case~redirect@", &response), HttpResult::kOk);
  EXPECT_EQ(response.statusCode, 302);  // not followed
  // One request for each Get; a followed redirect would have added a third.
  EXPECT_EQ(m_server.RequestLog().size(), 2u);
}

// A server that stops sending is cut by the low-speed rule; one that trickles its body
// fast enough for that rule (20 s for the whole) by the transfer time-out.
TEST_F(HttpClientTest, StalledOrTricklingServerTimesOut) {
  HttpSettings stalled;
  stalled.lowSpeedTimeSeconds = 1;
  HttpSettings trickled;
  // The low-speed time stays at its default of 60 s here, and the stalled case keeps the 300 s
  // transfer limit, so only the rule under test can fire within the 6 s allowed below.
  trickled.transferTimeoutMs = 1000;
  struct Case {
    const char* pairs;
    HttpSettings settings;
  } cases[] = {
      {"case~stall@", stalled},
      {"case~trickle@", trickled},
  };
  for (const Case& c : cases) {
    HttpResponse response;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Get(c.pairs, &response, c.settings), HttpResult::kTimedOut) << c.pairs;
    // About a second: the limit was reached, no failure came first (libcurl may fire a
    // little early).
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900)) << c.pairs;
    // Far below the 20 s the trickled body would need, so a fetch that waited for its end fails
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6)) << c.pairs;
    EXPECT_TRUE(response.body.empty()) << c.pairs;
  }
}

TEST(HttpClient, RefusedConnectionAndOtherSchemesFail) {
  HttpResponse response;
  const int port = orvi::test::FreeLoopbackPort();  // nothing listens there
  EXPECT_EQ(HttpGet("http://127.0.0.1:" + std::to_string(port) + "/", HttpSettings(), &response), HttpResult::kFailed);
  EXPECT_EQ(HttpGet("file:///etc/hostname", HttpSettings(), &response), HttpResult::kFailed);
  EXPECT_EQ(HttpGet("not a url", HttpSettings(), &response), HttpResult::kFailed);
  // Each call resets the response before it does anything with the URL, so no status from
  // elsewhere can remain.
  EXPECT_EQ(response.statusCode, 0);
}

class HttpProxyTest : public HttpClientTest {
 protected:
  void SetUp() override {
    HttpClientTest::SetUp();
    std::string error;
    ASSERT_TRUE(m_proxy.Start(&error)) << error;
  }

  // Everything but the proxy fields keeps its default, including the time-outs.
  HttpSettings ThroughProxy(const std::string& user, const std::string& password) const {
    HttpSettings settings;
    settings.proxy = m_proxy.Url();
    settings.proxyUser = user;
    settings.proxyPassword = password;
    return settings;
  }

  // The credentials the proxy accepts; the retry test has to pass the same pair.
  orvi::test::AuthProxy m_proxy{"tester", "proxy-pw"};
};

TEST_F(HttpProxyTest, ProxyAuthenticationIsRetriedWithTheCredentials) {
  HttpResponse response;
  ASSERT_EQ(Get("case~bytes@size~100@", &response, ThroughProxy("tester", "proxy-pw")), HttpResult::kOk);
  EXPECT_EQ(response.statusCode, 200);
  EXPECT_EQ(response.body, Pattern(100));
  // The proxy answers the first, unauthenticated request itself, so only the authenticated one
  // reaches the server.
  EXPECT_EQ(m_server.RequestLog().size(), 1u);
  // Not exactly 2, because with CURLAUTH_ANY libcurl may spend a further request on learning the
  // proxy's methods.
  EXPECT_GE(m_proxy.RequestCount(), 2) << m_proxy.Log();  // refused first, then let through
}

TEST_F(HttpProxyTest, SecondRefusalOfTheProxyIsTheAnswer) {
  HttpResponse response;
  // Without credentials the retry is refused with 407 again.
  ASSERT_EQ(Get("case~bytes@size~100@", &response, ThroughProxy("", "")), HttpResult::kOk);
  EXPECT_EQ(response.statusCode, 407);
  // tinyproxy answers wrong credentials with 401.
  ASSERT_EQ(Get("case~bytes@size~100@", &response, ThroughProxy("tester", "wrong")), HttpResult::kOk);
  EXPECT_NE(response.statusCode, 200);
  EXPECT_TRUE(m_server.RequestLog().empty());
  // Two fetches, each with a first request and at least one on the retry.
  EXPECT_GE(m_proxy.RequestCount(), 4) << m_proxy.Log();
}

using HttpClientConcurrencyTest = HttpClientTest;

TEST_F(HttpClientConcurrencyTest, FetchesFromSeveralThreads) {
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so no lock is needed; the main thread reads them
  // after the joins.
  std::vector<int> ok(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 3; ++i) {
        HttpResponse response;
        // Each thread asks for a different size, 1000 to 1003, so a body delivered to the wrong
        // thread would not match.
        if (Get("case~bytes@size~" + std::to_string(1000 + t) + "@", &response) == HttpResult::kOk &&
            response.body == Pattern(1000 + static_cast<size_t>(t))) {
          ++ok[static_cast<size_t>(t)];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(ok, std::vector<int>(4, 3));
}

}  // namespace
