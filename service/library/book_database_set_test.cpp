/*
 * Exercises CBookDatabaseSet on the fixture's file system m_fs, which counts calls and can be told
 * to fail them. Each test first makes closed databases on m_fs, then works through m_set, and
 * judges the result in up to three ways: table and database pointers, the change in a call count,
 * and rows read back by a second, separate set. Counts are compared with a value taken after the
 * setup, because making the databases calls the file system too.
 */
#include "service/library/book_database_set.h"

#include <gtest/gtest.h>

#include <string>

#include "storage/tables/table_fixture_for_tests.h"

namespace {

using orvi::test::FsCall;
using orvi::test::TableSchema;
using orvi::test::Text;

constexpr const char16_t* kBase = u"/lib";

class BookDatabaseSetTest : public orvi::test::WithTableLog {
 protected:
  // A closed database at the path of folderName holding "metadata" and "content", with
  // headerName in its header.
  void MakeDatabase(const CString& folderName, const CString& headerName) {
    m_fs.PutFolder("/lib/storage/" + folderName.ToUtf8());
    const CString path = BookDatabasePath(kBase, folderName);
    // Built with CStoreDatabase directly, so that headerName can differ from folderName and m_set
    // holds nothing when the test starts. A failed ASSERT leaves only this helper; the test body
    // still goes on.
    CStoreDatabase database(CBookDatabaseSet::kStoreKind, CBookDatabaseSet::kPageCacheBytes);
    ASSERT_EQ(CStoreDatabase::Create(CBookDatabaseSet::kStoreKind, path, headerName), 1) << Logged();
    ASSERT_EQ(database.Open(path, OPEN_READWRITE), 1) << Logged();
    ASSERT_EQ(database.CreateTable(u"metadata", TableSchema({{u"DOI", u"WSTRING"}})), 1) << Logged();
    ASSERT_EQ(database.CreateTable(u"content", TableSchema({{u"DOI", u"WSTRING"}})), 1) << Logged();
    ASSERT_EQ(database.Close(), 1);
  }
  void MakeBookDatabase(int number) { MakeDatabase(BookDatabaseName(number), BookDatabaseName(number)); }

  // Counts opens of any file since the fixture began, so only differences between two calls mean
  // something.
  int64_t Opens() const { return m_fs.CallCount(FsCall::kOpen); }

  // The number of "metadata" rows of the closed database, read by a set of its own.
  int MetadataRows(int number) {
    CBookDatabaseSet set;
    CStoreTable* table = set.GetMetadataTable(number, kBase);
    // -1 keeps a database or table that could not be had apart from one with 0 rows. The local set
    // closes the database again on return.
    return table ? table->GetRecordCount() : -1;
  }

