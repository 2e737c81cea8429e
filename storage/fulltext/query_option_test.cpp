/*
 * Checks ParseQueryOption with a table of texts and at its length limit. Kind, value and text are
 * compared one by one, so a failure shows which part differs.
 */
#include "storage/fulltext/query_option.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr QueryOptionKind kNone = QueryOptionKind::kNone;
constexpr QueryOptionKind kFuzzy = QueryOptionKind::kFuzzy;
constexpr QueryOptionKind kField = QueryOptionKind::kField;
constexpr QueryOptionKind kVariant = QueryOptionKind::kVariant;
constexpr QueryOptionKind kVersion = QueryOptionKind::kVersion;
constexpr QueryOptionKind kNp = QueryOptionKind::kNoPunctuation;

struct OptionCase {
  std::u16string text;
  // An expected {} stands for kNone, 0 and no text, so a half-read option must leave nothing
  // behind.
  CQueryOption expected;
};

// Only the first "=" splits off the name, which is why "field=a=b" keeps "a=b" as its text. A
// field value is tried as text and number first and falls back to a plain word.
TEST(QueryOptionTest, ReadsNamesAndValuesAsScanfWould) {
  const std::vector<OptionCase> cases = {
      {u"fuzzy=2", {kFuzzy, 2, u""}},
      {u"FUZZY=2", {kFuzzy, 2, u""}},
      {u"fuzzy= \t-3", {kFuzzy, -3, u""}},  // %d skips white space and takes a sign
      {u"fuzzy=+4", {kFuzzy, 4, u""}},
      {u"fuzzy=7abc", {kFuzzy, 7, u""}},  // trailing text is not read
      {u"fuzzy=99999999999", {kFuzzy, INT32_MAX, u""}},
      {u"variant=4096", {kVariant, 4096, u""}},
      {u"np=1", {kNp, 1, u""}},
      {u"version=ed1", {kVersion, 0, u"ed1"}},
      {u"version=  ed1 ed2", {kVersion, 0, u"ed1"}},  // %s skips white space, stops at the next
      {u"field=title", {kField, 1, u"title"}},
      {u"field=title,3", {kField, 3, u"title"}},
      {u"field=a b,2", {kField, 2, u"a b"}},        // %[^,] keeps blanks
      {u"field=title,x", {kField, 1, u"title,x"}},  // the type does not read: the whole word, type 1
      {u"field=a=b", {kField, 1, u"a=b"}},
      // Nothing that does not read is kept.
      {u"fuzzy=", {}},
      {u"fuzzy=x", {}},
      {u"fuzzy=-", {}},
      {u"fuzzy", {}},
      {u"=2", {}},
      {u" fuzzy=2", {}},  // the name includes the blank
      {u"version=", {}},
      {u"version=   ", {}},
      {u"field=", {}},
      {u"colour=red", {}},
      {u"", {}},
  };
  for (const OptionCase& c : cases) {
    const CQueryOption option = ParseQueryOption(c.text);
    // EXPECT, unlike ASSERT, lets the loop go on to the remaining cases after a mismatch.
    EXPECT_EQ(option.kind, c.expected.kind) << CString(c.text);
    EXPECT_EQ(option.value, c.expected.value) << CString(c.text);
    EXPECT_EQ(option.text, c.expected.text) << CString(c.text);
  }
}

TEST(QueryOptionTest, TextsOfAHundredUnitsOrMoreAreDropped) {
  const std::u16string name = u"version=";
  // "version=" has 8 units, so 91 more make 99, the longest text that is still read.
  const std::u16string shortest = name + std::u16string(kMaxQueryOptionLength - 1 - name.size(), u'v');
  EXPECT_EQ(ParseQueryOption(shortest).kind, kVersion);
  // One unit more makes 100, which is refused before the name is looked at.
  EXPECT_EQ(ParseQueryOption(shortest + u"v").kind, kNone);
  EXPECT_EQ(ParseQueryOption(std::u16string(100000, u'=')).kind, kNone);
}

}  // namespace
