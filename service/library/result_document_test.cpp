#include "service/library/result_document.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(ResultDocument, PagesStayInsideTheList) {
  struct Case {
    int start;
    int number;
    size_t listSize;
    size_t first;
    size_t count;
  };
  const Case cases[] = {
      {20, 10, 25, 20, 5},            // a short last page
      {0, 10, 25, 0, 10},             // a full first page
      {25, 10, 25, 25, 0},            // start at the end: no entries
      {30, 10, 25, 25, 0},            // start past the end
      {-5, 3, 25, 0, 3},              // a negative start counts from the front
      {3, -1, 25, 3, 0},              // a negative number gives an empty page
      {3, 0, 25, 3, 0},               //
      {INT_MAX, INT_MAX, 25, 25, 0},  // huge values never overflow
      {3, INT_MAX, 25, 3, 22},        //
      {INT_MIN, INT_MAX, 25, 0, 25},  //
      {0, 10, 0, 0, 0},               // an empty list
  };
  for (const Case& c : cases) {
    const CResultPage page = PageOfList(c.start, c.number, c.listSize);
    EXPECT_EQ(page.first, c.first) << c.start << "," << c.number;
    EXPECT_EQ(page.count, c.count) << c.start << "," << c.number;
  }
}

TEST(ResultDocument, RanksCountFromTheStartOfThePage) {
  EXPECT_EQ(EntryRank(20, 0), 21);
  EXPECT_EQ(EntryRank(20, 4), 25);
  EXPECT_EQ(EntryRank(-5, 0), 1);
  EXPECT_EQ(EntryRank(INT_MAX, 1), int64_t{INT_MAX} + 2);
}

TEST(ResultDocument, EntriesEscapeValuesAndKeepMarkup) {
  const CString doi = u"10.1/a'b\"c<d&e";
  EXPECT_EQ(CatalogueItemXml(40000001, doi, 3, u"<title>書</title>"),
            u"<item metadata_id='40000001' doi='10.1/a&apos;b&quot;c&lt;d&amp;e' pos='3'><title>書</title></item>");
  EXPECT_EQ(SectionHeadXml(doi, 12, u"卷<一>", u"學&而"),
            u"<section DOI='10.1/a&apos;b&quot;c&lt;d&amp;e' pos='12'><position>卷&lt;一&gt;</position>"
            u"<title>學&amp;而</title>");
  EXPECT_EQ(SectionMatchXml(7), u"<match>7</match>");
  EXPECT_EQ(BookEntryXml(u"A&B"), u"<book doi='A&amp;B' />");
  EXPECT_EQ(BookEntryXml(u"A", u"'論語'"), u"<book doi='A' title='&apos;論語&apos;' />");
  EXPECT_EQ(TocEntryXml(u"A/<c>"), u"<chapter doi='A/&lt;c&gt;'/>");
  EXPECT_EQ(ClassNameXml(u"圖書:a<b"), u"<classname>圖書:a&lt;b</classname>");
}

}  // namespace