  CBookDatabaseSet m_set;
};

TEST_F(BookDatabaseSetTest, NamesAndPaths) {
  EXPECT_EQ(BookDatabaseName(12), CString(u"dbBook12"));
  // A base folder with a trailing slash and one without give the same path, with a single
  // separator.
  EXPECT_EQ(BookDatabasePath(u"/lib/", u"dbBook2"), CString(u"/lib/storage/dbBook2/dbBook2.storage"));
  EXPECT_EQ(BookDatabasePath(u"/lib", u"dbBook2"), CString(u"/lib/storage/dbBook2/dbBook2.storage"));
}

TEST_F(BookDatabaseSetTest, EachDatabaseIsOpenedOnceForAllItsTables) {
  MakeBookDatabase(1);
  MakeBookDatabase(2);
  const int64_t before = Opens();
  CStoreTable* metadata = m_set.GetMetadataTable(1, kBase);
  ASSERT_NE(metadata, nullptr) << Logged();
  // Measured instead of taken to be 1, so the test does not depend on how many file opens one
  // database needs.
  const int64_t opensOfOne = Opens() - before;
  ASSERT_GT(opensOfOne, 0);

  EXPECT_NE(m_set.GetContentTable(1, kBase), nullptr);
  EXPECT_EQ(m_set.GetTable(u"dbBook1", u"METADATA", kBase), metadata);  // table names ignore case
  EXPECT_EQ(m_set.GetTableOfDatabase(1, u"missing", kBase), nullptr);
  // The base folder matters only while the database is not open: the second call names another
  // folder and still gets the database opened under this name.
  EXPECT_EQ(m_set.OpenDatabase(u"dbBook1", kBase), m_set.OpenDatabase(u"dbBook1", u"/elsewhere"));
  EXPECT_EQ(Opens() - before, opensOfOne);
  EXPECT_EQ(m_set.GetOpenCount(), 1);

  EXPECT_NE(m_set.GetContentTable(2, kBase), nullptr);
  EXPECT_EQ(m_set.GetOpenCount(), 2);
  // The name matches no open entry, so the set looks for a storage file of "dbbook2", which was
  // never made.
  EXPECT_EQ(m_set.OpenDatabase(u"dbbook2", kBase), nullptr);  // database names are exact
  // Open databases are found by their numbers: each number gives its own database's tables,
  // also after one of them was closed and opened again.
  for (const int number : {1, 2, 1}) {
    CStoreDatabase* database = m_set.OpenDatabase(BookDatabaseName(number), kBase);
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(m_set.GetContentTable(number, kBase), database->FindTable(u"content")) << number;
    EXPECT_EQ(m_set.GetMetadataTable(number, kBase), database->FindTable(u"metadata")) << number;
  }
  EXPECT_TRUE(m_set.CloseDatabase(u"dbBook1"));
  // Database 1 now stands behind database 2 in opening order, so a lookup that took the number for
  // a position, or kept a pointer from before the close, would give the wrong table below.
  ASSERT_NE(m_set.OpenDatabase(u"dbBook1", kBase), nullptr);
  EXPECT_EQ(m_set.GetContentTable(1, kBase), m_set.OpenDatabase(u"dbBook1", kBase)->FindTable(u"content"));
  EXPECT_NE(m_set.GetContentTable(1, kBase), m_set.GetContentTable(2, kBase));
}

TEST_F(BookDatabaseSetTest, AMissingDatabaseGivesNullAndIsTriedAgain) {
  EXPECT_EQ(m_set.GetMetadataTable(3, kBase), nullptr);
  EXPECT_EQ(m_set.GetContentTable(3, kBase), nullptr);
  // A failed open must leave no entry behind; one kept here would hide the database made on the
  // next line.
  EXPECT_EQ(m_set.GetOpenCount(), 0);
  MakeBookDatabase(3);
  EXPECT_NE(m_set.GetMetadataTable(3, kBase), nullptr) << Logged();
  EXPECT_EQ(m_set.GetOpenCount(), 1);
}

TEST_F(BookDatabaseSetTest, NamesThatWouldLeaveTheStorageFolderAreRefusedWithoutTouchingFiles) {
  MakeBookDatabase(1);
  // Makes the folder for ".." present, so that a null for that name cannot be put down to a
  // missing folder.
  m_fs.PutFolder("/lib/storage/..");
  const int64_t before = m_fs.CallCount(FsCall::kAny);
  struct Case {
    const char16_t* name;
    const char16_t* base;
  };
  // The first case pairs a good name with an empty base folder; the others pair a good base folder
  // with a name that must be refused.
  for (const Case& c : {Case{u"dbBook1", u""}, Case{u"", kBase}, Case{u".", kBase}, Case{u"..", kBase},
                        Case{u"../storage/dbBook1", kBase}, Case{u"a\\b", kBase}, Case{u"db<1>", kBase}}) {
    EXPECT_EQ(m_set.OpenDatabase(c.name, c.base), nullptr) << CString(c.name) << " in " << CString(c.base);
  }
  // Null alone would also come from a file that is not there. The unchanged count shows that the
  // names are refused before any file call.
  EXPECT_EQ(m_fs.CallCount(FsCall::kAny), before);
  EXPECT_EQ(m_set.GetOpenCount(), 0);
}

TEST_F(BookDatabaseSetTest, AHeaderNameThatDiffersIsLoggedOnceAndTheFileOpenedOnce) {
  MakeDatabase(u"dbBook4", u"古籍书库");
  const int64_t before = Opens();
  CStoreDatabase* database = m_set.OpenDatabase(u"dbBook4", kBase);
  ASSERT_NE(database, nullptr) << Logged();
  EXPECT_EQ(database->GetName(), CString(u"古籍书库"));
  const int64_t opensOfOne = Opens() - before;
  EXPECT_EQ(m_set.GetContentTable(4, kBase), database->FindTable(u"content"));
  EXPECT_EQ(m_set.OpenDatabase(u"dbBook4", kBase), database);
  EXPECT_EQ(Opens() - before, opensOfOne);
  // Asking by the header name looks for a folder of that name, and the only folder made is
  // dbBook4.
  EXPECT_EQ(m_set.OpenDatabase(u"古籍书库", kBase), nullptr);  // it is known by the name it was opened by

  const std::string log = Logged();
  const std::string entry = CString(u"数据库名字与打开的名字不同").ToUtf8();
  // The search after the first match must find nothing, although the database was asked for
  // several times above. The header name must then appear at or after the start of that entry.
  const size_t first = log.find(entry);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(entry, first + 1), std::string::npos) << log;
  EXPECT_NE(log.find(CString(u"古籍书库").ToUtf8(), first), std::string::npos) << log;
}

