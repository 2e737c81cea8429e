#include "common/path_text.h"

#include <gtest/gtest.h>

TEST(PathText, ToFsPathTurnsEveryBackslashAndKeepsTheRest) {
  struct Case {
    const char16_t* path;
    const char* fsPath;
  };
  const Case cases[] = {
      {u"", ""},
      {u"C:\\data\\書\\1.pak", "C:/data/\xE6\x9B\xB8/1.pak"},
      {u"/a/\\\\b\\", "/a///b/"},
      {u"\U00020000\\x", "\xF0\xA0\x80\x80/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(ToFsPath(c.path), c.fsPath);
  // A lone surrogate is written as ToUtf8 writes it.
  const CString lone(u"a\\\xD800");
  EXPECT_EQ(ToFsPath(lone), CString(u"a/\xD800").ToUtf8());
}
