/*
 * Checks what query texts turn into: the shape of the expression tree, its XML, its plain and
 * display texts, and the reason given when there is no tree. Most checks go through a table of
 * queries whose trees are dumped to text and compared, so a change of grouping shows up as a
 * different string. Where a dump says too little, as with options and code points, the test casts
 * the nodes to their concrete types and looks inside. Trees are parsed without a term source
 * except in the last test, which binds them to a small in-memory one and searches it.
 */
#include "storage/fulltext/query_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/fulltext/memory_term_source_for_tests.h"
#include "storage/fulltext/operator_expr.h"
#include "storage/fulltext/string_expr.h"

namespace {

constexpr PunctuationMode kKeep = PunctuationMode::kKeep;
constexpr PunctuationMode kAny = PunctuationMode::kAny;
constexpr PunctuationMode kDrop = PunctuationMode::kDrop;
// Stands for a null tree in the expected dumps. A query for the word "none" would dump the same,
// so it can't serve as a case here.
const char16_t kNoTree[] = u"none";

// Turns a refused query into text instead of dereferencing null, so tables can mix queries that
// parse with queries that don't.
CString DumpOf(std::u16string_view query, PunctuationMode mode = kKeep) {
  const auto root = ParseQuery(query, nullptr, mode);
  return root ? root->Describe() : CString(kNoTree);
}

struct ParseCase {
  std::u16string query;
  PunctuationMode mode;
  std::u16string dump;
};

// Uses EXPECT, so one wrong case doesn't hide those after it; the query is printed because all
// cases fail at the same source line.
void ExpectDumps(const std::vector<ParseCase>& cases) {
  for (const ParseCase& c : cases) {
    EXPECT_EQ(DumpOf(c.query, c.mode), CString(c.dump)) << "query " << CString(c.query);
  }
}

// Grouping is visible in the dump: in -A-B the first minus takes A alone and the second joins that
// result to B, giving not(unot(A),B).
TEST(QueryParserTest, OperatorsGroupFromTheLeftAndRefuseWhatDoesNotParse) {
  ExpectDumps({
      {u"A|B+C", kKeep, u"and(or(A,B),C)"},
      {u"A B", kKeep, u"and(A,B)"},
      {u"-A-B", kKeep, u"not(unot(A),B)"},
      {u"A+-B", kKeep, kNoTree},
      {u"A+(-B)", kKeep, u"and(A,unot(B))"},
      {u"(A|B)-(C D)", kKeep, u"not(or(A,B),and(C,D))"},
      {u"((A))", kKeep, u"A"},
      {u"", kKeep, kNoTree},
      {u"   ", kKeep, kNoTree},
      {u"(A", kKeep, kNoTree},
      {u"A)", kKeep, kNoTree},
      {u"A (B)", kKeep, kNoTree},  // a term followed by an open parenthesis
      {u"A+", kKeep, kNoTree},
      {u"|A", kKeep, kNoTree},
      {u"()", kKeep, kNoTree},
      {u"A≮colour=red≯", kKeep, u"A"},
      // No and is made between an option and a term, so the term is left over.
      {u"A≮fuzzy=1≯ B", kKeep, kNoTree},
  });
}

// The dumps show the distance after its limits are applied: 0 becomes 1, 250 becomes 100, and a
// star without digits gives 100. Any-characters stay inside a segment while a distance splits it,
// so A%B%3C% has the two parts A%B and C%.
TEST(QueryParserTest, SegmentsAnyCharactersAndDistances) {
  ExpectDumps({
      {u"山水", kKeep, u"山水"},
      {u"A%B", kKeep, u"A%B"},
      {u"A%1B", kKeep, u"A%B"},
      {u"A %B", kKeep, u"A%B"},  // blanks next to % vanish: one segment
      {u"A%3B", kKeep, u"dist(A,B,3)"},
      {u"A*3B", kKeep, u"dist(A,B,3)"},
      {u"A*B", kKeep, u"dist(A,B,100)"},
      {u"A%0B", kKeep, u"dist(A,B,1)"},
      {u"A%01B", kKeep, u"dist(A,B,1)"},  // "%1" is any character, "%01" a distance of 1
      {u"A%100B", kKeep, u"dist(A,B,100)"},
      {u"A%250B", kKeep, u"dist(A,B,100)"},
      {u"A%99999999999999999999B", kKeep, u"dist(A,B,100)"},
      {u"A*4294967297B", kKeep, u"dist(A,B,100)"},  // 2^32 + 1 would wrap to 1
      {u"A%3B*5C", kKeep, u"dist(dist(A,B,3),C,5)"},
      {u"A%B%3C%", kKeep, u"dist(A%B,C%,3)"},
      {u"A%3%4B", kKeep, u"dist(dist(A,,3),B,4)"},  // an empty right part, which never matches
      {u"%3B", kKeep, kNoTree},
      {u"%%3B", kKeep, kNoTree},
      {u"A%3", kKeep, kNoTree},
      {u"%", kKeep, u"%"},
  });
}

// An empty dump differs from kNoTree: a comma in mode kDrop still yields a tree, just one without
// characters.
TEST(QueryParserTest, TermModesDecideWhatPunctuationBecomes) {
  ExpectDumps({
      {u"a,b", kKeep, u"a,b"},
      {u"a,b", kAny, u"a%b"},
      {u"a\\,b", kAny, u"a%b"},  // an escaped comma is still punctuation to the parser in mode 1
      {u"a,b", kDrop, u"ab"},
      {u",", kDrop, u""},  // an empty segment, which never matches
      // Vertical punctuation forms stand for any character on the left of a distance only.
      {u"\uFE35A%3B", kAny, u"dist(%A,B,3)"},
      {u"A%3\uFE35B", kAny, u"dist(A,\uFE35B,3)"},
      {u"\uFE35A%3B", kKeep, u"dist(\uFE35A,B,3)"},
  });
}

// The query is three UTF-16 units but two nodes, the first holding the joined code point 0x20000.
// The size is asserted first because the next line indexes the nodes.
TEST(QueryParserTest, ASurrogatePairIsOneCharacterNode) {
  const auto root = ParseQuery(u"\U00020000A", nullptr, kKeep);
  ASSERT_TRUE(root);
  const auto& string = dynamic_cast<const CStringExpr&>(*root);
  ASSERT_EQ(string.Child().Nodes().size(), 2u);
  EXPECT_EQ(string.Child().Nodes()[0]->Code(), 0x20000);
  EXPECT_EQ(root->CharCount(), 2);
}

// Gives the first character node below a string expression, which must have one. The reference
// points into the tree, so the root has to stay alive while it is used.
const CQueryExpr& OnlyNode(const CQueryExpr& expr) {
  return *dynamic_cast<const CStringExpr&>(expr).Child().Nodes()[0];
}

TEST(QueryParserTest, AnOptionReachesTheOperandBeforeItAndEverythingBelow) {
  const CQueryOption title{QueryOptionKind::kField, 1, u"title"};
  {
    // The option follows B, so only the right operand and its character node carry it; the root
    // and A stay without.
    const auto root = ParseQuery(u"A+B≮field=title≯", nullptr, kKeep);
    ASSERT_TRUE(root);
    const auto& andExpr = dynamic_cast<const CAndExpr&>(*root);
    EXPECT_TRUE(root->Options().empty());
    EXPECT_TRUE(andExpr.Left().Options().empty());
    EXPECT_EQ(andExpr.Right().Options(), std::vector<CQueryOption>{title});
    EXPECT_EQ(OnlyNode(andExpr.Right()).Options(), std::vector<CQueryOption>{title});
  }
  {
    // Parentheses make the whole and-expression the operand, so the same option now sits on the
    // root and reaches down to A's node.
    const auto root = ParseQuery(u"(A+B)≮field=title≯", nullptr, kKeep);
    ASSERT_TRUE(root);
    const auto& andExpr = dynamic_cast<const CAndExpr&>(*root);
    EXPECT_EQ(root->Options(), std::vector<CQueryOption>{title});
    EXPECT_EQ(OnlyNode(andExpr.Left()).Options(), std::vector<CQueryOption>{title});
  }
  // Of two fuzzy options the smaller holds, of two others the first.
  const auto fuzzy = ParseQuery(u"A≮fuzzy=2≯≮fuzzy=1≯≮fuzzy=3≯", nullptr, kKeep);
  // The values come as 2, 1, 3 so that neither keeping the first nor keeping the last would give
  // the expected 1.
  EXPECT_EQ(fuzzy->Options(), (std::vector<CQueryOption>{{QueryOptionKind::kFuzzy, 1, u""}}));
  // The second field is dropped because title came first, while the version is of another kind and
  // is kept beside it.
  const auto field = ParseQuery(u"A≮field=title≯≮field=note≯≮version=v≯", nullptr, kKeep);
  EXPECT_EQ(field->Options(), (std::vector<CQueryOption>{title, {QueryOptionKind::kVersion, 0, u"v"}}));
}

TEST(QueryParserTest, ExprXmlOfDistancesWithAndWithoutAField) {
  const CString segmentA(u"\r\n<SegmentExpr>\r\n\t<Child>A\t</Child>\t</SegmentExpr>");
  const CString segmentB(u"\r\n<SegmentExpr>\r\n\t<Child>B\t</Child>\t</SegmentExpr>");
  // Shared by both expectations below, which shows that the field restriction is written on the
  // string and distance levels but not inside the segments.
  const CString parts = u"\t<LeftChild>" + segmentA + u"\t</LeftChild>\t<RightChild>" + segmentB + u"\t</RightChild>";
  EXPECT_EQ(QueryToExprXml(u"A%3B"), u"\r\n<StringExpr>\r\n\t<Child>\r\n<DistanceExpr>\r\n" + parts +
                                         u"\t</DistanceExpr>\t</Child>\t</StringExpr>");
  const CString restricts(u"<Restricts><restrict value='title' /></Restricts>");
  EXPECT_EQ(QueryToExprXml(u"A%3B≮field=title≯"), u"\r\n<StringExpr>\r\n" + restricts +
                                                      u"\t<Child>\r\n<DistanceExpr>\r\n" + restricts + parts +
                                                      u"\t</DistanceExpr>\t</Child>\t</StringExpr>");
}

TEST(QueryParserTest, ExprXmlOfOperatorsAnyCharactersAndFailures) {
  // White space is part of the comparison: unlike the other elements here, UnaryNotExpr starts
  // without a line break.
  EXPECT_EQ(QueryToExprXml(u"-A%"),
            u"<UnaryNotExpr>\r\n<Child>\r\n<StringExpr>\r\n\t<Child>\r\n<SegmentExpr>\r\n\t<Child>A<AnyExpr />\r\n"
            u"\t</Child>\t</SegmentExpr>\t</Child>\t</StringExpr></Child></UnaryNotExpr>");
  const CString xml = QueryToExprXml(u"A|B");
  EXPECT_TRUE(xml.StartsWith(u"\r\n<OrExpr>\r\n\t<LeftChild>\r\n<StringExpr>")) << xml;
  EXPECT_TRUE(xml.EndsWith(u"\t</RightChild>\t</OrExpr>")) << xml;
  // Nothing at all, a missing right operand, an unclosed parenthesis and a distance with no left
  // part all give the same placeholder element.
  for (const char16_t* bad : {u"", u"A+", u"(A", u"%3B"}) EXPECT_EQ(QueryToExprXml(bad), u"<Expr />") << CString(bad);
}

TEST(QueryParserTest, ExprXmlEscapesCharactersAndFieldNames) {
  const CString xml = QueryToExprXml(u"<&≮field=a'b\"<&≯");
  EXPECT_NE(xml.Find(u"<Child>&lt;&amp;\t</Child>"), -1) << xml;
  EXPECT_NE(xml.Find(u"<restrict value='a&apos;b&quot;&lt;&amp;' />"), -1) << xml;
  // No tag starts with an ampersand, so this pair could only appear if the query's characters or
  // the field name went out unescaped.
  EXPECT_EQ(xml.Find(u"<&"), -1) << xml;
}

TEST(QueryParserTest, PlainAndDisplayTexts) {
  struct TextCase {
    std::u16string query;
    std::u16string plain;
    std::u16string display;
  };
  // Plain text keeps only the characters; display text also shows operators and writes an
  // any-character as %1, unspaced, where a distance gets blanks around it.
  const std::vector<TextCase> cases = {
      {u"(A|B)+C%3D", u"ABCD", u"((A or B) and C %3 D)"},
      {u"A-B%C", u"ABC", u"(A - B%1C)"},
      {u"-(A%3B)", u"AB", u"-AB"},  // a unary not shows its child's plain text
  };
  for (const TextCase& c : cases) {
    const auto root = ParseQuery(c.query, nullptr, kKeep);
    ASSERT_TRUE(root) << CString(c.query);
    EXPECT_EQ(root->PlainText(), CString(c.plain));
    EXPECT_EQ(root->DisplayText(), CString(c.display));
  }
}

// The marker must match in its value, its letter case and its enclosing marks, and may stand alone
// or after a term.
TEST(QueryParserTest, FindsTheNoPunctuationMarker) {
  EXPECT_TRUE(IsNoPunctuationQuery(u"山水≮np=1≯"));
  EXPECT_TRUE(IsNoPunctuationQuery(u"≮np=1≯"));
  EXPECT_FALSE(IsNoPunctuationQuery(u"山水≮np=2≯"));
  EXPECT_FALSE(IsNoPunctuationQuery(u"山水≮NP=1≯"));
  EXPECT_FALSE(IsNoPunctuationQuery(u"np=1"));
}

std::u16string Repeat(std::u16string_view piece, int times) {
  std::u16string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(QueryParserTest, NestingUpToTheCapParsesAndDeeperGivesNone) {
  const int cap = kMaxQueryNesting;
  EXPECT_EQ(DumpOf(Repeat(u"(", cap) + u"A" + Repeat(u")", cap)), u"A");
  // The parentheses balance, so depth is the only ground for refusing this query.
  EXPECT_EQ(DumpOf(Repeat(u"(", cap + 1) + u"A" + Repeat(u")", cap + 1)), kNoTree);
  // Deep enough to overflow a thread's stack under the sanitizers if anything recursed per level.
  EXPECT_EQ(DumpOf(Repeat(u"(", 20000) + u"A" + Repeat(u")", 20000)), kNoTree);
  // Never closed, so no tree is due in any case; what counts is that the call returns.
  EXPECT_EQ(DumpOf(Repeat(u"-(", 20000) + u"A"), kNoTree);
  // Chains of operators and distances grow the tree as deep as parentheses do.
  EXPECT_EQ(DumpOf(u"A" + Repeat(u"+A", 20000)), kNoTree);
  EXPECT_EQ(DumpOf(u"A" + Repeat(u"%3A", 20000)), kNoTree);
}

// Characters of all terms count together, any-characters with them; up to the bound a query
// parses with no failure, one more gives none with the reason, and a query that does not parse
// for another reason says so.
TEST(QueryParserTest, QueriesOfMoreCharactersThanTheBoundGiveNoneWithTheReason) {
  const int most = kMaxQueryCharacters;
  // Built from the constant, so the expected message follows if the bound changes.
  const std::u16string tooLong = FormatText(u"檢索式過長：最多%d個字", most).str();
  // Sums matter, not single terms: 5000 and 5001 characters on the two sides of an operator or a
  // distance make 10001, one too many, and so does one A with 10000 any-characters.
  const struct {
    std::u16string query;
    bool parses;
    std::u16string message;
  } cases[] = {
      {Repeat(u"A", most), true, u""},
      {Repeat(u"A", most / 2) + u"+" + Repeat(u"B", most / 2), true, u""},
      {Repeat(u"A", most + 1), false, tooLong},
      {Repeat(u"A", most * 100), false, tooLong},
      {Repeat(u"A", most / 2) + u"|" + Repeat(u"B", most / 2 + 1), false, tooLong},
      {Repeat(u"A", most / 2) + u"%3" + Repeat(u"B", most / 2 + 1), false, tooLong},
      {u"A" + Repeat(u"%1", most), false, tooLong},
      {u"A+", false, u"檢索式不合語法"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.query.size() << " units");
    // Starts out with a failure already in it, so the parsing cases prove that success resets both
    // the status and the message.
    CQueryParseFailure failure{status::kFailed, u"earlier"};
    const auto root = ParseQuery(c.query, nullptr, kKeep, &failure);
    EXPECT_EQ(root != nullptr, c.parses);
    EXPECT_EQ(failure.status, c.parses ? status::kOk : status::kBadParameter);
    EXPECT_EQ(failure.message, CString(c.message));
  }
}

TEST(QueryParserTest, ATreeNearTheCapBindsEvaluatesAndDeletes) {
  // 199 terms joined by 198 operators; grouping from the left nests them 198 deep, just under the
  // cap of 200.
  const std::u16string query = u"A" + Repeat(u"|A", kMaxQueryNesting - 2);
  // Declared before the trees so that it is destroyed after them, since a bound tree needs its
  // term source for as long as it lives.
  CMemoryTermSource source({u"AB", u"B", u"A"});
  const auto documents = ParseQuery(query, &source, kKeep);
  ASSERT_TRUE(documents);
  // Documents 0 and 2 hold an A; the answer after 2 is 3, one past the last document, which marks
  // the end.
  EXPECT_EQ(documents->NextDocument(-1), 0);
  EXPECT_EQ(documents->NextDocument(0), 2);
  EXPECT_EQ(documents->NextDocument(2), 3);
  // A tree answers one search; the hits come from a second parse.
  const auto hits = ParseQuery(query, &source, kKeep);
  CHitCounter counter;
  const CHitList found = hits->Evaluate(-1, -1, &counter);
  // All 199 branches find the same two places, yet each place comes out once.
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].pos, source.Position(0, 0));
  EXPECT_EQ(found[1].pos, source.Position(2, 0));
}

}  // namespace
