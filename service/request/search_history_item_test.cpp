/*
 * Checks the item's XML forms, its description and its merging into a request against exact
 * expected texts. The fixture supplies fake services with two captions and a stylesheet folder of
 * its own, so each test decides whether query XML and a stylesheet exist and thereby which way a
 * description is built. Expressions are written in plain text and coded by the helpers. The shared
 * stylesheet cache is released around each test, so stylesheets do not carry over from one to the
 * next.
 */
#include "service/request/search_history_item.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/letter_hex.h"
#include "common/xml_access.h"
#include "common/xsl_template_cache.h"
#include "platform/file_system.h"
#include "service/request/fake_request_services.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

// Codes plain text the way items and requests hold expressions, which keeps the cases below
// readable.
CString LH(const CString& text) { return EncodeLetterHex(text); }

// Takes the expression in plain text and codes it; the other fields are stored as given, without
// the changes a request makes to its parameters.
CSearchHistoryItem Item(const CString& text, const CString& sdate = {}, const CString& edate = {},
                        CRequestParamList filters = {}, int total = 0) {
  CSearchHistoryItem item;
  item.expr = LH(text);
  item.sdate = sdate;
  item.edate = edate;
  item.filters = std::move(filters);
  item.total = total;
  return item;
}

// True when the tool runs and exits with 0. Where it is not installed, the test that uses it still
// does its check with the program's own parser.
bool HaveXmllint() { return std::system("xmllint --version >/dev/null 2>&1") == 0; }

// Gives each test fake services and a temporary program folder that starts without an "expr"
// stylesheet.
class SearchHistoryItemTest : public testing::Test {
 protected:
  void SetUp() override {
    m_services.captions = {{u"title", u"題名"}, {u"author", u"作者"}};
    ASSERT_TRUE(orvi::GetFileSystem().MakeFolder(m_program.Join("xslt")));
    // The old instance goes first, so that the one created on the next line starts empty and looks
    // in this test's folder.
    CXslTemplateCache::ReleaseInstance();
    CXslTemplateCache::GetInstance()->SetBasePath(CString::FromUtf8(m_program.path()));
  }
  void TearDown() override { CXslTemplateCache::ReleaseInstance(); }

  // Wraps body in a stylesheet with text output and a single template for the document root. A
  // stylesheet already loaded stays in the cache, so a test that writes a second one must unload
  // the cache before using it.
  void WriteExprStylesheet(const std::string& body) {
    ASSERT_TRUE(
        orvi::test::WriteFileBytes(m_program.Join("xslt/expr.xsl"),
                                   "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                                   "<xsl:output method='text'/><xsl:template match='/'>" +
                                       body + "</xsl:template></xsl:stylesheet>"));
  }

  orvi::test::FakeRequestServices m_services;
  // Built from m_services, so it must be declared after it; members are destroyed in reverse
  // order, which ends the installation before the services go.
  ScopedRequestServices m_install{m_services};
  orvi::test::TempFolder m_program;
};

TEST_F(SearchHistoryItemTest, SavedAndListForms) {
  // The list holds an empty name and a repeated one. The saved form drops only the nameless filter
  // and keeps both "a" filters, while the list form writes "a" once, with its first value.
  const CSearchHistoryItem item =
      Item(u"A", u"2001-01-01", u"", {{u"a", u"1"}, {u"", u"x"}, {u"b", u"it's <&>"}, {u"a", u"2"}}, 5);
  EXPECT_EQ(item.ToSavedXml(),
            u"<item expr='EB' sdate='2001-01-01' edate=''  total='5' ><filter type='a' value='1' />"
            u"<filter type='b' value='it&apos;s &lt;&amp;&gt;' /><filter type='a' value='2' /></item>");
  EXPECT_EQ(item.ToListXml(0, m_services),
            u"<item no='0' noplus='1' expr='EB' sdate='2001-01-01' edate=''  filter_a='1'  "
            u"filter_b='it&apos;s &lt;&amp;&gt;'  total='5' >關鍵詞(A)</item>");
  EXPECT_EQ(Item(u"").ToSavedXml(), u"<item expr='' sdate='' edate=''  total='0' ></item>");
}

