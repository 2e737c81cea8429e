#include "storage/fulltext/query_token_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr PunctuationMode kKeep = PunctuationMode::kKeep;
constexpr PunctuationMode kAny = PunctuationMode::kAny;
constexpr PunctuationMode kDrop = PunctuationMode::kDrop;

struct TokenCase {
  std::u16string input;
  PunctuationMode mode;
  std::u16string dump;
};

CString Dump(std::u16string_view input, PunctuationMode mode) {
  CQueryTokenList list;
  list.Tokenize(input, mode);
  return list.Describe();
}

void ExpectDumps(const std::vector<TokenCase>& cases) {
  for (const TokenCase& c : cases) {
    EXPECT_EQ(Dump(c.input, c.mode), CString(c.dump))
        << "input " << CString(c.input) << ", mode " << static_cast<int>(c.mode);
  }
}

TEST(QueryTokenListTest, OperatorsAndBlankFolding) {
  ExpectDumps({
      {u"", kKeep, u"end"},
      {u"山 水", kKeep, u"term[山] and term[水] end"},
      {u"山   水", kKeep, u"term[山] and term[水] end"},
      {u"  山  ", kKeep, u"term[山] end"},
      {u"A+B|C-D", kKeep, u"term[A] and term[B] or term[C] not term[D] end"},
      {u"A + B | ( C )", kKeep, u"term[A] and term[B] or open term[C] close end"},
      // The blank goes because an open parenthesis is no term; the parser then refuses the query.
      {u"A (B)", kKeep, u"term[A] open term[B] close end"},
      {u"-(A)", kKeep, u"not open term[A] close end"},
      {u"(((", kKeep, u"open open open end"},
      {u"A≮fuzzy=1≯ B", kKeep, u"term[A] option[fuzzy=1] term[B] end"},
      // A stray closing mark ends a term but makes no token, so no and joins the two terms.
      {u"A≯B", kKeep, u"term[A] term[B] end"},
      {u"≯", kKeep, u"end"},
  });
}

TEST(QueryTokenListTest, AnyCharactersAndDistances) {
  ExpectDumps({
      {u"A%B", kKeep, u"term[A] any term[B] end"},
      {u"A%1B", kKeep, u"term[A] any term[B] end"},
      {u"A%01B", kKeep, u"term[A] distance[01] term[B] end"},
      {u"A%0B", kKeep, u"term[A] distance[0] term[B] end"},
      {u"A%3B", kKeep, u"term[A] distance[3] term[B] end"},
      {u"A%12B", kKeep, u"term[A] distance[12] term[B] end"},
      {u"A*B", kKeep, u"term[A] distance[] term[B] end"},
      {u"A*1B", kKeep, u"term[A] distance[1] term[B] end"},
      {u"A*12B", kKeep, u"term[A] distance[12] term[B] end"},
      {u"A%3*5C", kKeep, u"term[A] distance[3] distance[5] term[C] end"},
      {u"%%", kKeep, u"any any end"},
      {u"A%", kKeep, u"term[A] any end"},
      {u"*", kKeep, u"distance[] end"},
      // Blanks next to "%" vanish, so this is one segment with an any character inside.
      {u"A %B", kKeep, u"term[A] any term[B] end"},
      // Only ASCII digits count; the capping of long digit strings is the parser's.
      {u"A%３B", kKeep, u"term[A] any term[３B] end"},
      {u"A%99999999999999999999B", kKeep, u"term[A] distance[99999999999999999999] term[B] end"},
  });
}

TEST(QueryTokenListTest, OptionsAreTakenWholeUpToTheClosingMark) {
  ExpectDumps({
      {u"≮version=x", kKeep, u"option[version=x] end"},
      {u"≮field=p,2≯A", kKeep, u"option[field=p,2] term[A] end"},
      {u"≮≯A", kKeep, u"option[] term[A] end"},
      {u"≮a b+(c)|%3*-≮d≯e", kKeep, u"option[a b+(c)|%3*-≮d] term[e] end"},
      // The option text is not touched by the term mode.
      {u"A≮field=a,b≯", kAny, u"term[A] option[field=a,b] end"},
      {u"A≮field=a,b≯", kDrop, u"term[A] option[field=a,b] end"},
  });
}

TEST(QueryTokenListTest, TermModesAndPunctuation) {
  ExpectDumps({
      {u"a,b", kKeep, u"term[a,b] end"},
      {u"a,b", kAny, u"term[a䶼b] end"},
      {u"a,b", kDrop, u"term[ab] end"},
      {u"a\\,b", kKeep, u"term[a,b] end"},
      {u"a\\,b", kAny, u"term[a,b] end"},
      {u"a\\,b", kDrop, u"term[ab] end"},
      {u"山，水。", kAny, u"term[山䶼水䶼] end"},
      {u"山，水。", kDrop, u"term[山水] end"},
      {u"a\tb", kKeep, u"term[a\tb] end"},
      {u"a\tb", kDrop, u"term[ab] end"},
      // An escaped operator character stays inside the term; without escapes it is an operator.
      {u"a\\+b", kKeep, u"term[a+b] end"},
      {u"a\\+b", kAny, u"term[a+b] end"},
      {u"a\\+b", kDrop, u"term[a] and term[b] end"},
      {u"a\\ b\\%3\\≯c\\(", kKeep, u"term[a b%3≯c(] end"},
      {u"\\-a", kKeep, u"term[-a] end"},
      // A backslash before a character that is no punctuation, or at the end, is a character itself.
      {u"\\a", kKeep, u"term[\\a] end"},
      {u"\\a", kAny, u"term[䶼a] end"},
      {u"ab\\", kKeep, u"term[ab\\] end"},
      {u"ab\\", kAny, u"term[ab䶼] end"},
      {u"ab\\", kDrop, u"term[ab] end"},
      {u"a\\\\", kKeep, u"term[a\\] end"},
      {u"a\\\\", kAny, u"term[a\\] end"},
      // A run of punctuation alone leaves an empty term, which still joins its neighbours.
      {u",,", kDrop, u"term[] end"},
      {u"A ,, B", kDrop, u"term[A] and term[] and term[B] end"},
      {u"A ,, B", kAny, u"term[A] and term[䶼䶼] and term[B] end"},
  });
}

