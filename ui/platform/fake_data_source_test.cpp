/*
 * Tests the fake connection itself: what it records, how it picks a reply, and how queued results
 * are used up. Each test creates a ScopedFakeConnection first, so that GetInstance makes a fake,
 * then scripts answers and calls the connection as ordinary code would.
 */
#include "ui/platform/fake_data_source.h"

#include <gtest/gtest.h>

#include "common/status_codes.h"

namespace {

using Texts = std::vector<CString>;

TEST(FakeDataSource, RecordsEveryCallAndRequestTextExactly) {
  ScopedFakeConnection fake;
  // The match is only part of the text sent: Request puts the user token in front and the encoding
  // behind, as the expected texts below show.
  fake.Script().ScriptReply(u"request~ZPM_SETTING.GET@", CFakeReply::Text(u"<setting copyLimit='80'/>"));
  CDataSource* connection = CDataSource::GetInstance(0);
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(connection->Init(u"127.0.0.1", u"127.0.0.1", 8000, u"/program/", u"/program/data/"));
  int tokenLength = 0;
  CString token;
  EXPECT_EQ(connection->Login(u"reader", u"secret", u"OrviWendmark-1.0", 4, 201, 1006028, tokenLength, token, u""), 1);
  EXPECT_EQ(token, u"T");

  CString reply;
  EXPECT_EQ(CDataSource::Request(u"request~ZPM_SETTING.GET@", reply), 0);
  EXPECT_EQ(reply, u"<setting copyLimit='80'/>");
  EXPECT_EQ(CDataSource::Request(u"request~ZPM_LOGOUT@", reply), status::kNoConnection);  // unscripted
  EXPECT_EQ(connection->SaveUserInfo(u"<markers/>"), 0);
  // Deleted by the test itself. The scope's destructor only compares addresses, so it does not
  // delete this fake again.
  delete connection;

  // The record outlives the connection, as it must for an exit sequence.
  EXPECT_EQ(fake.Script().Requests(),
            (Texts{u"=user~T@request~ZPM_SETTING.GET@encoding~utf16@", u"=user~T@request~ZPM_LOGOUT@encoding~utf16@"}));
  EXPECT_EQ(fake.Script().Calls(),
            (Texts{u"Init(127.0.0.1,127.0.0.1,8000,/program/,/program/data/)",
                   u"Login(reader,secret,OrviWendmark-1.0,4,201,1006028,)",
                   u"SendRequest(=user~T@request~ZPM_SETTING.GET@encoding~utf16@)",
                   u"SendRequest(=user~T@request~ZPM_LOGOUT@encoding~utf16@)", u"SaveUserInfo(<markers/>)"}));
  EXPECT_EQ(fake.KindsMade(), std::vector<ConnectionKind>{ConnectionKind::kLocal});
}

TEST(FakeDataSource, ScriptsMatchTheLongestTextAndRepeatTheirLastReply) {
  ScopedFakeConnection fake;
  CFakeDataSourceScript& script = fake.Script();
  script.ScriptReply(u"request~ZPM_DATA@", CFakeReply::Text(u"data"));
  const CString pageTable = u"ZPM_DATA@doi~D/__PAGE_INFO@";  // longer than the plain data match
  // The page table request contains both match texts, of 17 and 27 characters, so the longer one
  // answers it.
  script.ScriptReply(pageTable, CFakeReply::Failure(status::kNoRight));
  // Queued behind the failure under the same match text: the first request fails and the second
  // gets these 4 bytes.
  script.ScriptReply(pageTable, CFakeReply::Bytes({0x23, 0x22, 0x11, 0x11}, u"application/octet-stream"));
  CDataSource* connection = CDataSource::GetInstance(1);
  int kind = 0;
  int length = 0;
  CString type;
  std::unique_ptr<BYTE[]> buffer;
  EXPECT_EQ(connection->SendRequest(u"request~ZPM_DATA@doi~D/__PAGE_INFO@", kind, type, length, buffer),
            status::kNoRight);
  // The second pass finds the queue used up and must get the last reply again.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(connection->SendRequest(u"request~ZPM_DATA@doi~D/__PAGE_INFO@", kind, type, length, buffer), 0);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(type, u"application/octet-stream");
    EXPECT_EQ(buffer[0], 0x23);
  }
  // Another page of the same document contains only the shorter text and falls back to the plain
  // data reply.
  EXPECT_EQ(connection->SendRequest(u"request~ZPM_DATA@doi~D/c:1@", kind, type, length, buffer), 0);
  EXPECT_EQ(length, 8);  // "data" in UTF-16LE
  EXPECT_EQ(fake.KindsMade(), std::vector<ConnectionKind>{ConnectionKind::kSocket});
}

// A refused log-in leaves the connection without a token; the scripted results come in turn.
TEST(FakeDataSource, LoginResultsInTurn) {
  ScopedFakeConnection fake;
  fake.Script().ScriptInit(false);
  fake.Script().ScriptInit(true);
  fake.Script().ScriptLogin(status::kNoRight);
  // Session number 3 differs from the 0 passed to Login below, which proves that the connection
  // takes it from the script.
  fake.Script().ScriptLogin(7, u"S7", 3);
  CDataSource* connection = CDataSource::GetInstance(2);
  EXPECT_FALSE(connection->Init(u"http://h", u"", 80, u"/p/", u""));
  EXPECT_TRUE(connection->Init(u"http://h", u"", 80, u"/p/", u""));
  int length = 0;
  CString token;
  EXPECT_EQ(connection->Login(u"u", u"p", u"x", 0, 204, 1, length, token, u"http://h"), status::kNoRight);
  EXPECT_TRUE(connection->GetSessionToken().IsEmpty());
  EXPECT_EQ(connection->Login(u"u", u"p", u"x", 0, 206, 1, length, token, u"http://h"), 7);
  // A third log-in with two scripted results repeats the last one, not the refusal.
  EXPECT_EQ(connection->Login(u"u", u"p", u"x", 0, 206, 1, length, token, u"http://h"), 7);
  EXPECT_EQ(connection->GetSessionToken(), u"S7");
  EXPECT_EQ(connection->GetSessionNumber(), 3);
  EXPECT_EQ(connection->GetUserId(), 7);
}

}  // namespace
