#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/xml_attribute_read.h"
#include "platform/xml_attribute_rows_for_tests.h"
#include "platform/xml_document.h"

namespace {

using orvi::test::RowsOf;
using orvi::xml::AttributeQuery;
using Rows = std::vector<std::vector<CString>>;

const std::vector<std::u16string_view> kAttributes = {u"id", u"media-type", u"title", u"id"};
const AttributeQuery kItems{u"item", u"manifest", kAttributes};

std::string Utf8(std::u16string_view text) { return CString(text).ToUtf8(); }

// Reads text both ways; the scan, when it answers, gives what the parse gives.
struct Readings {
  bool scanned, parsed;
  Rows scan, parse;
};
Readings ReadBothWays(std::u16string_view text, const AttributeQuery& query = kItems) {
  Readings r;
  CXmlAttributeTable scan = orvi::test::LeftOverTable(), parse;
  r.scanned = orvi::xml::ScanElementAttributes(text, query, kXmlDefaultMaxBytes, &scan);
  r.parsed = orvi::xml::ParseElementAttributes(text, query, kXmlDefaultMaxBytes, &parse);
  r.scan = RowsOf(scan);
  r.parse = RowsOf(parse);
  EXPECT_EQ(scan == parse, r.scan == r.parse);
  return r;
}

// Texts of every construct the scan reads: it answers for each, as the parse does.
TEST(XmlAttributeScan, ReadsPlainMarkupAsTheParseDoes) {
  const std::u16string texts[] = {
      u"<manifest><item id=\"c1\" media-type=\"text/html\" title=\"One\"/><item id='c2' title='Two'></item></manifest>",
      u"<?xml version=\"1.0\"?><manifest><item id='a'/></manifest>",
      u"<?xml version = '1.0' encoding = 'GB2312' standalone = 'no' ?>\n<manifest><item id='a'/></manifest>",
      u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><manifest><item id='utf-16 declared'/></manifest>",
      u"\uFEFF<?xml version=\"1.0\" standalone=\"yes\"?><manifest><item id='after a BOM'/></manifest>",
      u"\uFEFF<manifest><item id='BOM only'/></manifest>",
      u" \r\n<!-- before --><!----><manifest\n><!-- in - side --><item\tid = 'x' /><x>t</x ></manifest \n>"
      u"<!-- after -->\n",
      // Nesting: only items right under a manifest, at any depth.
      (u"<r><manifest><item id='1'/><x><item id='no'/></x><item id='2'><manifest><item id='3'/></manifest></item>"
       u"</manifest><item id='outside'/></r>"),
      // Values: references, quotes of the other kind, '>' and non-ASCII text, a pair written out and by reference.
      (u"<manifest><item id='&lt;&gt;&amp;&apos;&quot;&#65;&#x4e2D;&#x1F600;&#38;&amp;#38;' title=\"it's > 'x'\"/>"
       u"<item title='\u4E2D\u6587 \U0001F600 \u3000' media-type=''/></manifest>"),
      // Attribute white space: TAB, LF, CR and CR-LF each become one blank; by reference they stay.
      u"<manifest><item id='a\tb\nc\rd\r\ne\r\r\n' title='&#9;&#10;&#13;&#13;&#10; x  y '/></manifest>",
      // Text with references, a lone ']' and "]]" not before '>', other attributes in any order.
      u"<manifest>a &amp; b ]] ] > &#x3C;<item other='1' title='t' id='i' z=''/>\u4E2D</manifest>",
      u"<item id='a root item has no manifest parent'/>",
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(Utf8(text));
    const Readings r = ReadBothWays(text);
    EXPECT_TRUE(r.scanned);
    EXPECT_TRUE(r.parsed);
    EXPECT_EQ(r.scan, r.parse);
  }
  const AttributeQuery anywhere{u"item", u"", kAttributes};
  const Readings r = ReadBothWays(texts[7], anywhere);
  EXPECT_TRUE(r.scanned);
  EXPECT_EQ(r.scan, r.parse);
  EXPECT_EQ(r.scan.size(), 5u);
}

// The values themselves, where the reading of references and white space decides them.
TEST(XmlAttributeScan, ValuesAreNormalisedAsXmlReadsThem) {
  CXmlAttributeTable rows;
  ASSERT_TRUE(orvi::xml::ScanElementAttributes(
      u"<manifest><item id='a\tb\nc\rd\r\ne&#9;&#10;&#13;' title='&lt;&#x1F600;&amp;#38;' media-type='\u4E2D'/>"
      u"<item/></manifest>",
      kItems, kXmlDefaultMaxBytes, &rows));
  const Rows expected = {{u"a b c d e\t\n\r", u"\u4E2D", u"<\U0001F600&#38;", u""}, {u"", u"", u"", u""}};
  EXPECT_EQ(RowsOf(rows), expected);
}

// Anything outside the plain markup, malformed, or near a limit of the parse: the scan gives up with
// nothing, and the parse decides (accepting some, refusing others).
TEST(XmlAttributeScan, GivesUpOnAnythingElse) {
  std::u16string deep = u"<manifest>";
  for (int i = 0; i < 200; ++i) deep += u"<d>";
  for (int i = 0; i < 200; ++i) deep += u"</d>";
  deep += u"</manifest>";
  std::u16string manyAttributes = u"<manifest><item";
  for (int i = 0; i < 100; ++i) {
    manyAttributes += u" a";
    manyAttributes += static_cast<char16_t>(u'0' + i / 10);
    manyAttributes += static_cast<char16_t>(u'0' + i % 10);
    manyAttributes += u"=''";
  }
  manyAttributes += u"/></manifest>";
  const std::u16string texts[] = {
      u"",
      u"   ",
      u"<!DOCTYPE manifest><manifest><item id='a'/></manifest>",
      u"<!DOCTYPE m [<!ENTITY e 'x'>]><manifest><item id='&e;'/></manifest>",
      u"<manifest><![CDATA[x]]><item id='a'/></manifest>",
      u"<?pi x?><manifest><item id='a'/></manifest>",
      u"<manifest><item id='a'/><?pi x?></manifest>",
      u"<manifest xmlns='urn:x'><item id='a'/></manifest>",
      u"<manifest xmlns:p='urn:p'><p:item id='a'/><item p:id='b'/></manifest>",
      u"<manifest><item xml:lang='zh' id='a'/><xmlitem/></manifest>",
      u"<manifest><item id='&e;'/></manifest>",
      u"<manifest><item id='&#0;'/><item id='&#xD800;'/></manifest>",
      u"<manifest><item id='&#X41;'/></manifest>",
      u"<manifest><item id='&#1234567890;'/></manifest>",
      u"<manifest><item id='a<b'/></manifest>",
      u"<manifest><item id='a' id='b'/></manifest>",
      u"<manifest><item id='a'title='b'/></manifest>",
      u"<manifest><item id='a'></itemx></manifest>",
      u"<manifest><item id='a'/>",
      u"<manifest/><manifest/>",
      u"<manifest/>text",
      u"text<manifest/>",
      u"<manifest><!-- a -- b --></manifest>",
      u"<manifest><!-- a ---></manifest>",
      u"<manifest><!---a --></manifest>",
      std::u16string(u"<!-- u") + u'\0' + u"--><manifest><item id='a'/></manifest>",
      u"<manifest><!-- \x01 --><item id='a'/></manifest>",
      u"<manifest>a ]]> b</manifest>",
      u"<manifest>a & b</manifest>",
      std::u16string(u"<manifest><item id='\xD800'/></manifest>"),
      std::u16string(u"<manifest><item id='\xDC00\xD800'/></manifest>"),
      u"<manifest><item id='\x01'/></manifest>",
      std::u16string(u"<manifest><item id='") + u'\0' + u"'/></manifest>",
      u"<manifest><item id='\uFFFE'/></manifest>",
      u"<?xml version='1.1'?><manifest><item id='a'/></manifest>",
      u"<?xml encoding='UTF-8'?><manifest/>",
      u"<?xml version='1.0' encoding='8bit'?><manifest/>",
      u"<?xml version='1.0' standalone='maybe'?><manifest/>",
      u"<?xml version='1.0'encoding='UTF-8'?><manifest/>",
      u" <?xml version='1.0'?><manifest/>",
      u"<manifest><\u540D id='a'/><item \u540D='b' id='c'/></manifest>",
      u"<manifest><item id='a'/></manifest\u3000>",
      deep,
      manyAttributes,
  };
  for (const std::u16string& text : texts) {
    SCOPED_TRACE(Utf8(text));
    const Readings r = ReadBothWays(text);
    EXPECT_FALSE(r.scanned);
    EXPECT_TRUE(r.scan.empty());
    // The public reading answers as the parse does.
    CXmlAttributeTable values;
    EXPECT_EQ(CXmlDocument::ReadElementAttributes(text, u"item", u"manifest", kAttributes, &values), r.parsed);
    EXPECT_EQ(RowsOf(values), r.parse);
  }
}

// Under a tight cap the scan leaves the text to the parse, which refuses it as over the cap.
TEST(XmlAttributeScan, LeavesTextNearTheCapToTheParse) {
  const std::u16string text = u"<manifest><item id='\u4E2D\u4E2D\u4E2D'/></manifest>";
  CXmlAttributeTable rows;
  EXPECT_FALSE(orvi::xml::ScanElementAttributes(text, kItems, text.size() * 2, &rows));
  EXPECT_TRUE(orvi::xml::ScanElementAttributes(text, kItems, text.size() * 3, &rows));
  EXPECT_FALSE(orvi::xml::ParseElementAttributes(text, kItems, text.size() + 5, &rows));
  EXPECT_TRUE(rows.empty());
}

}  // namespace
