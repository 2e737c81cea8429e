/*
 * Checks how class path texts are cut into names, which units are replaced, and which names count
 * as holding a separator. Segments turns the resulting names into standard strings, so that whole
 * lists can be compared at once.
 */
#include "storage/tables/classify_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::u16string> Segments(std::u16string_view path) {
  std::vector<std::u16string> out;
  for (const CString& segment : ClassifyPathSegments(path)) out.push_back(segment.str());
  return out;
}

TEST(ClassifyPath, EverySeparatorSplitsAndEmptySegmentsAreDropped) {
  const struct {
    std::u16string_view path;
    std::vector<std::u16string> segments;
  } cases[] = {
      {u"經部/易類", {u"經部", u"易類"}},
      {u"經部\\易類", {u"經部", u"易類"}},
      {u"經部-易類", {u"經部", u"易類"}},
      {u"經部\uFF0F易類", {u"經部", u"易類"}},
      {u"經部/易類//", {u"經部", u"易類"}},
      {u"/經部//易類", {u"經部", u"易類"}},
      {u"經部", {u"經部"}},
      {u"", {}},
      {u"/-\\\uFF0F", {}},
      {u" 經部 / 易類", {u" 經部 ", u" 易類"}},  // blanks are part of the name
  };
  for (const auto& c : cases) EXPECT_EQ(Segments(c.path), c.segments) << CString(c.path);
}

TEST(ClassifyPath, QuotesBecomeTypographicAndOtherUnitsStay) {
  // The U+2019 already in the input comes out unchanged, so normalising a name a second time gives
  // the same text.
  EXPECT_EQ(Segments(u"a'b\"c&d<e\u2019"), std::vector<std::u16string>{u"a\u2019b\u201Dc&d<e\u2019"});
  // A supplementary character passes as its two units.
  EXPECT_EQ(Segments(u"\U00020000/x"), (std::vector<std::u16string>{u"\U00020000", u"x"}));
}

TEST(ClassifyPath, NamesThatNoPathReaches) {
  for (const std::u16string_view name : {u"a/b", u"a\\b", u"a-b", u"a\uFF0Fb"}) {
    EXPECT_TRUE(HasClassifyPathSeparator(name)) << CString(name);
  }
  // U+2010 looks like '-' but is a different unit, and an apostrophe is replaced rather than cut
  // at, so neither is a separator.
  for (const std::u16string_view name : {u"", u"經部", u"a'b", u"a\u2010b"}) {
    EXPECT_FALSE(HasClassifyPathSeparator(name)) << CString(name);
  }
}

}  // namespace
