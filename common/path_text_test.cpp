#include "common/path_text.h"

#include <gtest/gtest.h>

namespace {

TEST(PathText, ToFsPathTurnsSeparatorsAndWritesUtf8) {
  struct Case {
    std::u16string path;
    std::string fsPath;
  } const cases[] = {
      {u"", ""},
      {u"C:\\data\\cache/T1.pkg", "C:/data/cache/T1.pkg"},
      {u"\\\\", "//"},
      {u"\u66f8\\\u5e93", "\xe6\x9b\xb8/\xe5\xba\x93"},    // units whose UTF-8 bytes are all high
      {u"\u5c5c\\\u815c", "\xe5\xb1\x9c/\xe8\x85\x9c"},    // units whose low byte is that of "\\"
      {u"\U00020000\\x", "\xf0\xa0\x80\x80/x"},            // a surrogate pair
      {std::u16string(u"a\xd800\\b"), "a\xef\xbf\xbd/b"},  // a lone surrogate, replaced
      {std::u16string(u"a\0\\b", 4), std::string("a\0/b", 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(ToFsPath(CString(c.path)), c.fsPath);
}

}  // namespace