TEST(QueryTokenListTest, ModeOutsideTheThreeLeavesTermsEmpty) {
  ExpectDumps({
      {u"A B+C", static_cast<PunctuationMode>(3), u"term[] and term[] and term[] end"},
      {u"A%3B≮x=1≯", static_cast<PunctuationMode>(-1), u"term[] distance[3] term[] option[x=1] end"},
  });
}

TEST(QueryTokenListTest, SurrogatePairsStayWhole) {
  ExpectDumps({
      {u"𠀀", kKeep, u"term[𠀀] end"},
      {u"𠀀", kAny, u"term[𠀀] end"},
      {u"𠀀", kDrop, u"term[𠀀] end"},
      {u"𠀀,𠀁", kAny, u"term[𠀀䶼𠀁] end"},
      {u"𠀀,𠀁", kDrop, u"term[𠀀𠀁] end"},
      // A backslash before a pair escapes nothing and leaves the pair as it is.
      {u"\\𠀀", kKeep, u"term[\\𠀀] end"},
      {u"\\𠀀", kAny, u"term[䶼𠀀] end"},
      {u"𠀀%3𠀁 𠀂|𠀃", kKeep, u"term[𠀀] distance[3] term[𠀁] and term[𠀂] or term[𠀃] end"},
      {u"𠀀≮field=𠀁≯", kKeep, u"term[𠀀] option[field=𠀁] end"},
  });
}

TEST(QueryTokenListTest, MalformedTextGivesTokensWithoutFailing) {
  ExpectDumps({
      // Lone surrogates are kept as the units they are, in every mode.
      {u"A\xD800", kKeep, u"term[A\xD800] end"},
      {u"A\xD800", kDrop, u"term[A\xD800] end"},
      {u"\xDC00+B", kAny, u"term[\xDC00] and term[B] end"},
      {u"\xD840+\xDC00", kKeep, u"term[\xD840] and term[\xDC00] end"},
      {u"\\\xD800", kKeep, u"term[\\\xD800] end"},
      // The text ends at its first NUL unit.
      {std::u16string(u"A\0B", 3), kKeep, u"term[A] end"},
      {std::u16string(u"\0A", 2), kKeep, u"end"},
      {u"≮", kKeep, u"option[] end"},
      {u"A\\", kAny, u"term[A䶼] end"},
  });
}

TEST(QueryTokenListTest, LongRowsOfBlanksFoldInOnePass) {
  // Removing each blank from the middle of the list would be quadratic and unmistakably slow here.
  const std::u16string blanks(100000, u' ');
  EXPECT_EQ(Dump(u"A" + blanks + u"B" + blanks, kKeep), CString(u"term[A] and term[B] end"));
}

TEST(QueryTokenListTest, EveryOperatorCharacterAndNoOther) {
  std::u16string found;
  for (int unit = 0; unit < 0x10000; ++unit) {
    if (IsQueryOperatorChar(static_cast<char16_t>(unit))) found += static_cast<char16_t>(unit);
  }
  EXPECT_EQ(CString(found), CString(u" %()*+-|≮≯"));
}

TEST(QueryTokenListTest, CursorReadsEachTokenOnceAndStopsPastTheEnd) {
  CQueryTokenList list;
  list.Tokenize(u"A B", kKeep);
  const std::vector<QueryTokenKind> kinds = {QueryTokenKind::kTerm, QueryTokenKind::kAnd, QueryTokenKind::kTerm,
                                             QueryTokenKind::kEnd};
  for (QueryTokenKind kind : kinds) {
    EXPECT_EQ(list.Peek().kind, kind);
    EXPECT_EQ(list.Peek().kind, kind) << "Peek must not move the cursor";
    list.Advance();
  }
  for (int i = 0; i < 2; ++i) {
    const CQueryToken past = list.Peek();
    EXPECT_EQ(past.kind, QueryTokenKind::kNone);
    EXPECT_TRUE(past.text.IsEmpty());
    list.Advance();
  }
  // An appended token follows the end and is read next; tokenizing again starts afresh.
  list.Append({QueryTokenKind::kTerm, u"X"});
  EXPECT_EQ(list.Peek().text, CString(u"X"));
  list.Tokenize(u"Y", kKeep);
  EXPECT_EQ(list.Peek().text, CString(u"Y"));
  EXPECT_EQ(list.Describe(), CString(u"term[Y] end"));
}

TEST(QueryTokenListTest, DescribeNamesEveryKindAndShowsOthersByNumber) {
  CQueryTokenList list;
  list.Append({QueryTokenKind::kBlank, u" "});
  list.Append({QueryTokenKind::kNone, u""});
  list.Append({static_cast<QueryTokenKind>(9), u"x"});
  EXPECT_EQ(list.Describe(), CString(u"blank none 9"));
}

}  // namespace
