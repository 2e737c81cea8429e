#include "common/xml_escape.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlEscape, ReferencesADocumentWithoutADtdCanHold) {
  struct Case {
    const char16_t* reference;
    bool held;
  };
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

}  // namespace
