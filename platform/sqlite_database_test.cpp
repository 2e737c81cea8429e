/*
 * Exercises the database layer end to end: bound values, refused statements, damaged files,
 * read-only use, failing disks, kill points and locks. The SqliteDatabase fixture makes an empty
 * table t(v) at kPath on a fault-injecting file system and keeps m_db open on it. The kill test
 * sets up its own file system, records one transaction and reopens the database as a kill at each
 * change would leave it. The AdoConnection test runs on a real temporary folder and covers the
 * recordset layer.
 */
#include "platform/sqlite_database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <ctime>
#include <memory>
#include <string>

#include "platform/ado_connection.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/read_only_file_system.h"
#include "tests/support/test_paths.h"

namespace orvi {
namespace {

using test::FaultFileSystem;
using test::FsCall;

const std::string kPath = "/store/history.mdb";

// A database on the installed file system with one table t(v).
void MakeTable(const std::string& path) {
  // db closes at the end of this function, so the connection that made the table holds no lock
  // when a test opens the file.
  CSqliteDatabase db;
  ASSERT_TRUE(db.Open(path, DbOpen::kCreate).ok());
  ASSERT_TRUE(db.Execute("CREATE TABLE t (v)").ok());
}

int64_t CountRows(CSqliteDatabase& db) {
  DbStatus status;
  auto count = db.Prepare("SELECT count(*) FROM t", {}, &status);
  EXPECT_TRUE(status.ok()) << status.Text();
  // -1 can never be a row count, so a failed query fails the caller's comparison. The statement is
  // finalized on return, which ends its read lock; otherwise a later COMMIT on another connection
  // would be busy.
  if (!count || count->Step() != DbStep::kRow) return -1;
  return count->ColumnInteger(0);
}

class SqliteDatabase : public test::WithFaultFileSystem {
 protected:
  void SetUp() override {
    m_fs.PutFolder("/store");
    MakeTable(kPath);
    ASSERT_TRUE(m_db.Open(kPath, DbOpen::kExisting).ok());
  }
  CSqliteDatabase m_db;
};

// Hostile text is data: it comes back unchanged and never reaches the statement's text.
TEST_F(SqliteDatabase, BoundValuesRoundTripAsData) {
  const CString texts[] = {
      CString(u"O'Brien"),
      CString(u"x'; DROP TABLE t; --"),
      CString(u"\x01\t\r\n\x1f<&>\""),
      CString(std::u16string(u"a\0b", 3)),
      CString(u"經史子集"),
      CString(),
  };
  for (const CString& text : texts) {
    // Each pass starts from an empty table, so the query below finds exactly the row just
    // inserted.
    ASSERT_TRUE(m_db.Execute("DELETE FROM t").ok());
    ASSERT_TRUE(m_db.Execute("INSERT INTO t VALUES (?1)", {text}).ok());
    DbStatus status;
    // The text is bound a second time in the WHERE clause, so comparison is tested along with
    // storage. typeof shows that the empty string is stored as text; as NULL it would not match v
    // = ?1 at all.
    auto row = m_db.Prepare("SELECT v, typeof(v) FROM t WHERE v = ?1", {text}, &status);
    ASSERT_TRUE(row) << status.Text();
    ASSERT_EQ(row->Step(), DbStep::kRow) << text.ToUtf8();
    EXPECT_EQ(row->ColumnText(0), text);
    EXPECT_EQ(row->ColumnText(1), CString(u"text"));
    EXPECT_EQ(row->Step(), DbStep::kDone);
  }
  EXPECT_EQ(CountRows(m_db), 1);  // the table is still there
}

TEST_F(SqliteDatabase, IntegersNullsAndDatesKeepTheirTypes) {
  std::tm local{};
  local.tm_year = 124, local.tm_mon = 0, local.tm_mday = 30, local.tm_hour = 23, local.tm_min = 59, local.tm_sec = 59;
  // -1 lets mktime work out daylight saving. mktime reads the fields as local time and Date writes
  // local time, so the expected text does not depend on the machine's time zone.
  local.tm_isdst = -1;
  ASSERT_TRUE(m_db.Execute("INSERT INTO t VALUES (?1), (?2), (?3), (?4)",
                           {CDbValue::Integer(INT64_MIN), CDbValue::Integer(INT64_MAX), CDbValue(),
                            CDbValue::Date(static_cast<int64_t>(std::mktime(&local)))})
                  .ok());
  DbStatus status;
  auto rows = m_db.Prepare("SELECT v, typeof(v) FROM t ORDER BY rowid", {}, &status);
  ASSERT_TRUE(rows) << status.Text();
  ASSERT_EQ(rows->Step(), DbStep::kRow);
  EXPECT_EQ(rows->ColumnInteger(0), INT64_MIN);
  ASSERT_EQ(rows->Step(), DbStep::kRow);
  EXPECT_EQ(rows->ColumnInteger(0), INT64_MAX);
  ASSERT_EQ(rows->Step(), DbStep::kRow);
  EXPECT_TRUE(rows->ColumnIsNull(0));
  EXPECT_EQ(rows->ColumnText(0), CString());
  ASSERT_EQ(rows->Step(), DbStep::kRow);
  EXPECT_EQ(rows->ColumnText(0), CString(u"2024-01-30 23:59:59"));
  EXPECT_EQ(rows->ColumnText(1), CString(u"text"));
  EXPECT_TRUE(rows->ColumnIsNull(5));  // outside the row
  EXPECT_EQ(rows->Step(), DbStep::kDone);
}

TEST_F(SqliteDatabase, RefusesStatementsItCannotRunAsOne) {
  struct Case {
    const char* sql;
    CDbParams params;
    int code;
  };
  const Case cases[] = {
      {"INSERT INTO t VALUES (?1)", {}, SQLITE_RANGE},                // a value missing
      {"INSERT INTO t VALUES (?1)", {u"a", u"b"}, SQLITE_RANGE},      // one too many
      {"INSERT INTO t VALUES (1); DROP TABLE t", {}, SQLITE_MISUSE},  // a second statement
      {"", {}, SQLITE_MISUSE},                                        // none
      {"SELEC v FROM t", {}, SQLITE_ERROR},                           // syntax
      {"SELECT v FROM missing", {}, SQLITE_ERROR},
  };
  for (const Case& c : cases) {
    // The RANGE and MISUSE codes come from Prepare's own checks, the ERROR ones from SQLite's
    // parser and name lookup.
    DbStatus status = m_db.Execute(c.sql, c.params);
    EXPECT_EQ(status.code(), c.code) << c.sql;
    EXPECT_NE(status.Text().find(kPath), std::string::npos) << status.Text();
  }
  // The INSERT in front of DROP TABLE was compiled, but Prepare refused the pair before any Step,
  // so its row is absent too.
  EXPECT_EQ(CountRows(m_db), 0);  // nothing of them ran
}

TEST_F(SqliteDatabase, OpenFailsCleanlyOnMissingAndDamagedFiles) {
  CSqliteDatabase other;
  DbStatus missing = other.Open("/store/none.mdb", DbOpen::kExisting);
  // Extended codes keep the primary code in their low byte: SQLITE_IOERR_READ is 266, and 266 &
  // 0xff is 10, SQLITE_IOERR. The mask makes the check independent of the detail.
  EXPECT_EQ(missing.code() & 0xff, SQLITE_CANTOPEN);
  EXPECT_FALSE(m_fs.Exists("/store/none.mdb"));
  EXPECT_FALSE(other.Open("/store/none.mdb", DbOpen::kReadOnly).ok());
  EXPECT_FALSE(m_fs.Exists("/store/none.mdb"));

  // The content does not start with SQLite's header, which shows only when Open reads the schema;
  // opening the file alone succeeds.
  const std::string junk(8192, 'x');
  m_fs.PutFile("/store/damaged.mdb", junk);
  DbStatus damaged = other.Open("/store/damaged.mdb", DbOpen::kExisting);
  EXPECT_EQ(damaged.code(), SQLITE_NOTADB);
  EXPECT_FALSE(other.IsOpen());
  EXPECT_EQ(m_fs.GetFile("/store/damaged.mdb"), junk);
  EXPECT_EQ(other.Execute("SELECT 1").code(), SQLITE_MISUSE);
}

TEST_F(SqliteDatabase, ReadOnlyOpenWritesNothing) {
  ASSERT_TRUE(m_db.Execute("INSERT INTO t VALUES ('kept')").ok());
  // m_db must let go of the file before the read-only file system takes over, so that the reader
  // starts with no other connection around.
  m_db.Close();
  test::ReadOnlyFileSystem readOnly(m_fs);
  ScopedFileSystem scope(readOnly);
  CSqliteDatabase reader;
  ASSERT_TRUE(reader.Open(kPath, DbOpen::kReadOnly).ok());
  EXPECT_EQ(CountRows(reader), 1);
  EXPECT_EQ(reader.Execute("INSERT INTO t VALUES ('no')").code() & 0xff, SQLITE_READONLY);
  // Even the failed INSERT asked for no writable file: SQLite turned it down before reaching the
  // file system.
  EXPECT_EQ(readOnly.RefusedOpens(), 0);
}

// A failing disk fails the statement with the file layer's cause, and the transaction is rolled
// back from its journal: the database holds what it held before.
TEST_F(SqliteDatabase, FailingDiskFailsTheStatementAndKeepsTheOldRows) {
  ASSERT_TRUE(m_db.Execute("INSERT INTO t VALUES ('old')").ok());
  const struct {
    // The database file is already open when a fault starts, so the kOpen case hits the rollback
    // journal that the INSERT has to create.
    FsCall call;
    int error;
  } faults[] = {{FsCall::kWrite, EIO}, {FsCall::kWrite, ENOSPC}, {FsCall::kSync, EIO}, {FsCall::kOpen, EACCES}};
  for (const auto& fault : faults) {
    m_fs.FailCallsFrom(fault.call, 1, fault.error);
    // 5000 characters do not fit in a 4096-byte page, so the row spreads over several pages.
    DbStatus status = m_db.Execute("INSERT INTO t VALUES (?1)", {CString(std::u16string(5000, u'n'))});
    // The disk must work again before CountRows, since reading may first have to roll back a
    // journal left behind.
    m_fs.Heal();
    EXPECT_FALSE(status.ok());
    EXPECT_NE(status.Text().find("/store/history.mdb"), std::string::npos) << status.Text();
    // " (" is what FailureText puts before the file layer's cause.
    EXPECT_NE(status.Text().find(" ("), std::string::npos) << "no file-layer cause: " << status.Text();
    EXPECT_EQ(CountRows(m_db), 1) << status.Text();
  }
}

// Killed at any change of a committing transaction, the database opens afterwards and
// holds either the old rows or the new ones; once the commit has returned, the new ones.
TEST(SqliteDatabaseKill, EveryKillPointLeavesTheOldOrTheNewContent) {
  for (int variant = 0; variant < 3; ++variant) {
    // The process killed with the system still up (the hot journal rolls back), and the system
    // crashing too (unsynced data lost), with whole and torn writes.
    const bool crash = variant > 0, torn = variant == 2;
    // A fresh file system for each variant keeps kills and crashes from carrying over.
    FaultFileSystem fs;
    ScopedFileSystem scope(fs);
    fs.PutFolder("/store");
    MakeTable(kPath);
    {
      CSqliteDatabase db;
      ASSERT_TRUE(db.Open(kPath, DbOpen::kExisting).ok());
      ASSERT_TRUE(db.Execute("INSERT INTO t VALUES (?1)", {u"old"}).ok());
    }
    // The old row is made durable before recording starts, so a crash can lose only what the
    // recorded transaction wrote.
    fs.SyncEverything();
    fs.StartRecording();
    {
      CSqliteDatabase db;
      ASSERT_TRUE(db.Open(kPath, DbOpen::kExisting).ok());
      ASSERT_TRUE(db.Execute("BEGIN").ok());
      // 40 rows of 200 characters are 8000 bytes of text, against pages of 4096.
      for (int i = 0; i < 40; ++i) {  // more than one page
        ASSERT_TRUE(db.Execute("INSERT INTO t VALUES (?1)", {CString(std::u16string(200, u'n'))}).ok());
      }
      ASSERT_TRUE(db.Execute("UPDATE t SET v = 'changed' WHERE v = 'old'").ok());
      ASSERT_TRUE(db.Execute("COMMIT").ok());
    }
    ASSERT_GT(fs.RecordedChanges(), 3);
    // The bound is inclusive: k = 0 leaves none of the changes, and the last k leaves all of them,
    // as after a finished commit.
    for (int64_t k = 0; k <= fs.RecordedChanges(); ++k) {
      fs.KillAt(k, torn);
      if (crash) fs.Crash();
      // Declared inside the loop, so that its locks and files are gone before the next KillAt
      // changes the content.
      CSqliteDatabase db;
      ASSERT_TRUE(db.Open(kPath, DbOpen::kExisting).ok()) << "kill at " << k;
      int64_t rows = CountRows(db);
      // The old state has 1 row and the new one 1 + 40 = 41; a number in between would be half a
      // transaction.
      EXPECT_TRUE(rows == 1 || rows == 41) << "kill at " << k << " variant " << variant << ": " << rows;
      if (k == fs.RecordedChanges()) {
        EXPECT_EQ(rows, 41) << "a committed transaction was lost";
      }
      DbStatus status;
      // A right row count can hide damaged pages. integrity_check answers with the single row "ok"
      // when it finds nothing wrong.
      auto check = db.Prepare("PRAGMA integrity_check", {}, &status);
      ASSERT_TRUE(check && check->Step() == DbStep::kRow);
      EXPECT_EQ(check->ColumnText(0), CString(u"ok")) << "kill at " << k;
    }
  }
}

// One connection writing keeps another from reading only while it holds the exclusive lock.
TEST_F(SqliteDatabase, LockedDatabaseFailsTheStatementCleanly) {
  CSqliteDatabase other;
  ASSERT_TRUE(other.Open(kPath, DbOpen::kExisting).ok());
  // Without a timeout SQLITE_BUSY comes at once. Waiting would be useless here, as the lock's
  // holder runs on this same thread.
  other.SetBusyTimeout(0);
  ASSERT_TRUE(m_db.Execute("BEGIN IMMEDIATE").ok());
  ASSERT_TRUE(m_db.Execute("INSERT INTO t VALUES (1)").ok());
  EXPECT_EQ(CountRows(other), 0);  // a reserved lock lets readers in
  EXPECT_EQ(other.Execute("INSERT INTO t VALUES (2)").code() & 0xff, SQLITE_BUSY);
  // The commit needs the exclusive lock, and gets it because the other connection's statements are
  // finalized and hold no shared lock.
  ASSERT_TRUE(m_db.Execute("COMMIT").ok());
  ASSERT_TRUE(m_db.Execute("BEGIN EXCLUSIVE").ok());
  DbStatus status;
  auto rows = other.Prepare("SELECT count(*) FROM t", {}, &status);
  // Prepare succeeds because the schema was read at Open; the lock is first met in Step.
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->Step(), DbStep::kError);
  EXPECT_EQ(rows->status().code() & 0xff, SQLITE_BUSY);
  ASSERT_TRUE(m_db.Execute("COMMIT").ok());
  EXPECT_EQ(CountRows(other), 1);
  EXPECT_EQ(other.Execute("INSERT INTO t VALUES (2)").code(), 0);
}

TEST(AdoConnection, RecordsetsReadRowsByColumnNameAndReportFailures) {
  // Declared first, so it is destroyed last, after the connection and recordsets using its file.
  test::TempFolder folder;  // the real file system
  const CString path = CString::FromUtf8(folder.Join("log.mdb"));
  CAdoConnection connection;
  EXPECT_FALSE(connection.Open(path));
  EXPECT_EQ(connection.LastStatus().code() & 0xff, SQLITE_CANTOPEN);
  ASSERT_TRUE(connection.Open(path, DbOpen::kCreate));
  ASSERT_TRUE(connection.Execute("CREATE TABLE tblHistory (name TEXT, n INTEGER)"));
  ASSERT_TRUE(connection.Execute("INSERT INTO tblHistory VALUES (?1, ?2), (?3, ?4)",
                                 {u"a'b", CDbValue::Integer(7), u"c", CDbValue::Integer(8)}));
  auto rows = connection.OpenRecordset("SELECT name, n FROM tblHistory ORDER BY n");
  ASSERT_TRUE(rows);
  ASSERT_FALSE(rows->IsEOF());
  // Column names match without regard to ASCII case, and an unknown name reads as empty text.
  EXPECT_EQ(rows->GetText("NAME"), CString(u"a'b"));
  EXPECT_EQ(rows->GetInteger("n"), 7);
  EXPECT_EQ(rows->GetText("missing"), CString());
  EXPECT_TRUE(rows->MoveNext());
  EXPECT_EQ(rows->GetText("name"), CString(u"c"));
  EXPECT_FALSE(rows->MoveNext());
  EXPECT_TRUE(rows->IsEOF());
  // Past the end no row is current, so the value falls back to 0.
  EXPECT_EQ(rows->GetInteger("n"), 0);

  auto none = connection.OpenRecordset("SELECT name FROM tblHistory WHERE name = ?1", {u"x"});
  ASSERT_TRUE(none);
  // A query without rows gives a recordset that is at its end at once; a failed query gives none,
  // as the next check shows.
  EXPECT_TRUE(none->IsEOF());
  EXPECT_FALSE(connection.OpenRecordset("SELECT name FROM nowhere"));
  EXPECT_NE(connection.LastStatus().Text().find("nowhere"), std::string::npos);
  EXPECT_FALSE(connection.Execute("INSERT INTO tblHistory VALUES (?1)", {u"a", u"b"}));
}

}  // namespace
}  // namespace orvi
