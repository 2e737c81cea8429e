#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_log.h"
#include "common/file_util.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "platform/byte_order.h"
#include "service/library/book_package_reader.h"
#include "service/library/global_id.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "service/local/package_import.h"
#include "service/server/admin_handler.h"
#include "service/server/rights_database.h"
#include "tools/book_package/package_writers.h"

namespace orvi::test {
namespace {

constexpr char kPackageFolder[] = "/data/storage/dbBook1/package/";

CBookPackage SmallBook(const CString& doi) {
  CBookPackage book;
  book.doi = doi;
  book.metadataXml = MakeBookMetadataXml({doi, u"書" + doi, u"佚名", u"經部", doi});
  book.chapters = {{u"c1", kMediaDocument, u"第一", MakeChapterMarkup(u"第一", {u"學而時習之"})}};
  return book;
}

class LocalCompactionTest : public WithImportingLocalConnection {
 protected:
  static int BookId(const CString& doi) REQUIRES(CBookStore::GetLock()) {
    return CBookStore::GetInstance()->GetBookIdByDoi(doi);
  }
  // The book's package path of kind; empty when the book is not in the store.
  static std::string PackageOf(const CString& doi, int kind) REQUIRES(CBookStore::GetLock()) {
    const int id = BookId(doi);
    if (!IsValidGlobalId(id)) return {};
    return CBookStore::GetInstance()->GetPackagePath(DatabaseOfGlobalId(id), RowOfGlobalId(id), kind).ToUtf8();
  }

  // Runs the compaction as the reader's job does; the status of each step.
  std::vector<int> Compact() {
    const int count = m_connection->BeginCompact();
    std::vector<int> steps;
    for (int i = 0; i < count; ++i) steps.push_back(m_connection->CompactStep());
    EXPECT_EQ(m_connection->FlushAll(1), 0);
    return steps;
  }

  // The content of every file below the data folder whose name holds "P_", by content.
  std::multiset<std::string> PackageContents() const {
    std::multiset<std::string> contents;
    for (const std::string& path : m_fs.ListTree()) {
      if (path.back() != '/' && path.find("P_") != std::string::npos) contents.insert(*m_fs.GetFile(path));
    }
    return contents;
  }

  // Imports three books, crashes after BeginCompact and that many steps, starts again and
  // compacts: every package survives the crash and every book comes back.
  void CrashAndCompactAgain(int steps) {
    CScopedLock hold(&CBookStore::GetLock());
    const std::vector<CString> dois = {u"jia", u"yi", u"bing"};
    for (const CString& doi : dois) ImportBook(SmallBook(doi), kCacheKindContainer);
    m_fs.SyncEverything();
    std::set<std::string> originals;
    for (const std::string& content : PackageContents()) originals.insert(content);
    ASSERT_EQ(m_connection->BeginCompact(), 3);
    for (int i = 0; i < steps; ++i) ASSERT_EQ(m_connection->CompactStep(), 0);
    m_fs.Crash();
    m_connection.reset();

    std::set<std::string> kept;
    for (const std::string& content : PackageContents()) kept.insert(content);
    EXPECT_EQ(kept, originals);

    m_connection.reset(static_cast<CLocalConnection*>(CDataSource::GetInstance(0)));
    ASSERT_TRUE(m_connection->Init(u"", u"127.0.0.1", 0, u"/program", u"/data"));
    const std::vector<int> results = Compact();
    EXPECT_EQ(std::count(results.begin(), results.end(), 0), static_cast<long>(results.size()));
    for (const CString& doi : dois) EXPECT_TRUE(m_fs.Exists(PackageOf(doi, 1))) << doi;
  }