TEST_F(SearchHistoryItemTest, SavedFormReadsBack) {
  // The tab and the line break in the filter value test the escaping: an XML parser turns them
  // into blanks when they stand literally in an attribute, so they come back only if written as
  // character references.
  const CSearchHistoryItem item = Item(u"it's \"<&>\"", u"a'b", u"c\"d", {{u"t'", u"v\t<\r\n"}, {u"", u"dropped"}}, -3);
  CXmlDocumentPtr doc = LoadXmlString(item.ToSavedXml().view());
  ASSERT_TRUE(doc);
  const CSearchHistoryItem back = CSearchHistoryItem::FromSavedXml(doc->GetDocumentElement());
  EXPECT_EQ(back.expr, item.expr);
  EXPECT_EQ(back.sdate, item.sdate);
  EXPECT_EQ(back.edate, item.edate);
  EXPECT_EQ(back.filters, (CRequestParamList{{u"t'", u"v\t<\r\n"}}));
  EXPECT_EQ(back.total, -3);

  // Covers what the reader must tolerate: missing dates, a total that is no number, a filter
  // without a value, an element of another name and a filter that is not a direct child.
  doc = LoadXmlString(
      u"<item expr='x' total='many'><filter type='a'/><other type='b' value='2'/>"
      u"<group><filter type='c' value='3'/></group></item>");
  ASSERT_TRUE(doc);
  const CSearchHistoryItem partial = CSearchHistoryItem::FromSavedXml(doc->GetDocumentElement());
  EXPECT_EQ(partial.expr, u"x");
  EXPECT_EQ(partial.sdate, u"");
  EXPECT_EQ(partial.total, 0);
  EXPECT_EQ(partial.filters, (CRequestParamList{{u"a", u""}}));
  // A null node must give the same saved form as an item with nothing in it.
  EXPECT_EQ(CSearchHistoryItem::FromSavedXml(CXmlNode()).ToSavedXml(), Item(u"").ToSavedXml());
}

TEST_F(SearchHistoryItemTest, OutputsAreWellFormedWithHostileValues) {
  // Mixes markup characters with units XML 1.0 does not allow even when escaped, such as U+0001,
  // U+FFFF and a lone surrogate. Escaping alone would not make these well formed.
  const CString hostile = u"' \" < > & \u0001 \t \r\n ]]> \uFFFF \xD800";
  // The same text also serves as a filter name. It is no XML name, so the list form leaves that
  // filter out, while the saved form carries it as an attribute value.
  const CSearchHistoryItem item = Item(hostile, hostile, hostile, {{u"f", hostile}, {hostile, u"v"}}, 1);
  const CString outputs[] = {item.ToSavedXml(), item.ToListXml(7, m_services)};
  orvi::test::TempFolder temp;
  const bool xmllint = HaveXmllint();
  for (const CString& xml : outputs) {
    EXPECT_TRUE(LoadXmlString(xml.view())) << xml;
    if (!xmllint) continue;
    const std::string path = temp.Join("item.xml");
    ASSERT_TRUE(orvi::test::WriteFileBytes(path, xml.ToUtf8()));
    EXPECT_EQ(std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()), 0) << xml;
  }
}

