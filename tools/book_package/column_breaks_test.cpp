#include "tools/book_package/column_breaks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cstring.h"

namespace {

TEST(ColumnBreaksTest, MarksStayWithTheirCharactersAndColumnsFillEvenly) {
  const struct {
    std::u16string text;
    int cells;
    std::vector<std::u16string> columns;
  } cases[] = {
      {u"", 18, {}},
      {u"子曰", 18, {u"子曰"}},
      // Two lines of a song: not eighteen and two, but ten and ten.
      {u"关关雎鸠，在河之洲。窈窕淑女，君子好逑。", 18, {u"关关雎鸠，在河之洲。", u"窈窕淑女，君子好逑。"}},
      // Nineteen plain characters: the first column the fuller.
      {u"一二三四五六七八九十一二三四五六七八九", 18, {u"一二三四五六七八九十", u"一二三四五六七八九"}},
      // A closing quote never stands alone, nor a stop first in a column.
      {u"子曰：「巧言令色，鮮矣仁！」", 13, {u"子曰：「巧言令", u"色，鮮矣仁！」"}},
      {u"甲乙丙丁」。", 4, {u"甲乙丙", u"丁」。"}},
      {u"甲乙丙丁戊；", 5, {u"甲乙丙", u"丁戊；"}},
      // An opening mark never ends a column, even at the cost of one more.
      {u"甲乙「丙丁戊", 3, {u"甲乙", u"「丙", u"丁戊"}},
      {u"甲乙丙丁（戊）己", 4, {u"甲乙丙丁", u"（戊）己"}},
      // A character above U+FFFF fills one cell.
      {u"甲\U00020000乙丙", 2, {u"甲\U00020000", u"乙丙"}},
      // Marks too many for one column: broken against the rule, as evenly as the rest.
      {u"甲。。。。", 2, {u"甲。", u"。。", u"。"}},
  };
  for (const auto& c : cases) {
    std::vector<std::u16string> columns;
    for (const std::u16string_view column : BreakIntoColumns(c.text, c.cells)) columns.emplace_back(column);
    EXPECT_EQ(columns, c.columns) << CString(c.text).ToUtf8();
  }
}

}  // namespace
