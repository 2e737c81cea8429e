/*
 * Drives CLocalLibrary through its life: opening a store, creating, recreating and dropping
 * databases, and answering for lists, counts, id limits and package paths. The typical path is to
 * open the store, change something through the library or directly in its files, reopen or reread,
 * and compare the list in memory with what is on disk. Apart from a real temporary folder for the
 * link test, the files live in the in-memory file system m_fs. The store lock is held around the
 * library's calls, and the process-wide cache and scheme registry are released after use so that
 * no test sees another's state.
 */
#include "service/library/local_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/scoped_lock.h"
#include "service/library/book_table_schemas.h"
#include "service/library/database_list.h"
#include "service/library/fake_book_store.h"
#include "service/library/library_files_for_tests.h"
#include "service/library/log_database_folder.h"
#include "service/library/query_result_cache.h"
#include "storage/tables/classify_scheme_fixture_for_tests.h"
#include "storage/tables/classify_scheme_registry.h"
#include "storage/tables/table_fixture_for_tests.h"

namespace {

using orvi::test::FsCall;
using orvi::test::Text;

// Tests overwrite this file to change what a reread lists without touching the databases
// themselves.
constexpr const char* kListPath = "/lib/storage/dbinfo.xml";

// Every test starts with a storage folder but neither a database nor a list file, so its first
// OpenStore has to ask and create database 1.
class LocalLibraryTest : public orvi::test::WithTableLog {
 protected:
  void SetUp() override {
    WithTableLog::SetUp();
    // Opening does not make this folder: without it even a confirmed creation fails, as
    // WithoutTheStorageFolderNothingIsCreated shows.
    m_fs.PutFolder("/lib/storage");
    // Tables classify by the "PMWT" scheme, which the store loads from its base folder.
    m_fs.PutFile("/lib/c_pmwt.xml", orvi::test::PmwtFixtureBytes());
    CScopedLock hold(&CBookStore::GetLock());
    // The handler reads m_answer when it is called, not now, so a test can change the answer
    // between two opens.
    m_library.SetConfirmation([this](const CString& question) {
      m_questions.push_back(question);
      return m_answer;
    });
  }
  void TearDown() override {
    {
      // The lock covers the closing only. The databases close first, while the scheme registry and
      // the file system are still there; the singletons released afterwards would otherwise carry
      // their contents into the next test.
      CScopedLock hold(&CBookStore::GetLock());
      m_library.CloseDatabases();
    }
    CQueryResultCache::ReleaseInstance();
    CClassifySchemeRegistry::ReleaseInstance();
    WithTableLog::TearDown();
  }

  // The fields after the base folder stay empty. With ask false the library may not put its
  // question, so a store without database 1 is simply not opened.
  int OpenStore(bool ask = true, const CString& base = u"/lib") REQUIRES(CBookStore::GetLock()) {
    return m_library.Open({base, {}, {}, {}, {}}, ask);
  }
  // The placeholder keeps a missing list file distinguishable from an empty one when two states
  // are compared.
  std::string ListFile() const { return m_fs.GetFile(kListPath).value_or("(none)"); }

  // Adds rows to the numbered database while the library has it closed: books carrying the DOIs,
  // then chapters, of which the first deleted chapters are deleted again.
  void AddRows(int number, const std::vector<const char16_t*>& books, int chapters, int deletedChapters)
      REQUIRES(CBookStore::GetLock()) {
    // The rows are written through a second CStoreDatabase on the same file, so the library has to
    // let go of it first. It stays closed afterwards: a test sees the new rows in the list only
    // after OpenDatabases.
    m_library.CloseDatabases();
    CStoreDatabase database(CBookDatabaseSet::kStoreKind, CBookDatabaseSet::kPageCacheBytes);
    // A failed ASSERT leaves only this helper, not the test that called it; the test runs on with
    // the failure recorded.
    ASSERT_EQ(database.Open(BookDatabasePath(u"/lib", BookDatabaseName(number)), OPEN_READWRITE), 1) << Logged();
    CStoreTable* metadata = database.FindTable(kMetadataTableName);
    CStoreTable* content = database.FindTable(kContentTableName);
    for (const char16_t* doi : books) AddFullRow(metadata, doi);
    // All chapters carry the same DOI, which the table accepts.
    for (int i = 0; i < chapters; ++i) AddFullRow(content, u"10.1/C/1");
    // Deletes rows 0 to deletedChapters - 1, which are the new chapters only if the table was
    // empty before. With 3 chapters and 1 deletion the table keeps 3 rows, 2 of them live.
    for (int i = 0; i < deletedChapters; ++i) ASSERT_EQ(content->DeleteRecord(i), 1);
    ASSERT_EQ(database.Close(), 1);
  }

