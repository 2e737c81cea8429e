/*
 * Checks CString's clamping, searching, joining, trimming, case folding, formatting and UTF-8
 * conversion against literal texts. Each test builds its own strings, so the tests share no state
 * and can run in any order. Within a test the order matters where a string is edited in place,
 * because later expectations start from what earlier calls left.
 */
#include "platform/cstring.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

TEST(CStringTest, PiecesClampLikeMfc) {
  const CString s(u"abcdef");
  EXPECT_EQ(s.Mid(2), CString(u"cdef"));
  // A negative start moves to 0 and the count stays whole: two units from 0, not the part of the
  // range -3 .. -2 that lies inside the text.
  EXPECT_EQ(s.Mid(-3, 2), CString(u"ab"));
  EXPECT_EQ(s.Mid(4, 100), CString(u"ef"));
  EXPECT_EQ(s.Mid(10), CString());
  EXPECT_EQ(s.Left(-1), CString());
  EXPECT_EQ(s.Right(2), CString(u"ef"));
  EXPECT_EQ(s.Right(99), s);
}

TEST(CStringTest, FindAndReplace) {
  CString s(u"a.b.c");
  EXPECT_EQ(s.Find(u'.'), 1);
  EXPECT_EQ(s.Find(u'.', 2), 3);
  EXPECT_EQ(s.Find(u'.', 99), -1);
  EXPECT_EQ(s.Find(u"b.c"), 2);
  EXPECT_EQ(s.ReverseFind(u'.'), 3);
  EXPECT_EQ(s.Replace(u".", u"::"), 2);
  EXPECT_EQ(s, CString(u"a::b::c"));
  // An empty pattern matches nowhere, so the text stays a::b::c and Remove still finds its four
  // colons.
  EXPECT_EQ(s.Replace(u"", u"x"), 0);
  EXPECT_EQ(s.Remove(u':'), 4);
  EXPECT_EQ(s, CString(u"abc"));
}

TEST(CStringTest, SumsOfEveryKindOfOperand) {
  // Long enough that no sum fits in the string's own small buffer.
  const CString doi(u"10.1000/a-long-book-name");
  const char16_t* const none = nullptr;
  EXPECT_EQ(doi + CString(u"/c1"), CString(u"10.1000/a-long-book-name/c1"));
  EXPECT_EQ(doi + u"/" + CString(u"c1") + u'!', CString(u"10.1000/a-long-book-name/c1!"));
  EXPECT_EQ(u"<data>" + doi + u"</data>", CString(u"<data>10.1000/a-long-book-name</data>"));
  EXPECT_EQ(u'[' + doi + u']', CString(u"[10.1000/a-long-book-name]"));
  EXPECT_EQ(doi + none, doi);
  EXPECT_EQ(none + doi, doi);
  EXPECT_EQ(CString() + CString(), CString());
  EXPECT_EQ(doi, CString(u"10.1000/a-long-book-name"));  // the operands are left as they were
}

// Operands that are the target or the left temporary itself, and units after a zero, survive a sum.
TEST(CStringTest, SumsOfAStringWithItself) {
  // The length 23 counts 11 units, the zero and 11 more; without it the text would end at the
  // zero.
  const std::u16string units(u"a long text\0with a zero", 23);
  CString s(units);
  s = s + s;
  EXPECT_EQ(s.str(), units + units);
  s = CString(units) + s;
  EXPECT_EQ(s.str(), units + units + units);
  CString t(units);
  t = std::move(t) + t;  // the left temporary is appended to, from its own units
  EXPECT_EQ(t.str(), units + units);
  CString view(units);
  // The source lies in the string's own buffer, which may move as 23 units grow to 44.
  view += std::u16string_view(view).substr(2);
  EXPECT_EQ(view.str(), units + units.substr(2));
  view.Assign(std::u16string_view(view).substr(1, 4));
  EXPECT_EQ(view, CString(u" lon"));
}

TEST(CStringTest, TrimDefaultsIncludeIdeographicSpace) {
  CString s(u"\u3000 \tabc \r\n");
  EXPECT_EQ(s.Trim(), CString(u"abc"));
  CString all(u"  ");
  EXPECT_TRUE(all.Trim().IsEmpty());
}

TEST(CStringTest, CaseFoldsAsciiOnly) {
  CString s(u"Abc\u00C4");
  EXPECT_EQ(CString(s).MakeUpper(), CString(u"ABC\u00C4"));
  EXPECT_EQ(CString(s).MakeLower(), CString(u"abc\u00C4"));
  EXPECT_EQ(s.CompareNoCase(u"aBC\u00C4"), 0);
  // U+00C4 and U+00E4 differ by 32, as A and a do, so a fold that went beyond A-Z would make them
  // equal.
  EXPECT_NE(s.CompareNoCase(u"abc\u00E4"), 0);
  // Folded, ab is the start of abc and sorts first; unfolded, a (97) would sort after A (65).
  EXPECT_LT(CString(u"ab").CompareNoCase(u"ABC"), 0);
}

TEST(CStringTest, FormatCases) {
  // %x of -1 expects eight digits although the argument is kept in 64 bits. 1.005 expects 1.00
  // because the nearest double lies just below it.
  struct Case {
    CString got;
    const char16_t* want;
  } cases[] = {
      {FormatText(u"%d,%d", 3, -4), u"3,-4"},
      {FormatText(u"%04d-%02d-%02d", 2008, 5, 7), u"2008-05-07"},
      {FormatText(u"%02X%02X%02X", 255, 128, 0), u"FF8000"},
      {FormatText(u"%x", -1), u"ffffffff"},
      {FormatText(u"%I64d", INT64_C(-5000000000)), u"-5000000000"},
      {FormatText(u"%s|%S|%-4s|%3s", u"a", CString(u"\u4E2D"), u"b", "c"), u"a|\u4E2D|b   |  c"},
      {FormatText(u"\n%15s", u"[FATAL]   => "), u"\n  [FATAL]   => "},
      {FormatText(u"100%%"), u"100%"},
      {FormatText(u"%c", u'x'), u"x"},
      {FormatText(u"%.2f", 1.005), u"1.00"},
      {FormatText(u"%.3s", u"abcdef"), u"abc"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, CString(c.want)) << c.got.ToUtf8();
}

TEST(CStringTest, Utf8RoundTripAndLoneSurrogates) {
  const CString pair(u"\U00020000\u4E2Dz");
  EXPECT_EQ(CString::FromUtf8(pair.ToUtf8()), pair);
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  EXPECT_EQ(CString(lone).ToUtf8(),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  // C0 cannot begin a sequence and the stray 80 is replaced separately, while E4 B8, a three-byte
  // sequence cut short, gives one replacement.
  EXPECT_EQ(CString::FromUtf8("\xC0\x80x\xE4\xB8"), CString(u"\uFFFD\uFFFDx\uFFFD"));
  EXPECT_EQ(CString::FromUtf8("\xED\xA0\x80"), CString(u"\uFFFD"));
  // As many units as bytes at most: every byte replaced, and a pair cut at the very end.
  EXPECT_EQ(CString::FromUtf8("\xFF\xFE\x80"), CString(u"\uFFFD\uFFFD\uFFFD"));
  EXPECT_EQ(CString::FromUtf8("\xF0\xA0\x80\x80\xF0\xA0\x80"), CString(u"\U00020000\uFFFD"));
}
