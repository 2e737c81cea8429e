// A library whose whole store folder refuses writing: the connection opens it for reading, and
// every change it offers is refused with status::kStoreReadOnly before anything is touched.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "tests/support/read_only_file_system.h"

namespace {

class ReadOnlyLibraryTest : public orvi::test::WithImportingLocalConnection {
 protected:
  // Every file of the store folder with its content.
  std::map<std::string, std::string> StoreFiles() const {
    std::map<std::string, std::string> files;
    for (const std::string& path : m_fs.ListTree()) {
      if (path.starts_with("/data/")) files[path] = m_fs.GetFile(path).value_or("/");
    }
    return files;
  }
};

TEST_F(ReadOnlyLibraryTest, OpensForReadingAndRefusesEveryChangeBeforeItStarts) {
  ImportBook(orvi::test::OneChapterBook(u"LY10", u"論語"), kCacheKindContainer);
  m_connection->FlushAll(1);
  ASSERT_EQ(m_connection->GetLastFlushStatus(), 0);
  EXPECT_EQ(m_connection->CheckStoreWritable(), 0);
  WriteUpload(orvi::test::OneChapterBook(u"MZ10", u"孟子"), kCacheKindContainer);
  // A package no row names, which a writable library's start deletes.
  m_fs.PutFile("/data/storage/dbBook1/package/P_000000ff.pkg", "stray");
  const auto before = StoreFiles();

  orvi::test::ReadOnlyFileSystem readOnly(m_fs);
  readOnly.LimitTo("/data");
  orvi::ScopedFileSystem scope(readOnly);
  ASSERT_TRUE(Restart());
  EXPECT_EQ(m_connection->CheckStoreWritable(), status::kStoreReadOnly);
  {
    CScopedLock hold(&CBookStore::GetLock());
    EXPECT_EQ(StateOfBook(u"LY10"), orvi::test::BookState::kReadable);
    EXPECT_EQ(CBookStore::GetInstance()->DeleteBook(1, u"LY10"), status::kStoreReadOnly);
  }
  EXPECT_EQ(m_connection->BeginImport(), status::kStoreReadOnly);
  EXPECT_FALSE(m_connection->IsImporting());
  EXPECT_EQ(ImportUpload(kCacheKindContainer), status::kStoreReadOnly);
  EXPECT_EQ(m_connection->ImportPackage(CLocalConnection::kTransferNumber, kCacheKindContainer, 1, 1),
            status::kStoreReadOnly);
  EXPECT_EQ(m_connection->BeginCompact(), status::kStoreReadOnly);
  EXPECT_EQ(m_connection->ClearDatabase(), 0);

  CScopedLock hold(&CBookStore::GetLock());
  EXPECT_EQ(StateOfBook(u"LY10"), orvi::test::BookState::kReadable);
  EXPECT_EQ(StateOfBook(u"MZ10"), orvi::test::BookState::kAbsent);
  EXPECT_EQ(StoreFiles(), before);
  // Nothing the start could not do there is reported as a failure.
  EXPECT_EQ(m_fs.GetFile("/errors.log").value_or("").find("P_000000ff.pkg"), std::string::npos);
}

}  // namespace
