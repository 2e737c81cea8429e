/*
 * Tests the reading of server texts with tables of accepted and refused inputs. The tables use
 * LoopbackResolver, so their results do not depend on the machine's name lookup; the last test
 * alone goes through ResolveHostAddress. The default port is 6000 throughout, so that number in a
 * result means the text gave no usable port.
 */
#include "ui/dialogs/server_text.h"

#include <gtest/gtest.h>

#include "service/client/http_access.h"
#include "ui/dialogs/dialog_test_fixture.h"

namespace {

TEST(ServerTextTest, ChoosesTheConnectionAddressAndStoredText) {
  struct Case {
    const char16_t* text;
    ConnectionKind kind;
    const char16_t* address;
    const char16_t* server;
    const char16_t* stored;
    int port;
  };
  const Case cases[] = {
      {u"127.0.0.2", ConnectionKind::kSocket, u"127.0.0.2", u"127.0.0.2", u"127.0.0.2", 6000},
      {u"127.0.0.2:7000", ConnectionKind::kSocket, u"127.0.0.2", u"127.0.0.2", u"127.0.0.2", 7000},
      {u"127.0.0.2:0", ConnectionKind::kSocket, u"127.0.0.2", u"127.0.0.2", u"127.0.0.2", 6000},
      {u"http://localhost:8080/x", ConnectionKind::kSocket, u"127.0.0.1", u"http://localhost", u"http://localhost",
       8080},
      {u"HTTP://localhost/x/y", ConnectionKind::kSocket, u"127.0.0.1", u"http://localhost", u"http://localhost", 6000},
      {u"http://name.invalid", ConnectionKind::kCgi, u"", u"http://name.invalid", u"http://name.invalid", 6000},
      {u"http://name.invalid:81/cgi", ConnectionKind::kCgi, u"", u"http://name.invalid", u"http://name.invalid", 81},
  };
  for (const Case& c : cases) {
    CServerChoice choice;
    CString error;
    ASSERT_TRUE(ReadServerText(c.text, 6000, LoopbackResolver, &choice, &error)) << CString(c.text);
    EXPECT_EQ(choice.kind, c.kind) << CString(c.text);
    EXPECT_EQ(choice.address, c.address) << CString(c.text);
    EXPECT_EQ(choice.server, c.server) << CString(c.text);
    EXPECT_EQ(choice.storedText, c.stored) << CString(c.text);
    EXPECT_EQ(choice.port, c.port) << CString(c.text);
  }
}

TEST(ServerTextTest, RefusesOtherSchemesEmptyHostsAndBareNames) {
  const std::pair<const char16_t*, const char16_t*> cases[] = {
      {u"ftp://x", kBadNetworkAddressText},
      {u"https://localhost", kBadNetworkAddressText},
      {u"http://", kBadNetworkAddressText},
      {u"http://:80", kBadNetworkAddressText},
      {u"abc", kBadIpAddressText},
      {u"01.2.3.4", kBadIpAddressText},
      {u"", kBadIpAddressText},
      {u"127.0.0.256:80", kBadIpAddressText},
      {u"localhost:6000", kBadIpAddressText},
  };
  for (const auto& [text, expected] : cases) {
    CServerChoice choice;
    // 99 is neither the initial 0, the default 6000 nor a port in the table, so finding it
    // afterwards shows that the choice was not written.
    choice.port = 99;
    CString error;
    EXPECT_FALSE(ReadServerText(text, 6000, LoopbackResolver, &choice, &error)) << CString(text);
    EXPECT_EQ(error, expected) << CString(text);
    EXPECT_EQ(choice.port, 99) << CString(text);
  }
}

// The system's resolver answers "localhost" from the hosts file, with a loopback address.
TEST(ServerTextTest, TheRealResolverTakesLocalhostToLoopback) {
  CServerChoice choice;
  CString error;
  ASSERT_TRUE(ReadServerText(u"http://localhost:8080", 6000, ResolveHostAddress, &choice, &error));
  EXPECT_EQ(choice.kind, ConnectionKind::kSocket);
  // The whole 127 block is loopback and a hosts file may name another address in it, so the test
  // checks just the first part.
  EXPECT_TRUE(choice.address.Left(4) == u"127.") << choice.address;
}

}  // namespace