  std::string ErrorLog() const { return m_fs.GetFile("/errors.log").value_or(""); }
};

TEST_F(LocalCompactionTest, EveryKindComesBackWithImagesAfterTheirBooks) {
  CScopedLock hold(&CBookStore::GetLock());
  ImportBook(SmallBook(u"jia"), kCacheKindContainer);
  ImportBookWithImages(SmallBook(u"yi"), kCacheKindPackFile);
  const std::optional<std::string> imageBytes =
      m_fs.GetFile(ImagePackagePath(CString::FromUtf8(PackageOf(u"yi", 4))).ToUtf8());
  ASSERT_TRUE(imageBytes);
  // An upload left open does not stand in the compaction's way.
  int transfer = 0;
  int file = 0;
  ASSERT_EQ(m_connection->ClearCache(transfer), 0);
  ASSERT_EQ(m_connection->NewCacheFile(transfer, kCacheKindContainer, file), 0);

  ASSERT_EQ(m_connection->BeginCompact(), 3);
  EXPECT_EQ(BookId(u"jia"), status::kBadParameter);
  int kind = 0;
  int length = 0;
  CString type;
  std::unique_ptr<BYTE[]> reply;
  EXPECT_EQ(m_connection->SendRequest(u"request~ZPM_PING@", kind, type, length, reply), status::kStoreBusy);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m_connection->CompactStep(), 0) << i;
  EXPECT_FALSE(m_connection->IsImporting());
  EXPECT_EQ(m_connection->FlushAll(1), 0);

  EXPECT_TRUE(m_fs.Exists(PackageOf(u"jia", 1)));
  EXPECT_TRUE(m_fs.Exists(PackageOf(u"yi", 4)));
  EXPECT_EQ(m_fs.GetFile(ImagePackagePath(CString::FromUtf8(PackageOf(u"yi", 4))).ToUtf8()), imageBytes);
  EXPECT_TRUE(CBookStore::GetInstance()->ChapterExists(u"yi/c1"));
  std::vector<std::string> construct;
  for (const std::string& path : m_fs.ListTree()) {
    if (path.starts_with("/data/construct/") && path.back() != '/') construct.push_back(path);
  }
  EXPECT_TRUE(construct.empty()) << construct.front();
  EXPECT_EQ(ErrorLog().find("压缩书库"), std::string::npos) << ErrorLog();
}

// A kind-5 import gives the book a DOI of its own; compaction brings it back under that DOI,
// not the one inside its package, so two such imports of one package stay two books. The
// first compaction of a fresh store is cut by a crash right after gathering: the folder the
// packages wait in is durable, and their names still know the DOIs of the emptied store.
TEST_F(LocalCompactionTest, KindFiveBooksKeepTheirOwnDois) {
  CScopedLock hold(&CBookStore::GetLock());
  ImportBook(SmallBook(u"jia"), kCacheKindNewDoi);
  ImportBook(SmallBook(u"jia"), kCacheKindNewDoi);
  CString title;
  std::set<CString> dois;
  for (const int row : {0, 1}) dois.insert(CBookStore::GetInstance()->GetBookDoiAndTitle(MakeGlobalId(1, row), title));
  ASSERT_EQ(dois.size(), 2u);

  ASSERT_EQ(m_connection->BeginCompact(), 2);
  m_fs.Crash();
  m_connection.reset();
  m_connection.reset(static_cast<CLocalConnection*>(CDataSource::GetInstance(0)));
  ASSERT_TRUE(m_connection->Init(u"", u"127.0.0.1", 0, u"/program", u"/data"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(Compact(), (std::vector<int>{0, 0}));
    EXPECT_EQ(BookId(u"jia"), status::kBadParameter);
    for (const CString& doi : dois) {
      EXPECT_TRUE(m_fs.Exists(PackageOf(doi, 4))) << doi.ToUtf8();
      EXPECT_TRUE(CBookStore::GetInstance()->ChapterExists(doi + u"/c1")) << doi.ToUtf8();
    }
  }
}

TEST_F(LocalCompactionTest, NothingWaitingGivesBadParameterAndTouchesNothing) {
  CScopedLock hold(&CBookStore::GetLock());
  ImportBook(SmallBook(u"jia"), kCacheKindContainer);
  m_fs.PutFile("/data/cache/leftover.pkg", "upload");
  const std::vector<std::string> before = m_fs.ListTree();
  EXPECT_EQ(m_connection->CompactStep(), status::kBadParameter);
  EXPECT_EQ(m_fs.ListTree(), before);
  EXPECT_TRUE(IsValidGlobalId(BookId(u"jia")));
  EXPECT_FALSE(m_connection->IsImporting());
}

// The waiting files are listed once for the steps; one removed from "construct" meanwhile is
// passed over, and the step that finds none left still ends the compaction.
TEST_F(LocalCompactionTest, AFileGoneFromConstructMidwayIsPassedOver) {
  CScopedLock hold(&CBookStore::GetLock());
  for (const CString doi : {u"jia", u"yi", u"bing"}) ImportBook(SmallBook(doi), kCacheKindContainer);
  ASSERT_EQ(m_connection->BeginCompact(), 3);
  ASSERT_EQ(m_connection->CompactStep(), 0);
  std::vector<std::string> waiting;
  for (const std::string& path : m_fs.ListTree()) {
    const std::string_view folder = "/data/construct/";
    if (path.starts_with(folder) && path.find('/', folder.size()) == std::string::npos && path != folder) {
      waiting.push_back(path);
    }
  }
  ASSERT_EQ(waiting.size(), 2u) << ::testing::PrintToString(waiting);
  ASSERT_TRUE(m_fs.Delete(waiting.front()).ok());
  EXPECT_EQ(m_connection->CompactStep(), 0);
  EXPECT_FALSE(m_connection->IsImporting());
  EXPECT_EQ(m_connection->CompactStep(), status::kBadParameter);
  EXPECT_EQ(m_connection->FlushAll(1), 0);
  int books = 0;
  for (const CString doi : {u"jia", u"yi", u"bing"}) books += IsValidGlobalId(BookId(doi)) ? 1 : 0;
  EXPECT_EQ(books, 2);
}

TEST_F(LocalCompactionTest, ACorruptPackageIsSetAsideReportedAndTriedAgainNextTime) {
  CScopedLock hold(&CBookStore::GetLock());
  ImportBook(SmallBook(u"jia"), kCacheKindContainer);
  ImportBook(SmallBook(u"yi"), kCacheKindContainer);
  const std::string corrupt = std::string(kPackageFolder) + "P_00000009.pkg";
  m_fs.PutFile(corrupt, "not a package");

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const std::vector<int> steps = Compact();
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 0), 2);
    EXPECT_EQ(m_fs.GetFile("/data/construct/failed/dbBook1_P_00000009.pkg"), "not a package");
    EXPECT_TRUE(m_fs.Exists(PackageOf(u"jia", 1)));
    EXPECT_TRUE(m_fs.Exists(PackageOf(u"yi", 1)));
    EXPECT_FALSE(m_fs.Exists(corrupt));
    EXPECT_FALSE(m_connection->IsImporting());
  }
  EXPECT_NE(ErrorLog().find("dbBook1_P_00000009.pkg"), std::string::npos);
}

