/*
 * Feeds rows by hand into the three record classes and compares their complete XML, so grouping,
 * order and element layout are checked together. Grouping uses exact text while the sorting of
 * "<stat>" items ignores case, and several inputs are chosen to tell the two apart. Other inputs
 * carry markup characters or names without a column, to check escaping and what is left out.
 */
#include "service/server/stat_records.h"

#include <gtest/gtest.h>

#include "service/server/server_test_fixture.h"

namespace {

TEST(KeywordStatsTest, SumsExactKeywordsAndSortsByNumberKeepingFirstSeenOrderOnTies) {
  CKeywordStats stats;
  stats.Add(u"b", 1);
  stats.Add(u"a", 2);
  // Differs from "a" only in case and must stay a record of its own. It also ends level with "a",
  // whose 2 and 3 make 5, so the tie shows that the keyword added first is written first.
  stats.Add(u"A", 5);
  stats.Add(u"c", 1);
  stats.Add(u"a", 3);
  EXPECT_EQ(stats.ToXml(),
            u"<keywords><item keyword='a' number='5' /><item keyword='A' number='5' />"
            u"<item keyword='b' number='1' /><item keyword='c' number='1' /></keywords>");
  EXPECT_EQ(CKeywordStats().ToXml(), u"<keywords></keywords>");
}

TEST(EditorStatsTest, SumsShownActionsPerPairSortedIgnoringCase) {
  CEditorStats stats;
  // Days sort as text: "2024-1-10" comes before "2024-1-9" because "1" is less than "9", although
  // it is the later day and was added second.
  stats.Add(u"li", u"2024-1-9", u"修改", 2);
  stats.Add(u"li", u"2024-1-10", u"TIME", 3600);
  // 3600 and 125 add up to 3725 seconds, written as 1小時2分5秒.
  stats.Add(u"li", u"2024-1-10", u"TIME", 125);
  stats.Add(u"li", u"2024-1-10", u"統一替換", 4);
  stats.Add(u"li", u"2024-1-10", u"主題檢索", 9);  // no column of its own: counts nowhere
  stats.Add(u"Abe", u"x", u"編輯檢索", 1);
  // The id is looked up by the first text of each record; the item carries whatever number the
  // function returns, -1 included.
  const CString xml = stats.ToXml([](const CString& name) { return name == u"Abe" ? 7 : -1; });
  EXPECT_EQ(xml,
            u"<stat><item client_id='7'><Client>Abe</Client><Under>x</Under><User></User><Time>0小時0分0秒</Time>"
            u"<ModifySearch>1</ModifySearch><ReplaceSearch>0</ReplaceSearch><SingleModify>0</SingleModify>"
            u"<SingleReplace>0</SingleReplace><Modify>0</Modify><Replace>0</Replace></item>"
            u"<item client_id='-1'><Client>li</Client><Under>2024-1-10</Under><User></User><Time>1小時2分5秒</Time>"
            u"<ModifySearch>0</ModifySearch><ReplaceSearch>0</ReplaceSearch><SingleModify>0</SingleModify>"
            u"<SingleReplace>0</SingleReplace><Modify>0</Modify><Replace>4</Replace></item>"
            u"<item client_id='-1'><Client>li</Client><Under>2024-1-9</Under><User></User><Time>0小時0分0秒</Time>"
            u"<ModifySearch>0</ModifySearch><ReplaceSearch>0</ReplaceSearch><SingleModify>0</SingleModify>"
            u"<SingleReplace>0</SingleReplace><Modify>2</Modify><Replace>0</Replace></item></stat>");
}

TEST(StatRecordsTest, HostileTextsStayWellFormed) {
  // Besides the markup characters it holds U+0001, which XML 1.0 does not allow even as a
  // character reference, so replacing the five special characters would not be enough.
  const CString hostile = u"a'b\"c<d>&e\x01";
  CKeywordStats keywords;
  keywords.Add(hostile, 1);
  EXPECT_TRUE(orvi::test::IsWellFormedXml(keywords.ToXml()));
  CEditorStats editors;
  // Here the text lands in element content, while the keyword above lands in a quoted attribute;
  // the two use different escape functions.
  editors.Add(hostile, hostile, u"修改", 1);
  EXPECT_TRUE(orvi::test::IsWellFormedXml(editors.ToXml([](const CString&) { return 1; })));
}

}  // namespace

namespace {

TEST(AccessStatsTest, SearchItemsListTheKindsThatOccurredAndEveryAction) {
  CAccessStats stats(u"O<pen");
  stats.AddSearch(u"Main", u"2024-1-9", u"基本檢索", 4);
  stats.AddSearch(u"Main", u"2024-1-9", u"列印", 1);
  stats.AddSearch(u"Main", u"2024-1-9", u"基本檢索", 1);
  stats.AddSearch(u"Main", u"2024-1-9", u"修改", 7);  // an editor action: no column
  // Branch has no other row, so it must not appear at all, whereas Main keeps its item because of
  // its other rows.
  stats.AddSearch(u"Branch", u"2024-1-9", u"修改", 7);
  EXPECT_EQ(stats.SearchesXml(),
            u"<stat><item><Client>O&lt;pen</Client><Under>Main</Under><Time>2024-1-9</Time><SearchType>"
            u"<row><field>基本檢索</field><field type='Value'>5</field></row></SearchType><Abstract>0</Abstract>"
            u"<Image>0</Image><Print>1</Print><Download>0</Download><Email>0</Email></item></stat>");
  stats.AddPaper(u"Daily", u"A", u"2", 3);
  // "daily" and "Daily" are separate records but compare equal when sorted, as do their edition
  // names. The edition then decides, which puts this later row first.
  stats.AddPaper(u"daily", u"A", u"1", 1);
  // Joins the first row of the same three texts: 3 + 2 = 5.
  stats.AddPaper(u"Daily", u"A", u"2", 2);
  EXPECT_EQ(stats.PapersXml(),
            u"<stat><item><BaoKan>daily</BaoKan><BanMing>A</BanMing><BanCi>1</BanCi><ItemNumber>1</ItemNumber></item>"
            u"<item><BaoKan>Daily</BaoKan><BanMing>A</BanMing><BanCi>2</BanCi><ItemNumber>5</ItemNumber></item>"
            u"</stat>");
}

}  // namespace
