/*
 * Checks that values put into a request text cannot alter its name~value pairs. The tests pass
 * raw, letter-hex and integer values to BuildRequestText and compare the whole result, so order
 * and separators count too. The last one feeds a filled CSearchCondition through both expression
 * builders into a request.
 */
#include "ui/search/request_text.h"

#include <gtest/gtest.h>

#include "ui/search/search_condition.h"

namespace {

TEST(RequestTextTest, FillsRawHexAndNumberValuesInOrder) {
  // The raw value holds a percent sequence and must come out unchanged, not be read as a
  // placeholder.
  const CString doi = u"LY_01%2C[1]";
  const CString expr = u"(学而)";
  CString request;
  ASSERT_EQ(BuildRequestText(&request, u"request~ZPM_FTR.MATCH_ARTICLE@template~XML@doi~%s@expr2~%s@start~%d@",
                             RawValue{doi}, HexValue{expr}, 30),
            status::kOk);
  EXPECT_EQ(request, u"request~ZPM_FTR.MATCH_ARTICLE@template~XML@doi~LY_01%2C[1]@expr2~" + EncodeLetterHex(expr) +
                         u"@start~30@");
}

TEST(RequestTextTest, RefusesARawValueThatCouldAddOrOverrideAPair) {
  const CString expr = u"x";
  for (const char16_t* bad : {u"A@user~B", u"A~B", u"@", u"~", u"A\rB", u"A\nB", u"\x7f", u"\x85", u"A\tB"}) {
    // The preset text shows that a refused call leaves the output as it was.
    CString request = u"unchanged";
    EXPECT_EQ(BuildRequestText(&request, u"request~ZPM_TOC@doi~%s@expr2~%s@", RawValue{CString(bad)}, HexValue{expr}),
              status::kBadParameter);
    EXPECT_EQ(request, CString(u"unchanged"));
  }
  // The explicit length of 3 keeps the NUL inside the text; reading the literal up to a terminator
  // would stop after A.
  const CString withNul(std::u16string(u"A\0B", 3));
  CString request;
  EXPECT_EQ(BuildRequestText(&request, u"doi~%s@", RawValue{withNul}), status::kBadParameter);
  EXPECT_TRUE(request.IsEmpty());
}

TEST(RequestTextTest, ARequestOrLocationBreakingDoiIsRefused) {
  for (const char16_t* doi : {u"", u"a@b", u"a~b", u"a/b", u"a:b", u"a#b", u"a\nb", u"a\u0085b"}) {
    EXPECT_FALSE(IsSafeDoi(doi)) << CString(doi).ToUtf8();
  }
  for (const char16_t* doi : {u"lunyu", u"D.LUNYU", u"詩經-1"}) EXPECT_TRUE(IsSafeDoi(doi));
}

TEST(RequestTextTest, HostileConditionTextsNeverChangeTheRequestPairs) {
  // Quotes, "@", "~" and markup in every field of the condition stay inside the letter-hex values.
  CSearchCondition condition;
  condition.m_title = u"'\"@request~ZPM_USER_INFO.SAVE@";
  condition.m_creator = u"~user~admin@";
  condition.m_abstract = u"<x>&";
  condition.m_keyword = u"甲@start~99@乙";
  condition.m_version = u"V@~";
  condition.m_options = 2;
  const CString expr = condition.BuildBibliographicExpression();
  const CString expr2 = condition.BuildFulltextExpression();
  CString request;
  ASSERT_EQ(BuildRequestText(&request, u"request~ZPM_FTR.BOOK_LIST@template~XML@expr~%s@expr2~%s@classify_%s~%d@",
                             HexValue{expr}, HexValue{expr2}, RawValue{CString(u"PMWT")}, -1),
            status::kOk);
  EXPECT_EQ(request, FormatText(u"request~ZPM_FTR.BOOK_LIST@template~XML@expr~%s@expr2~%s@classify_PMWT~-1@",
                                EncodeLetterHex(expr), EncodeLetterHex(expr2)));
  // The title holds a quote and the keyword a second start pair, so finding either would mean a
  // field went in unencoded.
  EXPECT_EQ(request.Find(u'\''), -1);
  EXPECT_EQ(request.Find(u"start"), -1);
  EXPECT_EQ(DecodeLetterHex(EncodeLetterHex(expr2).view()), expr2);
}

}  // namespace