  // A row with every field set: the texts of the table, then its one DWORD column.
  void AddFullRow(CStoreTable* table, const char16_t* doi) {
    // The table's name alone decides between the two column sets, so this helper serves just these
    // two tables.
    const bool isBook = table->GetName() == kMetadataTableName;
    const std::vector<const char16_t*> texts =
        isBook ? std::vector<const char16_t*>{u"PXZD", u"data", u"index", u"title"}
               : std::vector<const char16_t*>{u"mime", u"position", u"title", u"chapter", u"index", u"index_np"};
    std::unique_ptr<CStoreRecord> record = table->NewRecord();
    ASSERT_EQ(record->SetField(u"DOI", Text(doi)), 1);
    ASSERT_EQ(record->SetField(u"classify_PMWT", Text(u"經部/易類")), 1);
    for (const char16_t* name : texts) ASSERT_EQ(record->SetField(name, Text(u"文")), 1) << CString(name);
    // Zero makes each chapter point at book row 0, whether or not the database has such a book;
    // the counts under test do not depend on it.
    ASSERT_EQ(record->SetField(isBook ? u"SortData" : u"metadataID", CVariant::UI4(0)), 1);
    // AddRecord answers the new row's number, and the first row is 0, so only a negative value is
    // a refusal.
    ASSERT_GE(table->AddRecord(*record, table->GetAutoIndex()), 0) << Logged();
  }

