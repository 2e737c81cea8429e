/*
 * Exercises the folder functions through the fixture's m_fs, where files are planted, single calls
 * are made to fail by their number and the resulting tree is read back. The last test repeats a
 * copy in a temporary folder on disk. Besides the return values, the tests check what is left
 * behind after a failure.
 */
#include "common/folders.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/file_util.h"
#include "platform/file_system.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::FaultFileSystem;
using orvi::test::FsCall;

using Folders = orvi::test::WithFaultFileSystem;

TEST_F(Folders, CreateFolderPathNeedsAnAbsolutePosixPath) {
  for (const char16_t* refused : {u"\\\\server\\share\\x", u"//server/share", u"C:", u"C:\\a\\b", u"rel/a", u""}) {
    SCOPED_TRACE(CString(refused));
    EXPECT_EQ(CreateFolderPath(refused), 0);
  }
  EXPECT_TRUE(m_fs.ListTree().empty());
  // The call count shows that refusal comes before any attempt to make a folder, which an empty
  // tree alone would not prove.
  EXPECT_EQ(m_fs.CallCount(FsCall::kMakeFolder), 0);
}

TEST_F(Folders, CreateFolderPathMakesEveryLevel) {
  EXPECT_EQ(CreateFolderPath(u"/a/b"), 1);
  EXPECT_EQ(m_fs.ListTree(), (std::vector<std::string>{"/a/", "/a/b/"}));
  EXPECT_EQ(CreateFolderPath(u"/a/b/"), 1);  // existing is fine
  // Backslashes separate levels too, and "/a" already exists, so only c.d and e are new here.
  EXPECT_EQ(CreateFolderPath(u"\\a\\c.d\\e"), 1);
  EXPECT_TRUE(m_fs.Stat("/a/c.d/e").isFolder);

  m_fs.PutFile("/a/file", "x");
  // A plain file stands where a folder level is needed, so that level cannot be made.
  EXPECT_EQ(CreateFolderPath(u"/a/file/sub"), 0);
  // The levels are made from the top, one call each: "/x", "/x/y", then "/x/y/z" as the third,
  // which fails and ends the loop before w.
  m_fs.FailCall(FsCall::kMakeFolder, 3, EACCES);
  EXPECT_EQ(CreateFolderPath(u"/x/y/z/w"), 0);
  EXPECT_TRUE(m_fs.Exists("/x/y"));  // the levels made so far stay
  EXPECT_FALSE(m_fs.Exists("/x/y/z"));
}

TEST_F(Folders, CopyFolderCopiesEverythingAlsoWithDotsInNames) {
  m_fs.PutFile("/prog/data/html/blank.htm", "blank");
  m_fs.PutFile("/prog/data/html/v1.2/page.htm", "page");
  m_fs.PutFile("/prog/data/html/v1.2/x.y/deep.css", "deep");
  m_fs.PutFile("/prog/data/html/noext/file", "plain");
  // No file lies in this folder, so only the folder list can bring it across.
  m_fs.PutFolder("/prog/data/html/empty.dir");
  EXPECT_EQ(CopyFolder(u"/prog/data/html", u"/home/j.smith/Dorat_OrviReader/html", Existing::Replace), 1);
  const std::string t = "/home/j.smith/Dorat_OrviReader/html/";
  EXPECT_EQ(m_fs.GetFile(t + "blank.htm"), "blank");
  EXPECT_EQ(m_fs.GetFile(t + "v1.2/page.htm"), "page");
  EXPECT_EQ(m_fs.GetFile(t + "v1.2/x.y/deep.css"), "deep");
  EXPECT_EQ(m_fs.GetFile(t + "noext/file"), "plain");
  EXPECT_TRUE(m_fs.Stat(t + "empty.dir").isFolder);
}

TEST_F(Folders, CopyFolderReplacesOrKeepsExistingFiles) {
  m_fs.PutFile("/s/a", "new a");
  m_fs.PutFile("/s/b", "new b");
  m_fs.PutFile("/t/a", "old a");
  // Trailing separators are given here and left out in the second copy; both forms must reach the
  // same files.
  EXPECT_EQ(CopyFolder(u"/s/", u"/t/", Existing::Keep), 1);
  EXPECT_EQ(m_fs.GetFile("/t/a"), "old a");
  EXPECT_EQ(m_fs.GetFile("/t/b"), "new b");
  EXPECT_EQ(CopyFolder(u"/s", u"/t", Existing::Replace), 1);
  EXPECT_EQ(m_fs.GetFile("/t/a"), "new a");
}

TEST_F(Folders, CopyFolderReportsAFailedFileAndCopiesTheRest) {
  m_fs.PutFile("/s/a", "A");
  m_fs.PutFile("/s/b", "B");
  m_fs.PutFile("/s/c", "C");
  m_fs.PutFile("/t/b", "old B");
  m_fs.FailCall(FsCall::kWrite, 2, ENOSPC);  // the copy of b
  EXPECT_EQ(CopyFolder(u"/s", u"/t", Existing::Replace), 0);
  EXPECT_EQ(m_fs.GetFile("/t/a"), "A");
  EXPECT_EQ(m_fs.GetFile("/t/b"), "old B");  // never a partial copy
  EXPECT_EQ(m_fs.GetFile("/t/c"), "C");
  // Eight entries: two folders with three files each. A temporary left by the failed copy would
  // make nine.
  EXPECT_EQ(m_fs.ListTree().size(), 8u);  // no temporaries left
  EXPECT_EQ(m_fs.OpenHandleCount(), 0);
}

TEST_F(Folders, CopyFolderReportsFoldersItCannotMakeOrRead) {
  m_fs.PutFile("/s/sub/a", "A");
  // The subfolder cannot be made because a file has its name, and the copy must report that.
  m_fs.PutFile("/t/sub", "a file where the folder should go");
  EXPECT_EQ(CopyFolder(u"/s", u"/t", Existing::Replace), 0);
  // The target could be made here, so the failure has to come from listing the missing source.
  EXPECT_EQ(CopyFolder(u"/missing", u"/t2", Existing::Replace), 0);
  EXPECT_EQ(CopyFolder(u"", u"/t2", Existing::Replace), 0);
}

TEST_F(Folders, CopyFolderIntoItself) {
  m_fs.PutFile("/s/a", "A");
  EXPECT_EQ(CopyFolder(u"/s", u"/s/copy", Existing::Replace), 1);
  // There is no "/s/copy/copy", since the lists were complete before the target folder came into
  // being.
  EXPECT_EQ(m_fs.ListTree(), (std::vector<std::string>{"/s/", "/s/a", "/s/copy/", "/s/copy/a"}));
}

// The same copy on a real disk, with dots in both a source subfolder and the target name.
TEST(FoldersOnDisk, CopyFolder) {
  orvi::test::TempFolder temp;
  const CString root = CString::FromUtf8(temp.path());
  ASSERT_EQ(CreateFolderPath(root + u"/src/a.b"), 1);
  ASSERT_EQ(WriteFileData("12345", 5, root + u"/src/a.b/f.txt", 0), 1);
  ASSERT_EQ(WriteFileData("x", 1, root + u"/src/top", 0), 1);
  EXPECT_EQ(CopyFolder(root + u"/src", root + u"/dst.1", Existing::Replace), 1);
  EXPECT_EQ(ReadUnicodeTextFile(root + u"/dst.1/a.b/f.txt").GetLength(), 1);  // 5 bytes: mark + 1 unit
  EXPECT_EQ(GetFileLength(root + u"/dst.1/top"), 1);
}

}  // namespace
