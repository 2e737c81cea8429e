/*
 * Runs the validity checks, the two cleaning functions and the action names over small literal
 * inputs. Texts with an embedded zero are built with an explicit length, since a bare literal
 * would end at the zero.
 */
#include "common/text_validity.h"

#include <gtest/gtest.h>

namespace {

// Each row holds the expected answer of both checks; they differ only for '?' and '*'. U+007F
// passes because the control test stops below U+0020.
TEST(TextValidityTest, NameAndXmlTexts) {
  const struct {
    const char16_t* text;
    bool name;
    bool xml;
  } cases[] = {
      {u"", true, true},
      {u"\u5F35\u4E09 abc-1", true, true},
      {u"a\r\nb", true, true},
      {u"a\tb", false, false},  // a TAB would break the TAB-separated logs
      {u"\x01", false, false},
      {u"\x1F", false, false},
      {u"\x7F", true, true},
      {u"?", false, true},
      {u"*", false, true},
      {u"\"", false, false},
      {u"&", false, false},
      {u"'", false, false},
      {u"<", false, false},
      {u">", false, false},
      {u"\uFF1F\uFF0A", true, true},  // full-width look-alikes pass
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidNameText(c.text), c.name) << CString(c.text);
    EXPECT_EQ(IsValidXmlText(c.text), c.xml) << CString(c.text);
  }
  // Length 4 takes in the zero and the 'c' behind it; the zero is a control unit, so the name is
  // refused.
  EXPECT_FALSE(IsValidNameText(CString(u"ab\0c", 4)));
}

TEST(TextValidityTest, MakeXmlSafeText) {
  EXPECT_EQ(MakeXmlSafeText(u"a\"b&c'd<e>f"), CString(u"a\u201Db\uFF06c\u2019d\u3008e\u3009f"));
  // U+0001 and U+001F are removed, while TAB, CR and LF survive.
  EXPECT_EQ(MakeXmlSafeText(u"\x01x\ty\r\nz\x1F"), CString(u"x\ty\r\nz"));
  EXPECT_EQ(MakeXmlSafeText(CString(u"a\0b", 3)), CString(u"ab"));
  EXPECT_EQ(MakeXmlSafeText(u""), CString(u""));
}

TEST(TextValidityTest, MakeLogFieldTextNeutralisesControls) {
  // The literal is split after \x7F because a following 'd' would be read as another hexadecimal
  // digit of the escape.
  EXPECT_EQ(MakeLogFieldText(u"a\tb\r\nc\x7F"
                             u"d"),
            CString(u"a\uFFFDb\uFFFD\uFFFDc\uFFFDd"));
  EXPECT_EQ(MakeLogFieldText(u"\u4E2D\u6587 ok"), CString(u"\u4E2D\u6587 ok"));
}

TEST(TextValidityTest, LogActionName) {
  EXPECT_EQ(LogActionName(1004), CString(u"USER_LOGIN"));
  EXPECT_EQ(LogActionName(1005), CString(u"USER_LOGOUT"));
  EXPECT_EQ(LogActionName(1006), CString(u"1006"));
  EXPECT_EQ(LogActionName(-3), CString(u"-3"));
}

}  // namespace
