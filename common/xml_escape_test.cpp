/*
 * Table tests of which references pass without a DTD and which units are dropped from text; a
 * failing row prints its own input.
 */
#include "common/xml_escape.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlEscape, ReferencesADocumentWithoutADtdCanHold) {
  struct Case {
    const char16_t* reference;
    bool held;
  };
  // The rows sit on the edges of the ranges: 0xD800 and 0xDFFF are the first and last surrogates,
  // 0x110000 is one past the last code point. XML writes hexadecimal with a lower-case x, so
  // "&#X41;" is refused. The row of eleven nines does not fit 32 bits.
  const Case cases[] = {
      {u"&amp;", true},
      {u"&lt;", true},
      {u"&gt;", true},
      {u"&quot;", true},
      {u"&apos;", true},
      {u"&#65;", true},
      {u"&#x4E00;", true},
      {u"&#x4e00;", true},
      {u"&#x10FFFF;", true},
      {u"&#9;", true},
      {u"&#x20000;", true},
      {u"&nbsp;", false},
      {u"&AMP;", false},
      {u"&#0;", false},
      {u"&#x1F;", false},
      {u"&#xD800;", false},
      {u"&#xDFFF;", false},
      {u"&#xFFFE;", false},
      {u"&#x110000;", false},
      {u"&#X41;", false},
      {u"&#;", false},
      {u"&#x;", false},
      {u"&#12a;", false},
      {u"&;", false},
      {u"&#99999999999;", false},
      {u"&amp", false},
      {u"amp;", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsXmlReference(c.reference), c.held) << CString(c.reference).ToUtf8();
  }
}

TEST(XmlEscape, RemovesOnlyWhatXmlCannotHold) {
  struct Case {
    std::u16string_view text;
    std::u16string_view kept;
  };
  // The length 6 is given because a view made from the bare literal would end at the embedded NUL,
  // and "c" is a separate literal so that \x1F does not take it as a hex digit. In the last row
  // the first 0xD840 is alone and goes; the second pairs with 0xDC00 and stays.
  const Case cases[] = {
      {u"a\tb\nc\rd", u"a\tb\nc\rd"},
      {std::u16string_view(u"a\0b\x01\x1F"
                           u"c",
                           6),
       u"abc"},
      {u"\xFFFE\xFFFFx\xFFFD", u"x\xFFFD"},
      {u"\U00020000\xD840\xDC00", u"\U00020000\xD840\xDC00"},
      {u"a\xD840", u"a"},
      {u"\xDC00"
       u"b\xD840\xD840\xDC00",
       u"b\xD840\xDC00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RemoveNonXmlUnits(c.text).view(), c.kept) << CString(c.text).ToUtf8();
  }
  // The attribute form of the same text still replaces them.
  EXPECT_EQ(EscapeXmlAttribute(u"a\x01'\t").view(), u"a\xFFFD&apos;&#9;");
}

}  // namespace