TEST_F(LocalCompactionTest, AFileThatCannotBeGatheredLeavesTheStoreAsItWas) {
  CScopedLock hold(&CBookStore::GetLock());
  ImportBook(SmallBook(u"jia"), kCacheKindContainer);
  ImportBook(SmallBook(u"yi"), kCacheKindContainer);
  const std::string jia = PackageOf(u"jia", 1);
  const std::string yi = PackageOf(u"yi", 1);
  const std::multiset<std::string> packages = PackageContents();
  // The first rename puts the journal in place, the second moves the first package.
  m_fs.FailCall(FsCall::kRename, 3);
  EXPECT_EQ(m_connection->BeginCompact(), status::kCacheFileFailed);
  EXPECT_FALSE(m_connection->IsImporting());
  EXPECT_TRUE(m_fs.Exists(jia));
  EXPECT_TRUE(m_fs.Exists(yi));
  EXPECT_EQ(PackageContents(), packages);
  EXPECT_TRUE(IsValidGlobalId(BookId(u"jia")));
  EXPECT_NE(ErrorLog().find("P_00000001.pkg"), std::string::npos);
  EXPECT_FALSE(m_fs.Exists("/data/compaction.xml"));
}

TEST_F(LocalCompactionTest, AFailingDiskDuringAStepLosesNoPackage) {
  CScopedLock hold(&CBookStore::GetLock());
  ImportBook(SmallBook(u"jia"), kCacheKindContainer);
  ImportBook(SmallBook(u"yi"), kCacheKindContainer);
  const std::multiset<std::string> packages = PackageContents();
  ASSERT_EQ(m_connection->BeginCompact(), 2);
  m_fs.FailCallsFrom(FsCall::kWrite, 1);
  EXPECT_LT(m_connection->CompactStep(), 0);
  m_fs.Heal();
  EXPECT_EQ(m_connection->CompactStep(), 0);
  EXPECT_FALSE(m_connection->IsImporting());
  EXPECT_EQ(PackageContents(), packages);
  // The next compaction brings the set-aside one back.
  EXPECT_EQ(Compact(), (std::vector<int>{0, 0}));
  EXPECT_TRUE(m_fs.Exists(PackageOf(u"jia", 1)));
  EXPECT_TRUE(m_fs.Exists(PackageOf(u"yi", 1)));
}

