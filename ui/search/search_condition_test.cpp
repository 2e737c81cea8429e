/*
 * Pins down the text forms of CSearchCondition: both request expressions, the XML round trip, the
 * option labels and the display texts. Most tests build their input with Condition and compare
 * complete strings, so a change in marker order or separators fails. ToXml also serves as a short
 * way to compare conditions, but it leaves out the mask and the version, which need checks of
 * their own. The tests that need interface labels load them through SourceTexts from the source
 * tree.
 */
#include "ui/search/search_condition.h"

#include <gtest/gtest.h>

#include "tests/support/test_paths.h"
#include "ui/platform/qt_text.h"
#include "ui/platform/ui_text.h"

namespace {

CUiTexts SourceTexts(int codePage) { return CUiTexts(CString::FromUtf8(orvi::test::SourceDir() + "/"), codePage); }

// Takes the fields in the order of the members. The mask and version defaults equal those of a
// fresh condition, so a case names them only when they matter.
CSearchCondition Condition(const char16_t* title, const char16_t* creator, const char16_t* abstract,
                           const char16_t* keyword, int options, int mask = 0, const char16_t* version = u"") {
  CSearchCondition condition;
  condition.m_title = title;
  condition.m_creator = creator;
  condition.m_abstract = abstract;
  condition.m_keyword = keyword;
  condition.m_options = options;
  condition.m_variantMask = mask;
  condition.m_version = version;
  return condition;
}

TEST(SearchConditionTest, BuildsBothExpressionsFromFieldsOptionsMaskAndVersion) {
  struct Case {
    CSearchCondition condition;
    const char16_t* expr;
    const char16_t* expr2;
  };
  // The rows go from single fields to combinations. Options 12 sets both scope bits and must give
  // no field marker; 1|2|4|16|32 shows the marker order and that the match bits add nothing;
  // options 2 with mask 0 must still write variant=0.
  const Case cases[] = {
      {Condition(u"", u"", u"", u"", 0), u"", u""},
      {Condition(u"", u"", u"仁", u"", 0), u"(仁)≮field=description≯", u""},
      {Condition(u"论语", u"", u"仁", u"", 2, 5), u"(论语)≮field=title≯ + (仁)≮field=description≯≮variant=5≯", u""},
      {Condition(u"论语", u"孔子", u"仁", u"", 0),
       u"(论语)≮field=title≯ + (孔子)≮field=creator≯ + (仁)≮field=description≯", u""},
      {Condition(u"", u"孔子", u"", u"", 0), u"(孔子)≮field=creator≯", u""},
      // No lone variant marker, and no full-text expression without a keyword.
      {Condition(u"", u"", u"", u"", 63, 7, u"V1"), u"", u""},
      {Condition(u"", u"", u"", u"学而", 0), u"", u"(学而)"},
      {Condition(u"", u"", u"", u"学而", 12), u"", u"(学而)"},
      {Condition(u"", u"", u"", u"学而", 4), u"", u"(学而)≮field=big≯"},
      {Condition(u"", u"", u"", u"学而", 8), u"", u"(学而)≮field=small≯"},
      {Condition(u"", u"", u"", u"学而", 1 | 2 | 4 | 16 | 32, 9, u"V1"), u"",
       u"(学而)≮field=big≯≮fuzzy=1≯≮variant=9≯≮version=V1≯"},
      {Condition(u"", u"", u"", u"学而", 8 | 1, 0, u"V2"), u"", u"(学而)≮field=small≯≮fuzzy=1≯≮version=V2≯"},
      {Condition(u"", u"", u"", u"学而", 2, 0), u"", u"(学而)≮variant=0≯"},
      {Condition(u"诗", u"", u"", u"甲%7乙", 2, 3), u"(诗)≮field=title≯≮variant=3≯", u"(甲%7乙)≮variant=3≯"},
  };
  for (const Case& c : cases) {
    // Names the failing row by its XML. Rows that differ only in mask or version would look alike
    // here.
    SCOPED_TRACE(ToQString(c.condition.ToXml()).toStdString());
    EXPECT_EQ(c.condition.BuildBibliographicExpression(), CString(c.expr));
    EXPECT_EQ(c.condition.BuildFulltextExpression(), CString(c.expr2));
    EXPECT_EQ(c.condition.HasFulltextKeyword(), !c.condition.m_keyword.IsEmpty());
  }
}

TEST(SearchConditionTest, XmlFormRestoresTextsAndOptionsButNotMaskOrVersion) {
  // Options 37 is 32 + 4 + 1. The texts hold markup, both kinds of quote and outer blanks, all of
  // which must survive the round trip.
  const CSearchCondition written = Condition(u"a&b", u"<i>x</i>", u" 仁 > 义 ", u"'\"学\"'", 37, 9, u"V1");
  EXPECT_EQ(written.ToXml(),
            CString(u"<search option='37'><title>a&amp;b</title><creator>&lt;i&gt;x&lt;/i&gt;"
                    u"</creator><abstract> 仁 &gt; 义 </abstract><keyword>'\"学\"'</keyword></search>"));
  // The mask 4 and version V7 differ from the written 9 and V1, so the checks below would notice
  // if FromXml reset or replaced them.
  CSearchCondition read = Condition(u"", u"", u"", u"", 0, 4, u"V7");
  ASSERT_TRUE(read.FromXml(written.ToXml()));
  EXPECT_EQ(read.m_title, written.m_title);
  EXPECT_EQ(read.m_creator, written.m_creator);
  EXPECT_EQ(read.m_abstract, written.m_abstract);
  EXPECT_EQ(read.m_keyword, written.m_keyword);
  EXPECT_EQ(read.m_options, 37);
  EXPECT_EQ(read.m_variantMask, 4);
  EXPECT_EQ(read.m_version, CString(u"V7"));
}

TEST(SearchConditionTest, FromXmlChangesNothingOnBadTextAndKeepsFieldsWhoseNodeIsMissing) {
  const CSearchCondition before = Condition(u"T", u"C", u"A", u"K", 5, 2, u"V");
  // The last text breaks off in a mismatched end tag after a valid option and title, so a reader
  // that assigned while parsing would be caught.
  for (const char16_t* bad : {u"", u"not xml", u"<search option='1'><title>x</search>"}) {
    CSearchCondition condition = before;
    EXPECT_FALSE(condition.FromXml(bad));
    // This compares the options and the four texts; the mask and version are not part of the XML.
    EXPECT_EQ(condition.ToXml(), before.ToXml());
  }
  CSearchCondition condition = before;
  // The creator and abstract nodes are missing and keep C and A, while the empty keyword node must
  // clear K.
  ASSERT_TRUE(condition.FromXml(u"<search><title>新</title><keyword></keyword></search>"));
  EXPECT_EQ(condition.m_title, CString(u"新"));
  EXPECT_EQ(condition.m_creator, CString(u"C"));
  EXPECT_EQ(condition.m_abstract, CString(u"A"));
  EXPECT_EQ(condition.m_keyword, CString());
  EXPECT_EQ(condition.m_options, 0);  // a missing attribute reads as 0
}

TEST(SearchConditionTest, ClearEmptiesTheTextsOnly) {
  CSearchCondition condition = Condition(u"T", u"C", u"A", u"K", 5, 2, u"V");
  condition.Clear();
  // The expected condition keeps options 5, so this one comparison shows both that the texts are
  // gone and that the options stayed.
  EXPECT_EQ(condition.ToXml(), Condition(u"", u"", u"", u"", 5).ToXml());
  EXPECT_EQ(condition.m_variantMask, 2);
  EXPECT_EQ(condition.m_version, CString(u"V"));
}

TEST(SearchConditionTest, MatchFlagsAreBits16And32) {
  EXPECT_EQ(Condition(u"", u"", u"", u"", 16).ShowsMatchCount(), 1);
  EXPECT_EQ(Condition(u"", u"", u"", u"", 16).ShowsMatchContext(), 0);
  EXPECT_EQ(Condition(u"", u"", u"", u"", 32).ShowsMatchContext(), 1);
  // 15 sets all four lower bits, none of which may count as the match count bit.
  EXPECT_EQ(Condition(u"", u"", u"", u"", 15).ShowsMatchCount(), 0);
}

TEST(SearchConditionTest, OptionTextsFollowTheCodePageAndOnlySingleBitsHaveOne) {
  EXPECT_EQ(CSearchCondition::GetOptionText(1, 936), CString(u"模糊检索"));
  EXPECT_EQ(CSearchCondition::GetOptionText(2, 950), CString(u"應用漢字關聯"));
  // Code page 0 stands for any value outside 936 and 932; all of those get the Traditional label.
  EXPECT_EQ(CSearchCondition::GetOptionText(2, 0), CString(u"應用漢字關聯"));
  EXPECT_EQ(CSearchCondition::GetOptionText(8, 932), CString(u"注釈の中から検索"));
  EXPECT_EQ(CSearchCondition::GetOptionText(32, 936), CString(u"显示匹配上下文"));
  for (const int codePage : {936, 932, 950}) {
    for (const int bit : CSearchCondition::kOptionRows)
      EXPECT_FALSE(CSearchCondition::GetOptionText(bit, codePage).IsEmpty());
    // 3 and 12 are sums of two bits, 64 is the next bit after the last option, and -1 has every
    // bit set, so a lookup by bit test would wrongly find labels.
    for (const int other : {0, 3, 64, -1, 12}) EXPECT_EQ(CSearchCondition::GetOptionText(other, codePage), CString());
  }
}

TEST(SearchConditionTest, DisplayAndFilterTextsUseTheInterfaceLabels) {
  const CUiTexts texts = SourceTexts(936);
  // The labels are read from the same tables the code uses, so a changed wording does not fail
  // this test.
  const CString title = texts.GetUiText(u"题名");
  const CString creator = texts.GetUiText(u"作者");
  const CString abstract = texts.GetUiText(u"简介");
  // Without these two checks, missing labels would make both sides of the comparisons below
  // equally empty between the brackets, and the test would still pass.
  ASSERT_FALSE(title.IsEmpty());
  ASSERT_FALSE(texts.GetUiTextById(1200001).IsEmpty());

  // The title is set too but must not show, because the keyword takes precedence.
  EXPECT_EQ(Condition(u"论语", u"", u"", u"学而", 0).GetDisplayText(texts),
            FormatText(u"[%s]:学而", texts.GetUiTextById(1200001)));
  EXPECT_EQ(Condition(u"论语", u"孔子", u"仁", u"", 0).GetDisplayText(texts),
            FormatText(u"[%s]:论语,[%s]:孔子,[%s]:仁", title, creator, abstract));
  // With the first two fields empty, no comma may come before the abstract.
  EXPECT_EQ(Condition(u"", u"", u"仁", u"", 0).GetDisplayText(texts), FormatText(u"[%s]:仁", abstract));
  EXPECT_EQ(Condition(u"", u"", u"", u"", 0).GetDisplayText(texts), CString());

  EXPECT_EQ(Condition(u"论语", u"孔子", u"仁", u"", 0).GetFilterText(texts),
            FormatText(u"[%s]:论语\r\n[%s]:孔子\r\n", title, creator));
  EXPECT_EQ(Condition(u"", u"孔子", u"", u"", 0).GetFilterText(texts), FormatText(u"[%s]:孔子\r\n", creator));
  // The abstract is not part of the book filter, so on its own it gives no line.
  EXPECT_EQ(Condition(u"", u"", u"仁", u"", 0).GetFilterText(texts), CString());
}

TEST(SearchConditionTest, EveryInterfaceTextTheSearchPiecesUseExistsInEachCodePage) {
  for (const int codePage : {936, 950, 932}) {
    const CUiTexts texts = SourceTexts(codePage);
    for (const char16_t* key : {u"题名", u"作者", u"简介"}) EXPECT_FALSE(texts.GetUiText(key).IsEmpty()) << codePage;
    for (const int id : {1200001, 1100001, 1100002, 1100018, 1100019, 1100020, 1100021}) {
      // The id and code page are streamed so that a failure names the missing entry.
      EXPECT_FALSE(texts.GetUiTextById(id).IsEmpty()) << id << " in " << codePage;
    }
  }
}

}  // namespace
