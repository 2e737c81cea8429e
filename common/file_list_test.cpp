/*
 * Checks wildcard matching from a table of pattern and name pairs, and the folder searches against
 * a small tree in an in-memory double that can be told to fail. The expected lists fix the order
 * as well as the content of the results. Links are tried in a real temporary folder instead, since
 * the loop there is made with symlink.
 */
#include "common/file_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/file_util.h"
#include "platform/file_system.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::FaultFileSystem;
using orvi::test::FsCall;

std::vector<CString> Paths(const CFileList& list) {
  std::vector<CString> out;
  for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetAt(i));
  return out;
}

TEST(MatchWildcard, WindowsRules) {
  struct Case {
    const char16_t* pattern;
    const char16_t* name;
    bool match;
  };
  const Case cases[] = {
      {u"*.*", u"name.txt", true},
      {u"*.*", u"noextension", true},
      {u"*.*", u".hidden", true},
      {u"*", u"anything.at.all", true},
      {u"*.xml", u"config.xml", true},
      {u"*.xml", u"CONFIG.XML", true},
      {u"*.xMl", u"config.xml", true},
      {u"*.xml", u"config.xml.bak", false},
      {u"*.xml", u"configxml", false},
      {u"item_?.dat", u"item_1.dat", true},
      {u"item_?.dat", u"item_12.dat", false},
      {u"item_?.dat", u"item_.dat", false},
      {u"?", u"\U00020000", true},  // one character, two units
      {u"??", u"\U00020000", false},
      {u"a*b*c", u"aXXbYYc", true},
      {u"a*b*c", u"aXXbYY", false},
      {u"**", u"", true},
      {u"*.dat", u"x.dat", true},
      {u"f.*", u"f", true},
      {u"f.*", u"fx", false},
      {u"\u00C9*", u"\u00E9x", false},  // only ASCII letters fold
      {u"", u"", true},
      {u"", u"a", false},
  };
  for (const Case& c : cases) {
    // Names the failing pair, which the plain true or false of the comparison would not show.
    SCOPED_TRACE(CString(c.pattern) + u" ~ " + CString(c.name));
    EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match);
  }
}

class FileListTest : public orvi::test::WithFaultFileSystem {
 protected:
  void SetUp() override {
    // The double lists in descending order; the results must not depend on it.
    m_fs.PutFile("/r/b.txt", "");
    m_fs.PutFile("/r/A.TXT", "");
    m_fs.PutFile("/r/a.dat", "");
    m_fs.PutFile("/r/z/c.txt", "");
    m_fs.PutFile("/r/z/y/d.txt", "");
    m_fs.PutFile("/r/m.d/e.txt", "");
    // FindFiles must leave this folder out although "*.txt" fits its name, and FindFolders must
    // list it.
    m_fs.PutFolder("/r/m.d/n.txt");  // a folder whose name matches
  }
};

TEST_F(FileListTest, FindFilesWithoutRecursion) {
  CFileList list;
  EXPECT_EQ(list.FindFiles(u"/r", u"*.txt", 1), 1);
  EXPECT_EQ(Paths(list), (std::vector<CString>{u"/r/A.TXT", u"/r/b.txt"}));
  EXPECT_FALSE(list.HadErrors());
}

TEST_F(FileListTest, FindFilesRecursesDepthFirstInCodeUnitOrder) {
  CFileList list(1);
  EXPECT_EQ(list.FindFiles(u"/r/", u"*.*", 1), 1);
  // The files of /r come first, "A.TXT" leading because 'A' (0x41) sorts before 'a' (0x61); only
  // then are m.d and z entered.
  EXPECT_EQ(Paths(list), (std::vector<CString>{u"/r/A.TXT", u"/r/a.dat", u"/r/b.txt", u"/r/m.d/e.txt", u"/r/z/c.txt",
                                               u"/r/z/y/d.txt"}));
  // Without clearing, a second search appends.
  EXPECT_EQ(list.FindFiles(u"\\r\\z", u"c.*", 0), 1);
  // Six paths from the first search and /r/z/c.txt from the second; "c.*" does not fit d.txt in
  // the subfolder.
  EXPECT_EQ(list.GetCount(), 7);
  // The folder text stays as the caller wrote it; only the joining separator is added.
  EXPECT_EQ(list.GetAt(6), u"\\r\\z/c.txt");
  EXPECT_EQ(list.FindFiles(u"/r", u"*.txt", 1), 1);
  EXPECT_EQ(list.GetCount(), 5);
}

TEST_F(FileListTest, FindFoldersListsEachFolderBeforeItsSubfolders) {
  CFileList list(1);
  EXPECT_EQ(list.FindFolders(u"/r", 1), 1);
  EXPECT_EQ(Paths(list), (std::vector<CString>{u"/r/m.d", u"/r/m.d/n.txt", u"/r/z", u"/r/z/y"}));
  CFileList flat;
  EXPECT_EQ(flat.FindFolders(u"/r", 1), 1);
  EXPECT_EQ(Paths(flat), (std::vector<CString>{u"/r/m.d", u"/r/z"}));
}

TEST_F(FileListTest, SortIsByCodeUnit) {
  CFileList list(1);
  list.FindFolders(u"/r", 1);
  // Appended behind the folders, so /r/A.TXT stands after /r/z/y and Sort has real work to do.
  list.FindFiles(u"/r", u"*", 0);
  EXPECT_EQ(list.Sort(), 1);
  const std::vector<CString> paths = Paths(list);
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
  EXPECT_EQ(paths.front(), u"/r/A.TXT");  // 'A' < 'a'
}

TEST_F(FileListTest, EmptyFolderAndUnreadableFolders) {
  CFileList list(1);
  EXPECT_EQ(list.FindFiles(u"", u"*.*", 1), 0);
  EXPECT_EQ(list.FindFolders(nullptr, 1), 0);
  // A missing folder is not a refused call: the result is 1, and only HadErrors shows that nothing
  // could be read.
  EXPECT_EQ(list.FindFiles(u"/missing", u"*.*", 1), 1);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_TRUE(list.HadErrors());
  m_fs.FailCall(FsCall::kList, 3);  // /r, /r/m.d, then /r/m.d/n.txt fails
  EXPECT_EQ(list.FindFiles(u"/r", u"*.*", 1), 1);
  EXPECT_TRUE(list.HadErrors());
  // The failed folder is empty, so all six files are still found; the walk went on to /r/z after
  // the failure.
  EXPECT_EQ(list.GetCount(), 6);
}

TEST(FileListOnDisk, LinkedFoldersAreListedButNotEntered) {
  orvi::test::TempFolder temp;
  const CString root = CString::FromUtf8(temp.path());
  ASSERT_EQ(WriteFileData("x", 1, root + u"/f.txt", 0), 1);
  // The link points at the folder that holds it, so a search that entered it would find f.txt
  // again as loop/f.txt.
  ASSERT_EQ(symlink(temp.path().c_str(), temp.Join("loop").c_str()), 0);
  CFileList files(1);
  files.FindFiles(root, u"*.*", 1);
  EXPECT_EQ(Paths(files), (std::vector<CString>{root + u"/f.txt"}));
  CFileList folders(1);
  folders.FindFolders(root, 1);
  EXPECT_EQ(Paths(folders), (std::vector<CString>{root + u"/loop"}));
}

}  // namespace