TEST_F(SearchHistoryItemTest, DescribeSpellsOutWhatIsNoQuery) {
  struct Case {
    const char16_t* expr;
    const char16_t* sdate;
    const char16_t* edate;
    const char16_t* text;
  };
  // The fake services have no query XML for these, so all take the plain way. The cases cover each
  // operator, a field with and without a caption, text after the last field, an unclosed field
  // mark, the full-width replacements and dates that count only as a pair.
  const Case cases[] = {
      {u"a+b", u"", u"", u"關鍵詞(a and b)"},
      {u"a b", u"", u"", u"關鍵詞(a and b)"},
      {u"a|b-c", u"", u"", u"關鍵詞(a or b not c)"},
      {u"x[field=title]", u"", u"", u"題名(x)"},
      {u"x[field=title]+y[field=other]", u"", u"", u"題名(x)關鍵詞( and y)"},
      {u"x[field=author]z", u"", u"", u"作者(x)關鍵詞(z)"},
      {u"x[field=title", u"", u"", u"關鍵詞(x[field=title)"},
      {u"a<b>'\"&", u"", u"", u"關鍵詞(a＜b＞＇＂＆)"},
      {u"", u"2001", u"2002", u"日期(從2001到2002)"},
      {u"a", u"2001", u"", u"關鍵詞(a)"},
      {u"", u"", u"", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(Item(c.expr, c.sdate, c.edate).Describe(m_services), c.text) << CString(c.expr);
}

TEST_F(SearchHistoryItemTest, DescribeThroughTheStylesheet) {
  // Keys are the decoded expressions. The first entry loads and reaches the stylesheet; the second
  // is malformed and must fall back to the plain way.
  m_services.queryXml[u"a+b"] = u"<expr><and><term>a</term><term field='title'>b</term></and></expr>";
  m_services.queryXml[u"c"] = u"not xml <";
  // For "a+b" this yields "(a)+", a line break and "([title]b)". Removing the break and putting in
  // the caption gives "(a)+(題名b)", and cutting the outer characters leaves "a)+(題名b".
  WriteExprStylesheet(
      "(<xsl:value-of select='//term[1]'/>)+&#13;&#10;([<xsl:value-of select='//term[2]/@field'/>]"
      "<xsl:value-of select='//term[2]'/>)");
  // One pair of brackets goes, also when they enclose different groups.
  EXPECT_EQ(Item(u"a+b", u"2001", u"2002").Describe(m_services), u"a)+(題名b日期(從2001到2002)");
  // Query XML that does not load is spelt out.
  EXPECT_EQ(Item(u"c").Describe(m_services), u"關鍵詞(c)");

  // A terminating message makes the transformation fail although the stylesheet exists and the
  // query XML loads, which tests the third way into the plain description.
  WriteExprStylesheet("<xsl:message terminate='yes'>no</xsl:message>");
  // Without this the stylesheet loaded by the first part of the test would still be used.
  CXslTemplateCache::GetInstance()->UnloadAll();
  // Keeps the message that the failing transformation may print out of the test output.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Item(u"a+b").Describe(m_services), u"關鍵詞(a and b)");
  testing::internal::GetCapturedStderr();
}

TEST_F(SearchHistoryItemTest, CaptionsReplaceBracketedFieldNames) {
  m_services.queryXml[u"q"] = u"<expr/>";
  // The leading blanks and the trailing tab stand outside the brackets, so the bracket test fails
  // and the brackets stay. "[other]" has no caption and remains as written.
  WriteExprStylesheet("  ([title] or [author] or [other])\t");
  // Brackets go only when the text itself begins and ends with them; blanks are trimmed after.
  EXPECT_EQ(Item(u"q").Describe(m_services), u"(題名 or 作者 or [other])");
}

TEST_F(SearchHistoryItemTest, RefineCombinesTheExpressions) {
  struct Case {
    const char16_t* op;  // null: no operator
    const char16_t* a;
    const char16_t* b;
    const char16_t* result;
  };
  // Covers each operator, an unknown one and none, with either side or both empty. The result
  // column is the decoded expression of the request afterwards.
  const Case cases[] = {
      {u"+", u"a", u"b", u"(a)+(b)"}, {u"|", u"a", u"b", u"(a)|(b)"}, {u"-", u"a", u"b", u"(a)-(b)"},
      {u"*", u"a", u"b", u"b"},       {nullptr, u"a", u"b", u"b"},    {u"+", u"a", u"", u"a"},
      {u"|", u"a", u"", u"a"},        {u"-", u"a", u"", u"a"},        {u"*", u"a", u"", u""},
      {nullptr, u"a", u"", u""},      {u"+", u"", u"b", u"b"},        {u"|", u"", u"b", u"b"},
      {u"-", u"", u"b", u"-(b)"},     {u"*", u"", u"b", u"b"},        {u"+", u"", u"", u""},
      {u"-", u"", u"", u""},
  };
  // A null operator is not set at all, so the request lacks the parameter rather than holding an
  // empty one.
  for (const Case& c : cases) {
    CServerRequest request;
    if (c.op) request.SetParam(u"operator", c.op);
    request.SetParam(u"expr", LH(c.b));
    EXPECT_TRUE(Item(c.a).Refine(request));
    EXPECT_EQ(request.GetExpr(), c.result)
        << (c.op ? CString(c.op) : CString(u"none")) << " " << CString(c.a) << " " << CString(c.b);
  }
}

TEST_F(SearchHistoryItemTest, RefineMergesFiltersAndDates) {
  CServerRequest request;
  // A "filter_" name lands in the request's filter list even with an empty value, so this entry
  // exists and can be filled in by the item.
  request.SetParam(u"filter_a", u"");
  request.SetParam(u"filter_c", u"keep");
  request.SetParam(u"edate", u"2009");
  // One filter for each rule: a fills the empty value, b is empty and skipped, c yields to the
  // request's value, and of the two d filters the first is taken.
  const CSearchHistoryItem item =
      Item(u"", u"2001", u"", {{u"a", u"1"}, {u"b", u""}, {u"c", u"3"}, {u"d", u"4"}, {u"d", u"5"}});
  item.Refine(request);
  EXPECT_EQ(request.GetFilters(), (CRequestParamList{{u"a", u"1"}, {u"c", u"keep"}, {u"d", u"4"}}));
  EXPECT_EQ(request.GetParam(u"sdate"), u"2001");
  // The 2009 of the request is gone: the item's start date brings its own end date along, although
  // that is empty.
  EXPECT_EQ(request.GetParam(u"edate"), u"");

  // A request with its own start date keeps both dates.
  CServerRequest dated;
  dated.SetParam(u"sdate", u"2005");
  dated.SetParam(u"edate", u"2006");
  item.Refine(dated);
  EXPECT_EQ(dated.GetParam(u"sdate"), u"2005");
  EXPECT_EQ(dated.GetParam(u"edate"), u"2006");

  // An item without a start date contributes no end date either.
  CServerRequest undated;
  undated.SetParam(u"edate", u"2009");
  Item(u"", u"", u"2010").Refine(undated);
  EXPECT_EQ(undated.GetParam(u"sdate"), u"");
  EXPECT_EQ(undated.GetParam(u"edate"), u"2009");
}

TEST_F(SearchHistoryItemTest, MadeFromARequest) {
  CServerRequest request;
  // The status is not looked at: the pairs are stored before the session is checked, so the
  // parameters are there whatever the outcome. Repeated filters both stay, and " and " arrives as
  // "+" because SetParam rewrites the operators.
  request.ParseRequest(u"request~ZPM_SEARCH@expr~" + LH(u"a and b") + u"@sdate~1@filter_x~2@filter_x~3@", 0);
  const CSearchHistoryItem item = CSearchHistoryItem::FromRequest(request, 42);
  EXPECT_EQ(item.expr, LH(u"a+b"));
  EXPECT_EQ(item.sdate, u"1");
  EXPECT_EQ(item.edate, u"");
  EXPECT_EQ(item.filters, (CRequestParamList{{u"x", u"2"}, {u"x", u"3"}}));
  EXPECT_EQ(item.total, 42);
}

}  // namespace
