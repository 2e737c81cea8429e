/*
 * Checks the shown forms against fixed texts, then sends one awkward path through the whole round:
 * made into a row, parsed as XML and shown again.
 */
#include "ui/jobs/progress_text.h"

#include <gtest/gtest.h>

#include "common/xml_access.h"

namespace {

TEST(ProgressTextTest, FieldsShowInBracketsAndRowsReadBackTheirEntities) {
  const struct {
    const char16_t* text;
    const char16_t* bracketed;
    const char16_t* shownRow;
  } cases[] = {
      {u"<field>a</field><field>b</field>", u"[a]--[b]", u"[a]--[b]"},
      {u"plain", u"plain", u"plain"},
      {u"<row><field>x &amp; &lt;y&gt;</field></row>", u"<row>[x &amp; &lt;y&gt;]</row>", u"[x & <y>]"},
      {u"<field>&amp;lt;</field>", u"[&amp;lt;]", u"[&lt;]"},
  };
  // Each text goes through both functions, so the table also shows where they differ:
  // BracketFields leaves entities and row tags alone, ShowRow resolves them.
  for (const auto& c : cases) {
    EXPECT_EQ(BracketFields(c.text), c.bracketed) << CString(c.text).ToUtf8();
    EXPECT_EQ(ShowRow(c.text), c.shownRow) << CString(c.text).ToUtf8();
  }
}

TEST(ProgressTextTest, ARowOfAPathWithMarkupStaysWellFormedAndShowsThePath) {
  const CString row = MakeReportRow(u"/books/a&b<c>.okb", u"成功添加");
  // Parsing proves the escaping: an unescaped "&" or "<c>" from the path would break the document
  // or add an element.
  const CXmlDocumentPtr table = LoadXmlString((u"<table>" + row + u"</table>").view());
  ASSERT_TRUE(table);
  const std::vector<CXmlNode> fields = table->SelectNodes(u"//table/row/field");
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].GetText(), u"/books/a&b<c>.okb");
  EXPECT_EQ(ShowRow(row), u"[/books/a&b<c>.okb]--[成功添加]");
  EXPECT_EQ(MakeStatusLine(u"", u"done"), u"   done");
}

}  // namespace