  CLocalLibrary m_library;
  bool m_answer = true;
  // Collects every question asked; a test clears it before an open whose questions it wants to
  // count alone.
  std::vector<CString> m_questions;
};

TEST_F(LocalLibraryTest, ANewStoreGetsDatabaseOneAndItsListFile) {
  CScopedLock hold(&CBookStore::GetLock());
  EXPECT_EQ(OpenStore(), 1) << Logged();
  EXPECT_EQ(m_questions, std::vector<CString>{CLocalLibrary::kCreateQuestion});
  EXPECT_EQ(ListFile(), orvi::test::LibraryGolden("dbinfo_new_store.xml"));
  EXPECT_EQ(m_library.GetDatabaseList(), (std::vector<CDatabaseInfo>{{1, u"dbBook1", u"基本庫", 0, 0}}));
  EXPECT_TRUE(m_fs.Exists("/lib/storage/dbBook1/package"));
  EXPECT_TRUE(m_fs.Exists("/lib/log"));
  EXPECT_EQ(GetLogDatabaseFolder(), CString(u"/lib/log/"));

  // Closed so that the file can be opened a second time, read directly, and checked without the
  // library's help.
  m_library.CloseDatabases();
  CStoreDatabase database(CBookDatabaseSet::kStoreKind, CBookDatabaseSet::kPageCacheBytes);
  ASSERT_EQ(database.Open(u"/lib/storage/dbBook1/dbBook1.storage", OPEN_READ), 1) << Logged();
  EXPECT_EQ(database.GetName(), CString(u"dbBook1"));
  ASSERT_EQ(database.GetTableCount(), 2);
  EXPECT_EQ(database.GetTable(0)->GetName(), CString(kMetadataTableName));
  EXPECT_EQ(database.GetTable(1)->GetName(), CString(kContentTableName));
  database.Close();

  // The database now exists, so a second open must succeed without asking again.
  m_questions.clear();
  EXPECT_EQ(OpenStore(), 1);
  EXPECT_TRUE(m_questions.empty());
}

// A kill while a database's files are deleted (a compaction empties the store so) may leave its
// tables' files without the database file: database 1 is made again over them, its temporaries
// removed with them, and takes books.
TEST_F(LocalLibraryTest, DatabaseOneIsMadeAgainOverTheFilesItsDeletionLeftBeside) {
  CScopedLock hold(&CBookStore::GetLock());
  ASSERT_EQ(OpenStore(), 1) << Logged();
  m_library.CloseDatabases();
  // Removes the database file alone; the files of its tables stay beside it, the state an
  // interrupted deletion leaves.
  ASSERT_TRUE(m_fs.Delete("/lib/storage/dbBook1/dbBook1.storage"));
  m_fs.PutFile("/lib/storage/dbBook1/.dbBook1.storage.abcdefghij.tmp", std::string(4096, 'x'));
  m_fs.PutFile("/lib/storage/dbBook1/notes.txt", "kept");
  ASSERT_EQ(OpenStore(), 1) << Logged();
  EXPECT_FALSE(m_fs.Exists("/lib/storage/dbBook1/.dbBook1.storage.abcdefghij.tmp"));
  EXPECT_EQ(m_fs.GetFile("/lib/storage/dbBook1/notes.txt"), "kept");
  // The id is built from the database number and the row, and the first row of database 1 may well
  // be 0. Any refusal is negative.
  EXPECT_GE(m_library.AddBook(1, u"10.1/A", u"A", u"", u"<title>甲</title>", {}, u"甲", u"甲"), 0) << Logged();
}

// Killed saves and creates leave their temporaries; the next open removes them and no other file.
TEST_F(LocalLibraryTest, TheOpenRemovesTheTemporariesOfKilledWritesOnly) {
  CScopedLock hold(&CBookStore::GetLock());
  ASSERT_EQ(OpenStore(), 1) << Logged();
  m_library.CloseDatabases();
  const std::vector<std::string> left = {"/lib/.c_pmwt.xml.abcdefghij.tmp", "/lib/storage/.dbinfo.xml.0123456789.tmp",
                                         "/lib/storage/dbBook1/.dbBook1.storage.k2m4p6r8t0.tmp"};
  // Each of these misses the pattern in one respect: no ten-character part, no leading dot,
  // capitals instead of lower-case letters and digits, and, for the last, a folder that the open
  // does not sweep. Loosening the match would delete one of them.
  const std::vector<std::string> kept = {"/lib/.c_pmwt.xml.tmp", "/lib/storage/dbBook1/dbBook1.abcdefghij.tmp",
                                         "/lib/storage/.dbinfo.xml.ABCDEFGHIJ.tmp", "/lib/home/.u.abcdefghij.tmp"};
  for (const std::string& path : left) m_fs.PutFile(path, std::string(128 * 1024, '\0'));
  for (const std::string& path : kept) m_fs.PutFile(path, "kept");
  ASSERT_EQ(OpenStore(), 1) << Logged();
  for (const std::string& path : left) EXPECT_FALSE(m_fs.Exists(path)) << path;
  for (const std::string& path : kept) EXPECT_EQ(m_fs.GetFile(path), "kept") << path;
}

// Number 3 is created while 2 does not exist: database numbers need not be consecutive.
TEST_F(LocalLibraryTest, AFurtherDatabaseIsListedInMemoryOnly) {
  CScopedLock hold(&CBookStore::GetLock());
  ASSERT_EQ(OpenStore(), 1);
  const std::string listFile = ListFile();
  // A cached result may be out of date once the set of databases changes, so creation has to drop
  // it; the lookup below must miss.
  CQueryResultCache::GetInstance()->Add(u"key", CIntArray(), 1);
  EXPECT_EQ(m_library.CreateDatabase(3, {}), 1) << Logged();
  CIntArray cached;
  EXPECT_EQ(CQueryResultCache::GetInstance()->Lookup(u"key", cached), 0);  // the list changed
  EXPECT_EQ(m_library.GetDatabaseList(),
            (std::vector<CDatabaseInfo>{{1, u"dbBook1", u"基本庫", 0, 0}, {3, u"dbBook3", u"", 0, 0}}));
  EXPECT_EQ(ListFile(), listFile);
  EXPECT_EQ(m_library.GetMaxDatabaseId(), 3);
  EXPECT_EQ(
      m_library.DatabaseListXml(),
      CString(u"<database><item id=\"1\" name=\"dbBook1\" des=\"基本庫\" book_number=\"0\" chapter_number=\"0\" />"
              u"<item id=\"3\" name=\"dbBook3\" des=\"\" book_number=\"0\" chapter_number=\"0\" /></database>"));

  EXPECT_EQ(m_library.OpenDatabases(), 1);  // a reread drops it until the list file is rewritten
  EXPECT_EQ(m_library.GetMaxDatabaseId(), 1);
}

TEST_F(LocalLibraryTest, TheListKeepsFileOrderWithLiveCountsAndTheChapterIdLimit) {
  CScopedLock hold(&CBookStore::GetLock());
  ASSERT_EQ(OpenStore(), 1);
  ASSERT_EQ(m_library.CreateDatabase(2, {}), 1);
  AddRows(1, {}, 1, 0);
  AddRows(2, {u"10.1/A", u"10.1/B"}, 3, 1);
  // Database 2 is put first and no counts are given, so the order must come from the file and the
  // numbers from the tables.
  m_fs.PutFile(kListPath, orvi::test::Utf16TextFile(u"<database><item id=\"2\" name=\"dbBook2\" des=\"二\" />"
                                                    u"<item id=\"1\" name=\"dbBook1\" des=\"一\" /></database>"));

  EXPECT_EQ(m_library.OpenDatabases(), 1);
  EXPECT_EQ(m_library.GetDatabaseList(),
            (std::vector<CDatabaseInfo>{{2, u"dbBook2", u"二", 2, 2}, {1, u"dbBook1", u"一", 0, 1}}));
  // Live chapters only: 2 of the 3 rows in database 2, plus 1 in database 1.
  EXPECT_EQ(m_library.GetTotalChapterCount(), 3);
  // Each database spans 40000000 ids, so the limit is 1 * 40000000 for the database before, plus
  // the 3 rows of database 2. A deleted row keeps its number, hence 3 and not 2.
  EXPECT_EQ(m_library.GetChapterIdLimit(), 40000003);  // deleted rows count
}

TEST_F(LocalLibraryTest, OpenAsksOnlyWhenAllowedAndNoCreatesNothing) {
  CScopedLock hold(&CBookStore::GetLock());
  struct Case {
    bool ask;
    bool answer;
    size_t questions;
  };
  // In the first case the answer would be yes but must not be sought; in the second the question
  // is put once and declined. Both end with the same fault and an untouched folder.
  for (const Case c : {Case{false, true, 0}, Case{true, false, 1}}) {
    SCOPED_TRACE(testing::Message() << "ask " << c.ask << " answer " << c.answer);
    m_questions.clear();
    m_answer = c.answer;
    EXPECT_EQ(OpenStore(c.ask), 0);
    EXPECT_EQ(m_questions.size(), c.questions);
    EXPECT_EQ(m_library.GetOpenFault().kind, StoreFault::kNoDatabase);
    EXPECT_EQ(m_library.GetOpenFault().path, u"/lib/storage/dbBook1/dbBook1.storage");
    EXPECT_FALSE(m_fs.Exists("/lib/storage/dbBook1"));
    EXPECT_FALSE(m_fs.Exists("/lib/log"));
    EXPECT_FALSE(m_fs.Exists(kListPath));
  }
  // With no handler set there is nobody to say yes, so even an open that may ask creates nothing.
  CLocalLibrary withoutConfirmation;
  EXPECT_EQ(withoutConfirmation.Open({u"/lib", {}, {}, {}, {}}, true), 0);
  EXPECT_FALSE(m_fs.Exists("/lib/storage/dbBook1"));
}

TEST_F(LocalLibraryTest, ADamagedFileIsRefusedNamedAndLeftAsItWas) {
  CScopedLock hold(&CBookStore::GetLock());
  ASSERT_EQ(OpenStore(), 1);
  ASSERT_EQ(m_library.CreateDatabase(2, {}), 1);
  // CreateDatabase does not save the list, so it is written here by hand; otherwise database 2
  // would not be opened and damage to it would go unnoticed.
  const std::string twoListed = orvi::test::Utf16TextFile(
      u"<database><item id=\"1\" name=\"dbBook1\" des=\"\" /><item id=\"2\" name=\"dbBook2\" des=\"\" /></database>");
  const std::string damaged = "\x13\x99 not what it was";
  for (const char* file : {kListPath, "/lib/mapping.xml", "/lib/storage/dbBook1/dbBook1.storage",
                           "/lib/storage/dbBook2/dbBook2.storage"}) {
    SCOPED_TRACE(file);
    m_library.CloseDatabases();
    m_fs.PutFile(kListPath, twoListed);
    // Read after the list is rewritten, so for the list file it holds the two-entry version. It is
    // empty for mapping.xml, which does not exist yet; that file is deleted again after its round,
    // or it would spoil the following ones.
    const std::optional<std::string> before = m_fs.GetFile(file);
    m_fs.PutFile(file, damaged);
    m_questions.clear();

    EXPECT_EQ(OpenStore(), 0);
    // Damage must not be taken for a missing database: offering to create one here could replace
    // the user's data.
    EXPECT_TRUE(m_questions.empty());
    EXPECT_EQ(m_library.GetOpenFault().kind, StoreFault::kDamaged);
    EXPECT_EQ(m_library.GetOpenFault().path, CString::FromUtf8(file));
    EXPECT_TRUE(m_library.GetDatabaseList().empty());
    EXPECT_EQ(m_fs.GetFile(file), damaged);
    EXPECT_FALSE(m_fs.Exists("/lib/storage/dbBook1.damaged"));
    if (before) {
      m_fs.PutFile(file, *before);
    } else {
      m_fs.Delete(file);
    }
  }
  m_library.CloseDatabases();
  EXPECT_EQ(OpenStore(), 1);
  // A successful open also clears the fault left by the earlier refusals.
  EXPECT_EQ(m_library.GetOpenFault().kind, StoreFault::kNone);
  EXPECT_EQ(m_library.GetDatabaseList().size(), 2u);
}

TEST_F(LocalLibraryTest, ADamagedListStillOpensDatabaseOne) {
  CScopedLock hold(&CBookStore::GetLock());
  ASSERT_EQ(OpenStore(), 1);
  // The text breaks off inside an element. Open refuses a damaged list, whereas OpenDatabases
  // carries on with an empty one, so the highest id and the chapter limit both fall to 0.
  m_fs.PutFile(kListPath, orvi::test::Utf16TextFile(u"<database><item id=\"1\""));
  EXPECT_EQ(m_library.OpenDatabases(), 1);
  EXPECT_TRUE(m_library.GetDatabaseList().empty());
  EXPECT_EQ(m_library.GetMaxDatabaseId(), 0);
  EXPECT_EQ(m_library.GetChapterIdLimit(), 0);
}

TEST_F(LocalLibraryTest, WithoutTheStorageFolderNothingIsCreated) {
  CScopedLock hold(&CBookStore::GetLock());
  m_fs.PutFolder("/other");
  EXPECT_EQ(OpenStore(true, u"/other"), 0);
  // The user is asked and agrees, and only then does the creation fail; the fault is therefore
  // kNotMade and not kNoDatabase.
  EXPECT_EQ(m_questions.size(), 1u);
  EXPECT_EQ(m_library.GetOpenFault().kind, StoreFault::kNotMade);
  EXPECT_EQ(m_library.CreateDatabase(2, {}), 0);
  EXPECT_TRUE(m_library.GetDatabaseList().empty());
  EXPECT_FALSE(m_fs.Exists("/other/storage"));
}

TEST_F(LocalLibraryTest, CreationRefusesBadNumbersAndNeverReplacesADatabase) {
  CScopedLock hold(&CBookStore::GetLock());
  ASSERT_EQ(OpenStore(), 1);
  // Valid numbers run from 1 to kMaxDatabaseNumber, which is 49; the last value tried is 50.
  for (const int number : {0, -1, kMaxDatabaseNumber + 1}) {
    EXPECT_EQ(m_library.CreateDatabase(number, {}), 0) << number;
  }
  EXPECT_FALSE(m_fs.Exists("/lib/storage/dbBook0"));
  EXPECT_FALSE(m_fs.Exists("/lib/storage/dbBook50"));

  // The book marks the database: had the refused creation replaced it, book_number would be 0
  // after the reread.
  AddRows(1, {u"10.1/A"}, 0, 0);
  EXPECT_EQ(m_library.CreateDatabase(1, {}), 0);
  EXPECT_EQ(m_library.OpenDatabases(), 1);
  EXPECT_EQ(m_library.GetDatabaseList()[0].book_number, 1);
  EXPECT_EQ(m_library.GetDatabaseList().size(), 1u);
}

TEST_F(LocalLibraryTest, AFailedCreationAtAnyWriteLeavesNoFileOfItAndTheListAsItWas) {
  CScopedLock hold(&CBookStore::GetLock());
  ASSERT_EQ(OpenStore(), 1);
  const std::vector<CDatabaseInfo> list = m_library.GetDatabaseList();
  // Creation leaves the folders it made even when it fails. Making them beforehand lets the whole
  // tree be compared exactly.
  m_fs.PutFolder("/lib/storage/dbBook2/package");  // made folders stay
  const std::vector<std::string> tree = m_fs.ListTree();
  int created = 0;
  // Every round lets one more write succeed before the failures begin. If a creation needs w
  // writes, rounds 1 to w fail and round w + 1 succeeds and ends the loop; 1000 only keeps a
  // creation that never succeeds from looping forever.
  for (int nth = 1; created == 0 && nth < 1000; ++nth) {
    m_fs.FailCallsFrom(FsCall::kWrite, nth);
    created = m_library.CreateDatabase(2, {});
    // Healed before the checks, so that the failure touches nothing but the creation itself.
    m_fs.Heal();
    if (created == 0) {
      ASSERT_EQ(m_fs.ListTree(), tree) << "write " << nth;
      ASSERT_EQ(m_library.GetDatabaseList(), list) << "write " << nth;
    }
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(m_library.GetDatabaseList().back().id, 2);
}

TEST_F(LocalLibraryTest, RecreationEmptiesOnlyThatDatabaseAndReportsAFailedCreation) {
  CScopedLock hold(&CBookStore::GetLock());
  ASSERT_EQ(OpenStore(), 1);
  ASSERT_EQ(m_library.CreateDatabase(2, {}), 1);
  m_fs.PutFile(kListPath, orvi::test::Utf16TextFile(m_library.DatabaseListXml()));  // as the administration does
  AddRows(2, {u"10.1/A"}, 2, 0);
  m_fs.PutFile("/lib/storage/dbBook2/package/P_00000000.pkg2", "package");
  // The folder name begins with "dbBook2", so a deletion that matched by prefix would take this
  // file too.
  m_fs.PutFile("/lib/storage/dbBook20/keep", "other database");
  m_fs.PutFile("/lib/mapping.xml", "base folder");
  ASSERT_EQ(m_library.OpenDatabases(), 1);
  ASSERT_EQ(m_library.GetDatabaseList().back(), (CDatabaseInfo{2, u"dbBook2", u"", 1, 2}));
  CQueryResultCache::GetInstance()->Add(u"[CHAPTERS:index]x", {}, 1);

  EXPECT_TRUE(m_library.RecreateDatabase(2)) << Logged();
  EXPECT_EQ(m_library.GetDatabaseList().back(), (CDatabaseInfo{2, u"dbBook2", u"", 0, 0}));
  EXPECT_FALSE(m_fs.Exists("/lib/storage/dbBook2/package/P_00000000.pkg2"));
  EXPECT_TRUE(m_fs.Exists("/lib/storage/dbBook20/keep"));
  EXPECT_TRUE(m_fs.Exists("/lib/mapping.xml"));
  // An empty first key means the cache was emptied; results naming the deleted rows must not be
  // served.
  EXPECT_EQ(CQueryResultCache::GetInstance()->KeyAt(0), CString());
  EXPECT_EQ(m_library.OpenDatabases(), 1);
  EXPECT_EQ(m_library.GetDatabaseList().back(), (CDatabaseInfo{2, u"dbBook2", u"", 0, 0}));

  m_fs.FailCallsFrom(FsCall::kWrite, 1);
  EXPECT_FALSE(m_library.RecreateDatabase(2));
  m_fs.Heal();
  EXPECT_FALSE(m_library.RecreateDatabase(0));
  EXPECT_FALSE(m_library.RecreateDatabase(kMaxDatabaseNumber + 1));
  // A plain file in the folder's place is refused and left alone, not deleted to make room.
  m_fs.PutFile("/lib/storage/dbBook5", "a file where the folder should be");
  EXPECT_FALSE(m_library.RecreateDatabase(5));
  EXPECT_TRUE(m_fs.Exists("/lib/storage/dbBook5"));
}

// The creation of a database whose listing was not saved is taken back, and only then.
TEST_F(LocalLibraryTest, AnUnlistedNewDatabaseIsDroppedAndCanBeMadeAgain) {
  CScopedLock hold(&CBookStore::GetLock());
  ASSERT_EQ(OpenStore(), 1);
  ASSERT_EQ(m_library.CreateDatabase(2, {}), 1);
  m_fs.PutFile("/lib/storage/dbBook2/package/P_00000000.pkg2", "package");
  const std::string database2 = BookDatabasePath(u"/lib", BookDatabaseName(2)).ToUtf8();
  EXPECT_FALSE(m_library.DropUnlistedDatabase(2)) << "listed in memory";
  EXPECT_FALSE(m_library.DropUnlistedDatabase(1));
  EXPECT_TRUE(m_fs.Exists(database2));

  // The reread replaces the list in memory with the file's, which turns database 2 from listed to
  // unlisted; the same call to drop it now succeeds.
  ASSERT_EQ(m_library.OpenDatabases(), 1);  // dbinfo.xml never listed it
  EXPECT_TRUE(m_library.DropUnlistedDatabase(2)) << Logged();
  EXPECT_FALSE(m_fs.Exists(database2));
  // Dropping removes the database but not the packages, and the creation below has to cope with
  // the folder they keep in being.
  EXPECT_TRUE(m_fs.Exists("/lib/storage/dbBook2/package/P_00000000.pkg2"));
  EXPECT_TRUE(m_fs.Exists(BookDatabasePath(u"/lib", BookDatabaseName(1)).ToUtf8()));
  EXPECT_EQ(m_library.CreateDatabase(2, {}), 1) << Logged();
}

TEST_F(LocalLibraryTest, PackagePaths) {
  CScopedLock hold(&CBookStore::GetLock());
  ASSERT_EQ(OpenStore(), 1);
  struct Case {
    int database, metadataId, kind;
    const char16_t* path;
  };
  // The id is written as eight lower-case hex digits: 42 is 0000002a and 39999999 is 026259ff.
  // Kinds 4 and 5 end in pkg2, 0 and 1 in pkg. Databases outside 1 to 49 and ids outside 0 to
  // 39999999 give an empty path. Databases 2 and 49 were never created, so a path says nothing
  // about existence.
  const Case cases[] = {
      {2, 42, 4, u"/lib/storage/dbBook2/package/P_0000002a.pkg2"},
      {2, 42, 1, u"/lib/storage/dbBook2/package/P_0000002a.pkg"},
      {2, 42, 5, u"/lib/storage/dbBook2/package/P_0000002a.pkg2"},
      {2, 42, 0, u"/lib/storage/dbBook2/package/P_0000002a.pkg"},
      {49, 39999999, 4, u"/lib/storage/dbBook49/package/P_026259ff.pkg2"},
      {0, 42, 4, u""},
      {50, 42, 4, u""},
      {2, -1, 4, u""},
      {2, 40000000, 4, u""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(m_library.GetPackagePath(c.database, c.metadataId, c.kind), CString(c.path))
        << c.database << " " << c.metadataId << " " << c.kind;
  }
}

TEST_F(LocalLibraryTest, AnUnopenedStoreTouchesNoFile) {
  CScopedLock hold(&CBookStore::GetLock());
  const std::vector<std::string> tree = m_fs.ListTree();
  // Counting calls catches what comparing trees cannot: a read or a lookup that changes nothing.
  const int64_t calls = m_fs.CallCount(FsCall::kAny);
  EXPECT_EQ(OpenStore(true, u""), 0);
  EXPECT_TRUE(m_questions.empty());
  EXPECT_EQ(m_library.OpenDatabases(), 0);
  // Refused although the arguments name a base folder and a database: the library's own base
  // folder is empty.
  EXPECT_EQ(m_library.CreateDatabase(1, {u"/lib", {}, u"dbBook1", {}, {}}), 0);
  EXPECT_FALSE(m_library.RecreateDatabase(1));
  EXPECT_EQ(m_library.GetChapterIdLimit(), 0);
  EXPECT_EQ(m_library.GetPackagePath(1, 0, 4), CString());
  EXPECT_EQ(m_fs.CallCount(FsCall::kAny), calls);
  EXPECT_EQ(m_fs.ListTree(), tree);
}

TEST_F(LocalLibraryTest, ListAndMappingFilesAreFoundIgnoringCase) {
  CScopedLock hold(&CBookStore::GetLock());
  ASSERT_EQ(OpenStore(), 1);
  m_fs.PutFile("/lib/storage/DBINFO.XML", *m_fs.GetFile(kListPath));
  // The original goes, so that only the spelling in capitals is left to be found.
  ASSERT_TRUE(m_fs.Delete(kListPath));
  m_fs.PutFile("/lib/Mapping.Xml",
               orvi::test::Utf16TextFile(u"<mapping><book id=\"10.1/A\" file=\"a.okb\" media=\"disk\"/></mapping>"));

  EXPECT_EQ(OpenStore(), 1);
  EXPECT_EQ(m_library.GetMaxDatabaseId(), 1);
  const CMappingEntry entry = m_library.FindMappingEntry(u"10.1/A");
  EXPECT_EQ(entry.file, CString(u"a.okb"));
  // The word "disk" in the file is held as the number 1.
  EXPECT_EQ(entry.media, 1);
}

// The real file system: the test double has no links.
TEST(LocalLibraryLinks, RecreationNeverFollowsALinkedDatabaseFolder) {
  CScopedLock hold(&CBookStore::GetLock());
  const orvi::test::TempFolder temp;
  ASSERT_TRUE(std::filesystem::create_directories(temp.Join("lib/storage")));
  ASSERT_TRUE(std::filesystem::create_directories(temp.Join("elsewhere")));
  std::ofstream(temp.Join("elsewhere/keep")) << "not the store's";
  // Recreation empties the database's folder; followed through this link, it would delete files
  // outside the store.
  std::filesystem::create_directory_symlink(temp.Join("elsewhere"), temp.Join("lib/storage/dbBook2"));

  CLocalLibrary library;
  // There is no database 1 and asking is not allowed, so the open answers 0.
  EXPECT_EQ(library.Open({CString::FromUtf8(temp.Join("lib")), {}, {}, {}, {}}, false), 0);
  EXPECT_FALSE(library.RecreateDatabase(2));
  EXPECT_TRUE(std::filesystem::exists(temp.Join("elsewhere/keep")));
  EXPECT_FALSE(std::filesystem::exists(temp.Join("elsewhere/dbBook2.storage")));
  // No fixture cleans up after this test, so it releases the registry itself.
  CClassifySchemeRegistry::ReleaseInstance();
}

TEST(LocalLibraryInstall, TheFactoryMakesALocalLibrary) {
  // An instance already made would outlive the change of factory, so it is released before the
  // installation and again before the fake takes over.
  CBookStore::ReleaseInstance();
  InstallLocalLibrary();
  EXPECT_NE(GetLocalLibrary(), nullptr);
  EXPECT_EQ(GetLocalLibrary(), CBookStore::GetInstance());
  CBookStore::ReleaseInstance();
  CBookStore::SetFactory({});
  orvi::test::ScopedFakeBookStore fake;
  EXPECT_NE(CBookStore::GetInstance(), nullptr);
  // A store of another kind is current now; callers of GetLocalLibrary have to expect null even
  // while CBookStore has an instance.
  EXPECT_EQ(GetLocalLibrary(), nullptr);
}

}  // namespace
