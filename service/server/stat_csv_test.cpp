/*
 * Checks the written text from a single field up to whole documents. The field table fixes quoting
 * and the leading apostrophe, the line check adds commas and CR LF, and the document tests pass
 * XML literals through both converters and compare the complete output. The tests share no state.
 */
#include "service/server/stat_csv.h"

#include <gtest/gtest.h>

namespace {

TEST(StatCsvTest, FieldsAreQuotedOnlyWhenNeededAndFormulasNeutralised) {
  const struct {
    std::u16string_view value;
    std::u16string_view written;
  } cases[] = {
      {u"plain 詞", u"plain 詞"},
      {u"", u""},
      {u"a,b", u"\"a,b\""},
      {u"say \"hi\"", u"\"say \"\"hi\"\"\""},
      {u"two\r\nlines", u"\"two\r\nlines\""},
      {u"lf\n", u"\"lf\n\""},
      {u"=SUM(A1)", u"'=SUM(A1)"},
      {u"+1", u"'+1"},
      {u"-2", u"'-2"},
      {u"@cmd", u"'@cmd"},
      {u"=a,b", u"\"'=a,b\""},
      {u"a=b", u"a=b"},
      {u"'quoted'", u"'quoted'"},
  };
  for (const auto& c : cases) EXPECT_EQ(CsvField(c.value), CString(c.written)) << CString(c.value);
  // CsvLine takes raw values and applies the field form itself, so a caller that ran CsvField
  // first would have b,c quoted twice. The empty last field still gets its comma.
  EXPECT_EQ(CsvLine({u"a", u"b,c", u""}), u"a,\"b,c\",\r\n");
}

TEST(StatCsvTest, KeywordDocumentsBecomeTheHeaderAndOneLinePerItem) {
  CString csv;
  ASSERT_TRUE(
      KeywordStatsToCsv(u"<data><result total='1'/><keywords><item keyword='a,&quot;b' number='5' />"
                        u"<item keyword=' x ' number='1' /></keywords></data>",
                        &csv));
  // The parsed keyword is a,"b, so its one quote is doubled and the field quoted; the blanks
  // around x are kept.
  EXPECT_EQ(csv, u"關鍵詞,筆數\r\n\"a,\"\"b\",5\r\n x ,1\r\n");
  ASSERT_TRUE(KeywordStatsToCsv(u"<data><result/></data>", &csv));
  EXPECT_EQ(csv, u"關鍵詞,筆數\r\n");
  // Text from before the call shows that a document which breaks off leaves csv alone.
  csv = u"kept";
  EXPECT_FALSE(KeywordStatsToCsv(u"<data><keywords>", &csv));
  EXPECT_EQ(csv, u"kept");
}

TEST(StatCsvTest, AccessDocumentsReadTheirFieldsByLogType) {
  const CString searches =
      u"<stat><item><Client>Open</Client><Under>Lib</Under><Time>2024-01-30</Time><SearchType>"
      u"<row><field>基本檢索</field><field type='Value'>4</field></row>"
      u"<row><field>主題檢索</field><field type='Value'>2</field></row></SearchType>"
      u"<Abstract>1</Abstract><Image>0</Image><Print>3</Print><Download>0</Download><Email>1</Email></item></stat>";
  CString csv;
  ASSERT_TRUE(AccessStatsToCsv(searches.view(), 1, &csv));
  // Search kinds go to their columns by name, not by document order: 主題檢索 comes second in the XML,
  // yet its 2 is written before the 4 of 基本檢索. Kinds without a row stay empty instead of becoming
  // 0.
  EXPECT_EQ(csv,
            u"ClientName,Subsidiary,時間,主題檢索,檢索歷史,基本檢索,基本檢索--二次檢索,進階檢索,瀏覽索引,"
            u"進階檢索--二次檢索,詳細資訊,全版影像,列印,下載,E-mail\r\n"
            u"Open,Lib,2024-01-30,2,,4,,,,,1,0,3,0,1\r\n");
  ASSERT_TRUE(
      AccessStatsToCsv(u"<stat><item><BaoKan>=HYPERLINK()</BaoKan><BanMing>A</BanMing><BanCi>1</BanCi>"
                       u"<ItemNumber>6</ItemNumber></item></stat>",
                       2, &csv));
  EXPECT_EQ(csv, u"報刊,版名,版次,筆數\r\n'=HYPERLINK(),A,1,6\r\n");
}

}  // namespace
