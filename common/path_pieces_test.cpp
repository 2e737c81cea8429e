/*
 * Checks the path functions against literal paths written with backslashes, slashes and a mix of
 * both. One table runs the same path through the name, title and folder functions, so that their
 * different treatment of dots shows side by side; the remaining tests cover adding, finding and
 * joining separators.
 */
#include "common/path_pieces.h"

#include <gtest/gtest.h>

namespace {

struct PieceCase {
  const char16_t* path;
  const char16_t* fileName;
  const char16_t* fileTitle;
  const char16_t* folderPath;
};

TEST(PathPieces, NamesTitlesAndFoldersWithEitherSeparator) {
  // The edge rows matter most: "C:\a\b" has no dot and is returned whole as its own folder, while
  // ".hidden" has its only dot at position 0 and so an empty title.
  const PieceCase cases[] = {
      {u"C:\\a\\b.txt", u"b.txt", u"b", u"C:\\a\\"},
      {u"C:\\a\\b", u"b", u"b", u"C:\\a\\b"},
      {u"C:\\a.b\\c", u"c", u"c", u"C:\\a.b\\"},
      {u"C:\\dir\\sub", u"sub", u"sub", u"C:\\dir\\sub"},
      {u"C:\\dir\\f.txt", u"f.txt", u"f", u"C:\\dir\\"},
      {u"C:\\d.x\\name", u"name", u"name", u"C:\\d.x\\"},
      {u"a.b.c", u"a.b.c", u"a.b", u"a.b.c"},
      {u"/home/u/b.txt", u"b.txt", u"b", u"/home/u/"},
      {u"/home/j.smith/v1.2", u"v1.2", u"v1", u"/home/j.smith/"},
      {u"/mixed\\sep/x.y", u"x.y", u"x", u"/mixed\\sep/"},
      {u"/folder/", u"", u"", u"/folder/"},
      {u".hidden", u".hidden", u"", u".hidden"},
      {u"", u"", u"", u""},
  };
  for (const PieceCase& c : cases) {
    // Adds the path to any failure message, since all rows share the same three checks.
    SCOPED_TRACE(CString(c.path));
    EXPECT_EQ(GetFileName(c.path), c.fileName);
    EXPECT_EQ(GetFileTitle(c.path), c.fileTitle);
    EXPECT_EQ(GetFolderPath(c.path), c.folderPath);
  }
}

TEST(PathPieces, AddBackslash) {
  EXPECT_EQ(AddBackslash(u""), u"");
  EXPECT_EQ(AddBackslash(u"/data"), u"/data/");
  EXPECT_EQ(AddBackslash(u"/data/"), u"/data/");
  EXPECT_EQ(AddBackslash(u"C:\\data\\"), u"C:\\data\\");
  EXPECT_EQ(AddBackslash(u"/data") + u"storage/x", u"/data/storage/x");
}

TEST(PathPieces, FindBackslashes) {
  // Positions count from 0: 'C' and ':' take 0 and 1, so the first separator is at 2.
  EXPECT_EQ(FindBackslashes(u"C:\\a/b\\c"), (std::vector<int>{2, 4, 6}));
  EXPECT_EQ(FindBackslashes(u"/"), (std::vector<int>{0}));
  EXPECT_TRUE(FindBackslashes(u"name").empty());
}

TEST(PathPieces, JoinPath) {
  EXPECT_EQ(JoinPath(u"/a", u"b"), u"/a/b");
  EXPECT_EQ(JoinPath(u"/a/", u"b"), u"/a/b");
  EXPECT_EQ(JoinPath(u"/a/", u"//b/c"), u"/a/b/c");
  EXPECT_EQ(JoinPath(u"C:\\a\\", u"\\b"), u"C:\\a\\b");
  EXPECT_EQ(JoinPath(u"", u"b"), u"b");
  EXPECT_EQ(JoinPath(u"/a", u""), u"/a/");
  EXPECT_EQ(JoinPath(u"/a", u"\\/"), u"/a/");
  // Only the unit itself separates: not one whose low byte is that of "\\".
  EXPECT_EQ(JoinPath(u"\u66f8\u5c5c", u"\u815c"), u"\u66f8\u5c5c/\u815c");
  EXPECT_EQ(JoinPath(u"\u66f8\\", u"\\\u5e93"), u"\u66f8\\\u5e93");
}

}  // namespace
