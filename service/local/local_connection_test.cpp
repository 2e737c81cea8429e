/*
 * Tests the local connection on a store and rights database held in a fault file system, with the
 * clock stood still. Tests drive the connection through its public calls, then check the results
 * against the token, the log files, the store and the process-wide request services. A request
 * reaches it either through Send, which keeps the raw reply, or through the static
 * CDataSource::SendUserRequest, which takes no token and so depends on the log-in made before.
 * Where a test calls CBookStore directly it holds the store lock in a scope of its own, and the
 * connection's methods are then called without it.
 */
#include "service/local/local_connection.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/error_log.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "service/library/book_store.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "service/request/fake_request_services.h"
#include "service/server/session_token.h"
#include "storage/tables/classify_scheme_registry.h"

namespace {

using orvi::test::WithLocalConnection;

class LocalConnectionTest : public WithLocalConnection {
 protected:
  // The status is what SendRequest returned; kind and length start at -1 so that a call that left
  // them unset shows up in a comparison.
  struct Reply {
    int status = 0;
    int kind = -1;
    CString type;
    int length = -1;
    std::u16string text;
  };
  Reply Send(const CString& request) {
    Reply reply;
    std::unique_ptr<BYTE[]> buffer;
    reply.status = m_connection->SendRequest(request, reply.kind, reply.type, reply.length, buffer);
    // The length is in bytes and the text in UTF-16 units, hence the halving: a reply of 10 bytes
    // gives 5 units. A terminating null that the length counts stays in the text.
    if (buffer && reply.length > 0) {
      reply.text.assign(reinterpret_cast<const char16_t*>(buffer.get()), reply.length / 2);
    }
    return reply;
  }
  // The month in the file name follows the fixture's fixed clock. A log that was never written
  // reads as an empty string.
  std::string AccessDeniedLog() const { return m_fs.GetFile("/data/log/AccessDenied-2011-03.log").value_or(""); }
};

TEST_F(LocalConnectionTest, LoginChecksProductVersionPasswordAndGroupInOrder) {
  ASSERT_EQ(LogInReader(), 11);
  const CString token = m_connection->GetSessionToken();
  const int session = m_connection->GetSessionNumber();
  // Each row but the last breaks one check or two at once; the first has both a wrong product and
  // a version out of the series, and the status shows that the product is looked at first.
  struct Case {
    const char* name;
    const char16_t* user;
    const char16_t* password;
    const char16_t* product;
    int group;
    int version;
    int status;  // also the user id member afterwards, where it is set
  };
  const Case cases[] = {
      {"wrong product before wrong version", u"reader", u"secret", u"Other-1.0", 201, 1007000,
       status::kProductMismatch},
      {"version below the series", u"reader", u"secret", CLocalConnection::kProductName, 201, 1005999,
       status::kVersionInstall},
      {"version above the series", u"reader", u"secret", CLocalConnection::kProductName, 201, 1007000,
       status::kVersionInstall},
      {"wrong password", u"reader", u"wrong", CLocalConnection::kProductName, 201, 1006000, status::kWrongPassword},
      {"group 204 asking for 201", u"public", u"secret", CLocalConnection::kProductName, 201, 1006000,
       status::kNoRight},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both outputs start with a value other than the expected one, so the checks below prove that
    // a refusal resets them.
    int length = 7;
    CString out = u"x";
    EXPECT_EQ(m_connection->Login(c.user, c.password, c.product, 0, c.group, c.version, length, out, u""), c.status);
    EXPECT_EQ(length, 0);
    EXPECT_TRUE(out.IsEmpty());
    // A wrong password or a missing right replaces the user id by the refusal's status, although
    // the token of reader's earlier log-in stays. The product and version refusals are left out of
    // this check.
    if (c.status != status::kProductMismatch && c.status != status::kVersionInstall) {
      EXPECT_EQ(m_connection->GetUserId(), c.status);
    }
    // A refusal leaves the token and the session as they were.
    EXPECT_EQ(m_connection->GetSessionToken(), token);
    EXPECT_EQ(m_connection->GetSessionNumber(), session);
  }
  // The two ends of the accepted series, whose neighbours 1005999 and 1007000 are refused above,
  // and the special version, which lies outside the series and passes because the fixture put it
  // in the settings.
  for (const int version : {1006000, 1006999, kSpecialVersion}) {
    SCOPED_TRACE(version);
    int length = 0;
    CString out;
    EXPECT_EQ(m_connection->Login(u"reader", u"secret", CLocalConnection::kProductName,
                                  m_connection->GetSessionNumber(), 201, version, length, out, u""),
              11);
    // The length counts the terminating null as well as the characters of the token.
    EXPECT_EQ(length, out.GetLength() + 1);
    EXPECT_EQ(out, m_connection->GetSessionToken());
  }
}

TEST_F(LocalConnectionTest, TheTokenIsMadeFor127001AndCarriesTheFollowingRequests) {
  ASSERT_EQ(LogInReader(), 11);
  SessionTokenFields fields;
  ASSERT_TRUE(ReadSessionToken(m_connection->GetSessionToken().view(), &fields));
  EXPECT_EQ(fields.address, CLocalConnection::kLocalAddress);
  EXPECT_EQ(fields.userId, 11);
  EXPECT_EQ(fields.sessionNumber, m_connection->GetSessionNumber());

  CString type;
  CString result;
  EXPECT_EQ(CDataSource::SendUserRequest(u"request~ZPM_PING@", type, result), 0);
  EXPECT_EQ(m_connection->Ping(11, fields.sessionNumber), 0);
  // Log-out resets the user id to -1, after which both ways of sending fail: Ping with the old
  // session number and the static request.
  EXPECT_EQ(m_connection->Logout(11, fields.sessionNumber), 0);
  EXPECT_EQ(m_connection->GetUserId(), -1);
  EXPECT_EQ(m_connection->Ping(11, fields.sessionNumber), status::kNotLoggedIn);
  EXPECT_NE(CDataSource::SendUserRequest(u"request~ZPM_PING@", type, result), 0);
}

// The password is empty and the id is not known beforehand, so the test checks only its lower
// bound and that the connection keeps the same id.
TEST_F(LocalConnectionTest, TheSharedAccountLogsInThroughAnIpClientSession) {
  int length = 0;
  CString token;
  const int id =
      m_connection->Login(kSharedAccountName, u"", CLocalConnection::kProductName, 0, 201, 1006028, length, token, u"");
  EXPECT_GT(id, CRightsDatabase::kFirstIpClientId);
  EXPECT_EQ(m_connection->GetUserId(), id);
  ASSERT_FALSE(token.IsEmpty());
  CString type;
  CString result;
  EXPECT_EQ(CDataSource::SendUserRequest(u"request~ZPM_PING@", type, result), 0);
}

TEST_F(LocalConnectionTest, ARefusedSessionWritesAnAccessDeniedLineFor127001) {
  ASSERT_EQ(LogInReader(), 11);
  // The connection's session limit is one ordinary session.
  int length = 0;
  CString token;
  EXPECT_EQ(
      m_connection->Login(u"second", u"secret", CLocalConnection::kProductName, 0, 201, 1006028, length, token, u""),
      status::kSystemUserLimit);
  // User, address and time are separated by tabs and the line ends in CR LF; the time is that of
  // the fixed clock.
  EXPECT_EQ(AccessDeniedLog(), "second\t127.0.0.1\t2011-03-31 12:00:00\r\n");
}

TEST_F(LocalConnectionTest, RequestsDuringAnImportGetTheWaitingReply) {
  ASSERT_EQ(m_connection->BeginImport(), 0);
  EXPECT_TRUE(m_connection->IsImporting());
  const Reply waiting = Send(u"=request~ZPM_PING@");
  EXPECT_EQ(waiting.status, status::kStoreBusy);
  EXPECT_EQ(waiting.kind, 2);
  EXPECT_EQ(waiting.type, u"text/html");
  // The reply's length includes the terminating null, so the expected text needs one too.
  EXPECT_EQ(waiting.text, std::u16string(CLocalConnection::kWaitingText) + u'\0');
  ASSERT_EQ(m_connection->EndImport(), 0);
  EXPECT_NE(Send(u"=request~ZPM_PING@").status, status::kStoreBusy);
}

// Here 1 means success and 0 failure, unlike the calls that answer 0 when all went well.
TEST_F(LocalConnectionTest, ClearDatabaseEmptiesTheStoreAndRecreatesDatabaseOne) {
  CBookStore& store = *CBookStore::GetInstance();
  {
    CScopedLock hold(&CBookStore::GetLock());
    ASSERT_GE(store.AddBook(1, u"LY10", u"LY", u"", u"<title>論語</title>", u"", u"論語", u"論語"), 0);
  }
  m_fs.PutFile("/data/package/old.pkg", "p");
  m_fs.PutFile("/data/package/old.image", "i");
  // Only the .pkg and .image files are to go; this one in the same folder has to survive.
  m_fs.PutFile("/data/package/package_1.dat", "kept");
  EXPECT_EQ(m_connection->ClearDatabase(), 1);
  CScopedLock hold(&CBookStore::GetLock());
  EXPECT_EQ(store.FindDatabaseOfDoi(u"LY10"), 0);
  EXPECT_EQ(GetLocalLibrary()->GetDatabaseList().size(), 1u);
  // Adding to database 1 shows that it was created again and can be used, not merely listed.
  EXPECT_GE(store.AddBook(1, u"MZ10", u"MZ", u"", u"<title>孟子</title>", u"", u"孟子", u"孟子"), 0);
  EXPECT_FALSE(m_fs.Exists("/data/package/old.pkg"));
  EXPECT_FALSE(m_fs.Exists("/data/package/old.image"));
  EXPECT_TRUE(m_fs.Exists("/data/package/package_1.dat"));
}

TEST_F(LocalConnectionTest, ClearDatabaseThatCannotDeleteReportsItAndCreatesNothing) {
  CBookStore& store = *CBookStore::GetInstance();
  {
    CScopedLock hold(&CBookStore::GetLock());
    ASSERT_GE(store.AddBook(1, u"LY10", u"LY", u"", u"<title>論語</title>", u"", u"論語", u"論語"), 0);
  }
  // Every delete from the first on fails until Heal. The book must then still be found in database
  // 1, so a failed clearing does not lose the content.
  m_fs.FailCallsFrom(orvi::test::FsCall::kDelete, 1);
  EXPECT_EQ(m_connection->ClearDatabase(), 0);
  m_fs.Heal();
  CScopedLock hold(&CBookStore::GetLock());
  EXPECT_EQ(store.FindDatabaseOfDoi(u"LY10"), 1);
}

// FlushAll answers 0 whatever happens; a database that cannot be written is logged and kept for
// the caller that asks, whatever number it was given: every number writes every database. A
// database without a table has nothing to rank.
TEST_F(LocalConnectionTest, AFailedFlushAnswersZeroAndIsKeptForTheCallerThatAsks) {
  // The plain connection fixture does not open the error log, so this test opens and releases it
  // itself.
  CErrorLog::GetInstance()->Open(u"/errors.log", CErrorLog::kFatal);
  {
    CScopedLock hold(&CBookStore::GetLock());
    ASSERT_GE(CBookStore::GetInstance()->AddBook(1, u"LY10", u"LY", u"", u"<title>論語</title>", u"", u"論語", u"論語"),
              0);
  }
  // 7 names no database here, yet it succeeds just as 1 does.
  for (const int database : {7, 1}) {
    EXPECT_EQ(m_connection->FlushAll(database), 0);
    EXPECT_EQ(m_connection->GetLastFlushStatus(), 0) << database;
  }
  for (const int database : {1, 7, -1}) {
    SCOPED_TRACE(database);
    {
      CScopedLock hold(&CBookStore::GetLock());
      // Each round adds a book under a new DOI, so that the flush has a change to write: 1 gives
      // MZ11, 7 gives MZ17 and -1 gives MZ9.
      const CString doi = u"MZ" + CString::FromUtf8(std::to_string(database + 10));
      ASSERT_GE(CBookStore::GetInstance()->AddBook(1, doi, u"MZ", u"", u"<title>孟子</title>", u"", u"孟子", u"孟子"),
                0);
    }
    m_fs.FailCallsFrom(orvi::test::FsCall::kSync, 1);
    EXPECT_EQ(m_connection->FlushAll(database), 0);
    m_fs.Heal();
    EXPECT_EQ(m_connection->GetLastFlushStatus(), status::kFailed);
    // The store is opened again before the next round, which then adds its book to what was last
    // committed.
    ASSERT_TRUE(Restart()) << "the last commit opens";
  }
  const std::string log = m_fs.GetFile("/errors.log").value_or("");
  CErrorLog::ReleaseInstance();
  EXPECT_NE(log.find("书库写出失败--"), std::string::npos) << log;
}

TEST_F(LocalConnectionTest, ClassIdReadsTheSubjectOfTheBooksRecordAndRefusesHostileTypes) {
  {
    CScopedLock hold(&CBookStore::GetLock());
    const CString data = u"<book><metadata DOI='ZY10'><subject type='PMWT'>經部/易類</subject></metadata></book>";
    ASSERT_GE(CBookStore::GetInstance()->AddBook(1, u"ZY10", u"ZY", u"", data, u"", u"周易", u"周易"), 0);
  }
  const CClassifyScheme* scheme = CClassifySchemeRegistry::GetInstance()->FindScheme(u"PMWT");
  ASSERT_NE(scheme, nullptr);
  const int expected = scheme->FindNodeByPath(u"經部/易類");
  // 0 is the answer for no class, so the expected node must be above it or the comparisons below
  // would prove nothing.
  ASSERT_GT(expected, 0);
  EXPECT_EQ(m_connection->GetClassId(u"PMWT", u"ZY10"), expected);
  // A chapter path after the slash gives the class of the book it belongs to.
  EXPECT_EQ(m_connection->GetClassId(u"PMWT", u"ZY10/c1"), expected);
  // The first three contain a quote, which would end a quoted literal if the type were pasted into
  // an XPath expression; the last is an ordinary name without a scheme. All must give 0.
  for (const char16_t* type : {u"PMWT'] | //*[1", u"x')", u"'", u"NONE"}) {
    SCOPED_TRACE(CString(type).ToUtf8());
    EXPECT_EQ(m_connection->GetClassId(type, u"ZY10"), 0);
  }
  EXPECT_EQ(m_connection->GetClassId(u"PMWT", u"NONE10"), 0);
}

TEST_F(LocalConnectionTest, StoreAndRightsOperationsRunUnderTheInstalledLockCheck) {
  // The lock check asserts in the rights database: every one of these must hold the lock.
  ASSERT_EQ(LogInReader(), 11);
  EXPECT_EQ(m_connection->Ping(11, m_connection->GetSessionNumber()), 0);
  EXPECT_TRUE(m_connection->GetTotal(u"學").empty());
  EXPECT_EQ(m_connection->GetRedundancy(), 0);
  EXPECT_EQ(m_connection->GetChapterIdLimit(), 0);
  EXPECT_EQ(m_connection->FlushAll(1), 0);
  EXPECT_EQ(m_connection->Ping(11, m_connection->GetSessionNumber()), 0);
  // Each call has to release the lock it took, or the test's thread would still hold it here.
  EXPECT_FALSE(CBookStore::IsLockHeld());
}

TEST_F(LocalConnectionTest, AConnectionInstallsItsRequestServicesAndPutsBackThoseBeforeIt) {
  // The fixture's connection goes first, because it has installed services of its own; the fake
  // ones then stand below the new connection's, and the scopes unwind in reverse order.
  m_connection.reset();
  orvi::test::FakeRequestServices before;
  ScopedRequestServices install(before);
  {
    CLocalConnection connection;
    CRequestServices& during = GetRequestServices();
    EXPECT_NE(&during, &before);
    EXPECT_NE(dynamic_cast<CStoreRequestServices*>(&during), nullptr);
    EXPECT_EQ(&during, &connection.GetServerContext().Services()) << "the services of the connection's context";
  }
  EXPECT_EQ(&GetRequestServices(), &before);
}

// Adds nothing to the fixture; it gives the threaded test a suite name of its own.
class LocalConnectionConcurrencyTest : public LocalConnectionTest {};

TEST_F(LocalConnectionConcurrencyTest, AnotherThreadGetsTheWaitingReplyWhileAnImportRuns) {
  ASSERT_EQ(m_connection->BeginImport(), 0);
  Reply during;
  // The join comes before the reply is read, so the two threads never touch it at the same time.
  // The import was begun on the test's thread, which shows that the waiting state belongs to the
  // connection and not to a thread.
  std::thread([&] { during = Send(u"=request~ZPM_PING@"); }).join();
  EXPECT_EQ(during.status, status::kStoreBusy);
  EXPECT_EQ(during.kind, 2);
  EXPECT_EQ(during.text, std::u16string(CLocalConnection::kWaitingText) + u'\0');
  ASSERT_EQ(m_connection->EndImport(), 0);
  Reply after;
  std::thread([&] { after = Send(u"=request~ZPM_PING@"); }).join();
  EXPECT_NE(after.status, status::kStoreBusy);
}

}  // namespace
