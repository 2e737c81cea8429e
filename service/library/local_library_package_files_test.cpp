// The package files the library's first open finds: those of rows no commit holds go, so that no
// later book of the row reads them; an image package whose book moved on follows it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "service/library/book_package_reader.h"
#include "service/library/global_id.h"
#include "service/library/library_fixture_for_tests.h"

namespace orvi::test {
namespace {

constexpr char kPackageFolder[] = "/lib/storage/dbBook1/package/";

class LibraryPackageFilesTest : public WithLocalLibrary {
 protected:
  // The names in database 1's package folder, in ascending order.
  std::vector<std::string> PackageFolder() const {
    std::vector<std::string> names;
    const std::string folder = kPackageFolder;
    for (const std::string& path : m_fs.ListTree()) {
      if (path.rfind(folder, 0) == 0 && path.size() > folder.size()) names.push_back(path.substr(folder.size()));
    }
    return names;
  }
  void Put(const std::string& name, const std::string& bytes = "x") { m_fs.PutFile(kPackageFolder + name, bytes); }
  int AddBook(const char16_t* doi) REQUIRES(CBookStore::GetLock()) {
    return RowOfGlobalId(AddTestBook(1, {doi, u"經部/易類", doi, {{u"c1", DocumentMarkup(u"學而時習之")}}}).bookId);
  }
};

TEST_F(LibraryPackageFilesTest, TheOpenDeletesTheFilesOfRowsNoCommitHolds) {
  CScopedLock hold(&CBookStore::GetLock());
  ASSERT_EQ(AddBook(u"A"), 0);
  ASSERT_EQ(AddBook(u"B"), 1);
  ASSERT_EQ(AddBook(u"C"), 2);
  Reopen();
  ASSERT_EQ(Library().DeleteBook(1, u"C"), 0);
  Reopen();
  // A and B hold their files; C's are left by a delete cut short; rows 3 and 5 were never committed.
  for (const char* name : {"P_00000000.pkg", "P_00000000.image", "P_00000001.pkg2", "P_00000002.pkg",
                           "P_00000002.image", "P_00000003.pkg2", "P_00000003.image", "P_00000005.pkg"}) {
    Put(name);
  }
  // Names the store does not write are not its packages.
  for (const char* name : {"notes.txt", "P_0000000g.pkg", "P_00000003.tmp", "P_0000000A.pkg"}) Put(name);
  m_fs.SyncEverything();

  Restart();
  const std::vector<std::string> kept = {"P_00000000.image", "P_00000000.pkg", "P_00000001.pkg2", "P_00000003.tmp",
                                         "P_0000000A.pkg",   "P_0000000g.pkg", "notes.txt"};
  EXPECT_EQ(PackageFolder(), kept);
  // The deletions are durable: a power cut does not bring them back.
  m_fs.Crash();
  EXPECT_EQ(PackageFolder(), kept);
}

// A reopen in the same process looks for such files only after a close that may have left some:
// here a deleted book's package whose removal after the commit failed.
TEST_F(LibraryPackageFilesTest, AReopenLooksOnlyAfterACloseThatLeftFiles) {
  CScopedLock hold(&CBookStore::GetLock());
  ASSERT_EQ(AddBook(u"A"), 0);
  ASSERT_EQ(AddBook(u"B"), 1);
  Reopen();
  Put("P_00000005.pkg");
  const int64_t lists = m_fs.ListCount(kPackageFolder);
  Reopen();
  EXPECT_EQ(m_fs.ListCount(kPackageFolder), lists);
  EXPECT_EQ(PackageFolder(), (std::vector<std::string>{"P_00000005.pkg"}));

  const CString package = Library().GetPackagePath(1, 1, 1);
  m_fs.PutFile(package.ToUtf8(), "B");
  ASSERT_EQ(Library().DeleteBook(1, u"B"), 0);
  Library().GetDatabaseSet().AfterCommit(1, package);
  m_fs.FailCall(FsCall::kDelete, 1);
  Reopen();
  EXPECT_EQ(PackageFolder(), std::vector<std::string>());
}

// A re-imported book's old image package moves to its new row after the commit; a kill between
// leaves it at the old, deleted row.
TEST_F(LibraryPackageFilesTest, TheImageOfAReimportedBookFollowsItUnlessItHasOneAlready) {
  CScopedLock hold(&CBookStore::GetLock());
  for (const bool newImage : {false, true}) {
    SCOPED_TRACE(newImage);
    const int oldRow = AddBook(u"A");
    Reopen();
    ASSERT_EQ(Library().DeleteBook(1, u"A"), 0);
    const int newRow = AddBook(u"A");
    Reopen();
    const CString oldPackage = Library().GetPackagePath(1, oldRow, 1);
    const CString newPackage = Library().GetPackagePath(1, newRow, 1);
    m_fs.PutFile(oldPackage.ToUtf8(), "old text");
    m_fs.PutFile(ImagePackagePath(oldPackage).ToUtf8(), "old pictures");
    m_fs.PutFile(newPackage.ToUtf8(), "new text");
    if (newImage) m_fs.PutFile(ImagePackagePath(newPackage).ToUtf8(), "new pictures");

    Restart();
    EXPECT_FALSE(m_fs.Exists(oldPackage.ToUtf8()));
    EXPECT_FALSE(m_fs.Exists(ImagePackagePath(oldPackage).ToUtf8()));
    EXPECT_EQ(m_fs.GetFile(ImagePackagePath(newPackage).ToUtf8()), newImage ? "new pictures" : "old pictures");
    ASSERT_EQ(Library().DeleteBook(1, u"A"), 0);
    Reopen();
  }
}

}  // namespace
}  // namespace orvi::test