// The delete's package files wait for its commit; a compaction before it commits it first, so the
// deleted book does not come back from its package.
TEST_F(LocalCompactionTest, ABookDeletedBeforeTheCompactionStaysDeleted) {
  CScopedLock hold(&CBookStore::GetLock());
  ImportBook(SmallBook(u"jia"), kCacheKindContainer);
  ImportBook(SmallBook(u"yi"), kCacheKindContainer);
  EXPECT_EQ(m_connection->FlushAllWithStatus(1), 0);
  const std::string yi = PackageOf(u"yi", 1);
  ASSERT_EQ(CBookStore::GetInstance()->DeleteBook(1, u"yi"), 0);
  CBookStore::GetInstance()->GetDatabaseSet().AfterCommit(1, CString::FromUtf8(yi));
  EXPECT_TRUE(m_fs.Exists(yi));
  EXPECT_EQ(Compact(), (std::vector<int>{0}));
  EXPECT_EQ(BookId(u"yi"), status::kBadParameter);
  EXPECT_TRUE(CBookStore::GetInstance()->ChapterExists(u"jia/c1"));
}

// Files of a row no commit holds, which only a killed process leaves (or a failed commit, below):
// FlushAll's reopen does not list the package folder for them; the next start removes them.
TEST_F(LocalCompactionTest, FlushAllLeavesStrayPackagesToTheNextStart) {
  CScopedLock hold(&CBookStore::GetLock());
  ImportBook(SmallBook(u"jia"), kCacheKindContainer);
  const std::string stray = std::string(kPackageFolder) + "P_00000009.pkg";
  m_fs.PutFile(stray, "left by a killed import");
  const int64_t lists = m_fs.ListCount(kPackageFolder);
  EXPECT_EQ(m_connection->FlushAllWithStatus(1), 0);
  EXPECT_EQ(m_fs.ListCount(kPackageFolder), lists);
  EXPECT_TRUE(m_fs.Exists(stray));
  ASSERT_TRUE(Restart());
  EXPECT_FALSE(m_fs.Exists(stray));
  EXPECT_GT(m_fs.ListCount(kPackageFolder), lists);
  EXPECT_TRUE(CBookStore::GetInstance()->ChapterExists(u"jia/c1"));
}

// A book imported with images whose commit failed: its files go at FlushAll's reopen, so that no
// compaction of this process gathers them as a book.
TEST_F(LocalCompactionTest, TheFilesOfAnImportWhoseCommitFailedGoAtOnce) {
  CScopedLock hold(&CBookStore::GetLock());
  ImportBook(SmallBook(u"jia"), kCacheKindContainer);
  ASSERT_EQ(m_connection->FlushAllWithStatus(1), 0);
  ImportBookWithImages(SmallBook(u"yi"), kCacheKindContainer);
  const std::string package = PackageOf(u"yi", kCacheKindContainer);
  ASSERT_FALSE(package.empty());
  m_fs.FailCall(FsCall::kWrite, 1, ENOSPC);
  EXPECT_NE(m_connection->FlushAllWithStatus(1), 0);
  EXPECT_EQ(BookId(u"yi"), status::kBadParameter);
  EXPECT_FALSE(m_fs.Exists(package));
  EXPECT_FALSE(m_fs.Exists(ImagePackagePath(CString::FromUtf8(package)).ToUtf8()));
  EXPECT_EQ(Compact(), (std::vector<int>{0}));
  EXPECT_EQ(BookId(u"yi"), status::kBadParameter);
  EXPECT_TRUE(CBookStore::GetInstance()->ChapterExists(u"jia/c1"));
}

