#include "ui/frame/location_text.h"

#include <gtest/gtest.h>

namespace {

CString Repeat(char16_t unit, int count) { return CString(std::u16string(static_cast<size_t>(count), unit)); }

TEST(LocationTextTest, ShortensOnlyTextsLongerThanSixtyUnitsAndShowsTheClassPathsEndAsOneSlash) {
  const CString head = u"书库/经部";          // 5 units, "/" at 2
  const CString tail = u"//论语/学而 第3页";  // from the first "//"
  struct Case {
    CString text;
    CString shown;
  };
  const CString sixty = Repeat(u'a', 60);
  const CString padded = head + Repeat(u'x', 61 - head.GetLength() - tail.GetLength()) + tail;
  const CString noDouble = Repeat(u'a', 30) + u"/" + Repeat(u'b', 30);
  const CString doubleFirst = u"//" + Repeat(u'c', 59);
  const Case cases[] = {
      {sixty, sixty},
      {padded, u"书库/.../论语/学而 第3页"},
      // Without a "//" (or a "/"), and when the first "/" starts the "//": the first 57 units.
      {noDouble, noDouble.Left(57) + u"..."},
      {Repeat(u'd', 61), Repeat(u'd', 57) + u"..."},
      {doubleFirst, u"/" + doubleFirst.Mid(2, 55) + u"..."},
      // A pair across the cut stays whole by keeping one unit fewer.
      {Repeat(u'e', 56) + u"\U00020000" + Repeat(u'f', 10), Repeat(u'e', 56) + u"..."},
      // Shown whole or cut, the class path ends in one slash.
      {u"經部/四書類//論語/学而篇 第1页", u"經部/四書類/論語/学而篇 第1页"},
  };
  ASSERT_EQ(padded.GetLength(), 61);
  for (const Case& c : cases) EXPECT_EQ(ShortenLocationText(c.text), c.shown) << c.text.ToUtf8();
}

}  // namespace
