#include "service/library/attribute_value.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf.h"

namespace {

TEST(AttributeValueTest, ReadsTheNamedAttribute) {
  const struct {
    std::u16string attributes;
    std::u16string name;
    std::u16string value;
  } cases[] = {
      {u"type='B'", u"type", u"B"},
      {u"type=\"B\"", u"type", u"B"},
      {u"n='1' type='B'", u"type", u"B"},
      {u"  type \t=\r\n 'B' ", u"type", u"B"},
      {u"type=B n=2", u"type", u"B"},
      {u"direction='↓'", u"direction", u"↓"},
      {u"id=\"it's\"", u"id", u"it's"},
      {u"id='say \"x\"'", u"id", u"say \"x\""},
      {u"id='&amp;'", u"id", u"&amp;"},
      // A name inside a longer name or inside a value is not the attribute.
      {u"subtype='x' type='B'", u"type", u"B"},
      {u"title='type=x' type='B'", u"type", u"B"},
      {u"subtype='x'", u"type", u""},
      // An empty value is empty, and does not reach into the next attribute.
      {u"type='' n='3'", u"type", u""},
      {u"n='' type='B'", u"type", u"B"},
      // Names compare exactly.
      {u"Type='B'", u"type", u""},
      // Missing pieces give "".
      {u"", u"type", u""},
      {u"type", u"type", u""},
      {u"type n='1'", u"type", u""},
      {u"type=", u"type", u""},
      {u"type='B", u"type", u""},
      {u"n='1 type='B'", u"type", u""},
      // Stray text before the attribute is stepped over.
      {u"'junk' type='B'", u"type", u"B"},
      {u"/ type='B'", u"type", u"B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(orvi::Utf16ToUtf8(c.attributes));
    EXPECT_EQ(GetAttributeValue(c.attributes, c.name), CString(c.value));
  }
}

}  // namespace