// A journal that does not read as one stops the open, and nothing is moved or deleted by it.
TEST_F(LocalCompactionTest, ADamagedJournalStopsTheOpenWithEveryFileAsItWas) {
  CScopedLock hold(&CBookStore::GetLock());
  ImportBook(SmallBook(u"jia"), kCacheKindContainer);
  EXPECT_EQ(m_connection->FlushAllWithStatus(1), 0);
  const std::string jia = PackageOf(u"jia", 1);
  for (const char* journal : {
           "not xml",
           "<compaction step='later'/>",
           "<compaction step='gather'><move from='../outside.pkg' to='construct/a.pkg'/></compaction>",
           "<compaction step='gather'><move from='package/a.pkg' to='construct/../a.pkg'/></compaction>",
           "<compaction step='gather'><move from='storage/dbBook1/a.pkg' to='construct/a.pkg'/></compaction>",
       }) {
    SCOPED_TRACE(journal);
    m_fs.PutFile("/data/compaction.xml", journal);
    m_fs.PutFile("/data/construct/a.pkg", "a book");
    const std::vector<std::string> before = m_fs.ListTree();
    m_connection.reset();
    m_connection.reset(static_cast<CLocalConnection*>(CDataSource::GetInstance(0)));
    EXPECT_FALSE(m_connection->Init(u"", u"127.0.0.1", 0, u"/program", u"/data"));
    EXPECT_EQ(m_fs.ListTree(), before);
    EXPECT_NE(ErrorLog().find("compaction.xml"), std::string::npos);
  }
  ASSERT_TRUE(m_fs.Delete("/data/compaction.xml").ok());
  ASSERT_TRUE(m_fs.Delete("/data/construct/a.pkg").ok());
  ASSERT_TRUE(m_connection->Init(u"", u"127.0.0.1", 0, u"/program", u"/data"));
  EXPECT_TRUE(m_fs.Exists(jia));
  EXPECT_TRUE(CBookStore::GetInstance()->ChapterExists(u"jia/c1"));
}

TEST_F(LocalCompactionTest, ACrashRightAfterGatheringLosesNoPackage) { CrashAndCompactAgain(0); }

TEST_F(LocalCompactionTest, ACrashBetweenStepsLosesNoPackage) { CrashAndCompactAgain(2); }

// LIB RECONSTRUCT of the administration runs this scan and answers what it did.
TEST_F(LocalCompactionTest, TheAdministrationsRebuildAnswersTheScan) {
  CScopedLock hold(&CBookStore::GetLock());
  ImportBook(SmallBook(u"jia"), kCacheKindContainer);
  RegisterAdminHandler();
  ASSERT_GT(CRightsDatabase::GetInstance()->AddUser(u"root", u"secret", 203, 1, 0, 0, u"", 1, u"2000-01-01",
                                                    u"2030-01-01", u""),
            0);
  int length = 0;
  CString token;
  ASSERT_GT(m_connection->Login(u"root", u"secret", CLocalConnection::kProductName, m_connection->GetSessionNumber(),
                                203, 1006028, length, token, u""),
            0);
  const std::multiset<std::string> packages = PackageContents();
  const auto rebuild = [](int database) {
    CString type;
    CString result;
    EXPECT_EQ(
        CDataSource::SendUserRequest(FormatText(u"request~ZPM_LIB.RECONSTRUCT@lib_id~%d@", database), type, result), 0);
    return result;
  };
  EXPECT_NE(rebuild(1).Find(u"<message type='success'>資料庫重建成功！</message>"), -1);
  EXPECT_TRUE(m_fs.Exists(PackageOf(u"jia", 1)));
  EXPECT_NE(rebuild(2).Find(u"<message type='error'>資料庫重建失敗！</message>"), -1);
  EXPECT_EQ(PackageContents(), packages);
}

