#include "platform/xml_record_scan.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/xml_document.h"
#include "platform/xml_record_scan_check_for_tests.h"

namespace {

// The scan of text, checked against the parsed tree.
void ExpectScanMatchesTree(std::u16string_view text) {
  const std::optional<CXmlScannedRecord> scanned = ScanXmlRecord(text, u"metadata", u"book");
  ASSERT_TRUE(scanned) << CString(text).ToUtf8();
  EXPECT_TRUE(orvi::test::ScanMatchesTree(text, *scanned)) << CString(text).ToUtf8();
}

TEST(XmlRecordScan, ReadsWhatTheTreeGives) {
  const std::u16string texts[] = {
      u"<book><metadata DOI=\"A1\"><title>詩：\U00020000\uFFFD\uE000</title><subject type=\"PMWT\">集部/別集</subject>"
      u"<PXZD>0001</PXZD></metadata></book>",
      // References, blanks, nested elements whose text joins, an empty child, a BOM, text outside.
      u"\uFEFF<book> <metadata DOI=\"x-1.2_3\" a=\"'; =/?\"><title serial=\"S\" volumns=\"v 2\">a &lt;b&gt; &amp; "
      u"\"c\"</title><creator>甲<i>乙<b>丙</b></i>丁</creator><empty/>  tail<PXZD>  two   blanks </PXZD></metadata>"
      u"<metadata DOI=\"second\"/></book>",
      // The record inside other elements; a metadata element without DOI or children.
      u"<root><x/><book id=\"b\"><metadata/><after>z</after></book><book/></root>",
      // Text of the record's children after the record has closed is no child's.
      u"<book><metadata><a>1</a></metadata><other><c>2</c></other></book>",
  };
  for (const std::u16string& text : texts) ExpectScanMatchesTree(text);
}

// Texts whose written form the tree's writing would change, or that the parse answers otherwise:
// the scan leaves each to the parse.
TEST(XmlRecordScan, LeavesOtherFormsToTheParse) {
  const std::u16string_view texts[] = {
      u"<?xml version=\"1.0\"?><book><metadata/></book>",        // a declaration
      u"<book><metadata a='1'/></book>",                         // another quote
      u"<book><metadata a=\"1\" /></book>",                      // a blank before the end
      u"<book><metadata  a=\"1\"/></book>",                      // two blanks
      u"<book><metadata a = \"1\"/></book>",                     // blanks about '='
      u"<book><metadata a=\"&amp;\"/></book>",                   // a reference in a value
      u"<book><metadata a=\"é\"/></book>",                       // a value beyond ASCII
      u"<book><metadata a=\"1\" a=\"2\"/></book>",               // a repeated attribute
      u"<book><metadata><t></t></metadata></book>",              // an empty element written long
      u"<book><metadata><t>a>b</t></metadata></book>",           // '>' unescaped
      u"<book><metadata><t>&quot;</t></metadata></book>",        // another reference
      u"<book><metadata><t>&#65;</t></metadata></book>",         // a character reference
      u"<book>\n<metadata/></book>",                             // a line break
      u"<book><metadata><t>\xD800</t></metadata></book>",        // a lone surrogate
      u"<book><metadata><t>\xDC00\xD800</t></metadata></book>",  // a pair the wrong way round
      u"<book><metadata><t>\xFFFE</t></metadata></book>",        // no character
      u"<book><!-- c --><metadata/></book>",                     // a comment
      u"<book><x:metadata xmlns:x=\"u\"/></book>",               // a namespace
      u"<book><xmlish/><metadata/></book>",                      // a reserved name
      u"<shelf><metadata/></shelf>",                             // the first metadata is no book's
      u"<book><a><metadata/></a><metadata/></book>",             // nor here
      u"<metadata/>",                                            // the record is the root
      u"<book></book>",                                          // no record
      u"<book><metadata/></book> ",                              // text after the root
      u"<book><metadata/></book><book/>",                        // two roots
      u"<book><metadata></book></metadata>",                     // crossed tags
      u"<book><metadata/>",                                      // unclosed
      u"",
  };
  for (const std::u16string_view text : texts) {
    EXPECT_FALSE(ScanXmlRecord(text, u"metadata", u"book")) << CString(text).ToUtf8();
  }
}

TEST(XmlRecordScan, LeavesLongAndDeepTextsToTheParse) {
  const std::u16string record = u"<book><metadata><t>" + std::u16string(8000, u'a') + u"</t></metadata></book>";
  EXPECT_FALSE(ScanXmlRecord(record, u"metadata", u"book"));
  const auto nested = [](int levels) {
    std::u16string text = u"<book><metadata>";
    for (int i = 0; i < levels; ++i) text += u"<d>";
    text += u"x<e/>";
    for (int i = 0; i < levels; ++i) text += u"</d>";
    return text + u"</metadata></book>";
  };
  EXPECT_FALSE(ScanXmlRecord(nested(130), u"metadata", u"book"));
  // Near the bound a scan, when there is one, is what the tree gives and known well-formed.
  for (int levels = 120; levels < 130; ++levels) {
    const std::u16string text = nested(levels);
    const std::optional<CXmlScannedRecord> scanned = ScanXmlRecord(text, u"metadata", u"book");
    EXPECT_TRUE(!scanned || orvi::test::ScanMatchesTree(text, *scanned)) << levels;
  }
}

// The parse refuses an element with more attributes than its bound, on the record, a child or
// any other element; at the bound it reads them.
TEST(XmlRecordScan, KeepsTheParsesAttributeBound) {
  const auto withAttributes = [](size_t count) {
    std::u16string tag;
    for (size_t i = 0; i < count; ++i) {
      tag += u' ';
      tag += static_cast<char16_t>(u'a' + i / 26 % 26);
      tag += static_cast<char16_t>(u'a' + i % 26);
      tag += static_cast<char16_t>(u'a' + i / 676);
      tag += u"=\"\"";
    }
    return tag;
  };
  const std::u16string within = withAttributes(kXmlMaxAttributesPerElement);
  const std::u16string over = withAttributes(kXmlMaxAttributesPerElement + 1);
  ExpectScanMatchesTree(u"<book><metadata" + within + u"/></book>");
  for (const std::u16string& text :
       {u"<book><metadata" + over + u"/></book>", u"<book><metadata><t" + over + u">x</t></metadata></book>",
        u"<book" + over + u"><metadata/></book>"}) {
    ASSERT_LE(text.size(), 8000u);
    EXPECT_FALSE(CXmlDocument::IsWellFormedText(text));
    EXPECT_FALSE(ScanXmlRecord(text, u"metadata", u"book"));
  }
}

}  // namespace