TEST_F(BookDatabaseSetTest, FlushAndCloseOfADatabaseThatIsNotOpenDoNothing) {
  MakeBookDatabase(1);
  // The files of database 1 exist, so a call that opened them just to flush or close would raise
  // this count.
  const int64_t before = m_fs.CallCount(FsCall::kAny);
  EXPECT_TRUE(m_set.Flush(1));
  EXPECT_TRUE(m_set.CloseDatabase(u"dbBook1"));
  EXPECT_TRUE(m_set.CloseAll());
  EXPECT_EQ(m_fs.CallCount(FsCall::kAny), before);
}

TEST_F(BookDatabaseSetTest, FlushWritesTheRowsAndCloseForgetsTheDatabase) {
  MakeBookDatabase(1);
  MakeBookDatabase(2);
  const int handles = m_fs.OpenHandleCount();  // the log's
  ASSERT_NE(m_set.GetContentTable(2, kBase), nullptr);
  CStoreTable* metadata = m_set.GetMetadataTable(1, kBase);
  ASSERT_NE(metadata, nullptr);
  ASSERT_GE(AddRow(metadata, {Text(u"論語")}), 0);
  EXPECT_TRUE(m_set.Flush(1));
  EXPECT_TRUE(m_set.Flush(2));  // nothing changed there
  // Database 1 is still open in m_set while the second set reads its file, so the row is counted
  // only because Flush has already written it.
  EXPECT_EQ(MetadataRows(1), 1);

  // Flush leaves the table pointer usable. CloseDatabase below ends its life, so metadata must not
  // be used after that.
  ASSERT_GE(AddRow(metadata, {Text(u"孟子")}), 0);
  EXPECT_TRUE(m_set.CloseDatabase(u"dbBook1"));  // flushes first
  EXPECT_EQ(m_set.GetOpenCount(), 1);
  EXPECT_EQ(MetadataRows(1), 2);
  EXPECT_TRUE(m_set.CloseAll());
  EXPECT_EQ(m_set.GetOpenCount(), 0);
  // Back at the starting count: neither m_set nor the sets inside MetadataRows have left a file
  // open.
  EXPECT_EQ(m_fs.OpenHandleCount(), handles);
}

TEST_F(BookDatabaseSetTest, AFailedWriteIsReportedAndCloseStillForgetsTheDatabase) {
  MakeBookDatabase(1);
  MakeBookDatabase(2);
  CStoreTable* metadata = m_set.GetMetadataTable(1, kBase);
  ASSERT_NE(metadata, nullptr);
  ASSERT_NE(m_set.GetMetadataTable(2, kBase), nullptr);
  ASSERT_GE(AddRow(metadata, {Text(u"論語")}), 0);
  // Set only once both databases are open and the row is added, so that the fault meets the flush
  // and not the preparation. Writes fail from the first one on until ClearFaults.
  m_fs.FailCallsFrom(FsCall::kWrite, 1);
  EXPECT_FALSE(m_set.Flush(1));
  EXPECT_FALSE(m_set.CloseAll());
  EXPECT_EQ(m_set.GetOpenCount(), 0);
  m_fs.ClearFaults();
  // 0 and not -1: the file still opens with its tables, at its last commit, and the row whose
  // flush failed is not in it.
  EXPECT_EQ(MetadataRows(1), 0);
}

}  // namespace