TEST_F(LocalCompactionTest, ScanPackagesRebuildsEveryBookOrSaysItDidNot) {
  CScopedLock hold(&CBookStore::GetLock());
  ImportBook(SmallBook(u"jia"), kCacheKindContainer);
  ImportBook(SmallBook(u"yi"), kCacheKindPackFile);
  const std::vector<std::string> before = m_fs.ListTree();
  EXPECT_FALSE(m_connection->ScanPackages(2));
  EXPECT_EQ(m_fs.ListTree(), before);

  EXPECT_TRUE(m_connection->ScanPackages(1));
  EXPECT_TRUE(m_fs.Exists(PackageOf(u"jia", 1)));
  EXPECT_TRUE(m_fs.Exists(PackageOf(u"yi", 4)));
  EXPECT_FALSE(m_connection->IsImporting());

  m_fs.PutFile(std::string(kPackageFolder) + "P_00000009.pkg2", "not a package");
  EXPECT_FALSE(m_connection->ScanPackages(1));
  EXPECT_TRUE(m_fs.Exists("/data/construct/failed/dbBook1_P_00000009.pkg2"));
  EXPECT_TRUE(m_fs.Exists(PackageOf(u"jia", 1)));
  EXPECT_TRUE(m_fs.Exists(PackageOf(u"yi", 4)));
}

// Index records {id, offset, length} of a package store; the data are laid end to end in
// ".000" unless an offset is given.
struct StoreRecord {
  std::string data;
  std::optional<uint32_t> offset = std::nullopt;
};

std::string PackageStoreIndex(const std::vector<StoreRecord>& records, std::string* data) {
  std::string index;
  for (size_t id = 0; id < records.size(); ++id) {
    uint8_t entry[12];
    orvi::StoreLE32(entry, static_cast<uint32_t>(id));
    orvi::StoreLE32(entry + 4, records[id].offset.value_or(static_cast<uint32_t>(data->size())));
    orvi::StoreLE32(entry + 8, static_cast<uint32_t>(records[id].data.size()));
    index.append(reinterpret_cast<const char*>(entry), sizeof entry);
    *data += records[id].data;
  }
  return index;
}

// A segmented package store beside the books stops the rebuild before anything changes: its
// records cannot become books. Records that do not hold their first word are named.
TEST_F(LocalCompactionTest, ScanPackagesRefusesAPackageStoreAndTouchesNothing) {
  CScopedLock hold(&CBookStore::GetLock());
  struct Case {
    const char* name;
    std::vector<StoreRecord> records;
    bool withModifyStore;
    std::vector<std::string> logged;
  };
  const std::vector<Case> cases = {
      {"records of 0 to 3 bytes among whole ones",
       {{""}, {"a"}, {"ab"}, {"abc"}, {"abcd"}, {"abcdefgh"}},
       true,
       {"记录0不足4字节", "记录1不足4字节", "记录2不足4字节", "记录3不足4字节", "的6条记录无法变成书"}},
      {"an index that points past its data file",
       {{"abcd"}, {"efgh", 4096}},
       true,
       {"记录1不足4字节", "的2条记录无法变成书"}},
      {"no modify store", {{"abcd"}}, false, {"包存储无法打开"}},
  };
  ImportBook(SmallBook(u"jia"), kCacheKindContainer);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string data;
    m_fs.PutFile("/data/package/package_original.idx", PackageStoreIndex(c.records, &data));
    m_fs.PutFile("/data/package/package_original.000", data);
    if (c.withModifyStore) m_fs.PutFile("/data/package/package_modify.idx", "");
    m_fs.PutFile("/errors.log", "");
    const std::multiset<std::string> packages = PackageContents();
    const std::vector<std::string> before = m_fs.ListTree();

    EXPECT_FALSE(m_connection->ScanPackages(1));
    EXPECT_EQ(m_fs.ListTree(), before);
    EXPECT_EQ(PackageContents(), packages);
    EXPECT_TRUE(CBookStore::GetInstance()->ChapterExists(u"jia/c1"));
    EXPECT_FALSE(m_connection->IsImporting());
    for (const std::string& line : c.logged) EXPECT_NE(ErrorLog().find(line), std::string::npos) << line;
    EXPECT_EQ(ErrorLog().find("记录4"), std::string::npos) << ErrorLog();
    for (const char* name : {"package_original.idx", "package_original.000", "package_modify.idx"}) {
      (void)m_fs.Delete(std::string("/data/package/") + name);
    }
  }
}

}  // namespace
}  // namespace orvi::test
