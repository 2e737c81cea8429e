/*
 * Checks the brute-force evaluator against answers worked out by hand, so that it can serve as a
 * reference for other query code. Most tests build an evaluator over a small corpus and pass a
 * table of queries to a shared helper, which compares outcome and document numbers. Those numbers
 * are positions in the corpus list, so inserting or reordering a document shifts the expected
 * answers of the tables that use it. The closing test instead draws a seeded random corpus and
 * random queries, and checks that they repeat, can be evaluated and give a useful mix of answers.
 */
#include "tests/support/naive_query_evaluator.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/utf.h"
#include "tests/support/random_query_inputs.h"

namespace orvi::test {
namespace {

struct QueryCase {
  std::u16string query;
  NaiveOutcome outcome;
  // Compared as a whole vector, so the numbers must be ascending and without repeats. Queries that
  // are refused or not handled list none.
  std::vector<int32_t> documents;
};

constexpr NaiveOutcome kMatched = NaiveOutcome::kMatched;
constexpr NaiveOutcome kUnparsable = NaiveOutcome::kUnparsable;
constexpr NaiveOutcome kCannot = NaiveOutcome::kCannotEvaluate;

// Uses EXPECT rather than ASSERT, so one wrong row does not hide the rows after it; the query text
// in the message tells which row failed. The document list is compared for every outcome, so a
// refused query must also leave its list empty.
void ExpectAnswers(const CNaiveQueryEvaluator& evaluator, const std::vector<QueryCase>& cases) {
  for (const QueryCase& c : cases) {
    const NaiveAnswer answer = evaluator.Evaluate(c.query);
    EXPECT_EQ(answer.outcome, c.outcome) << Utf16ToUtf8(c.query) << ": " << answer.reason;
    EXPECT_EQ(answer.documents, c.documents) << Utf16ToUtf8(c.query);
  }
}

// A in 0 1 2 3 4 6 7 10, B in 0 1 2 5 6 7 9, C in 2 3 10. Documents 4 and 5 put A and B next to
// each other across a document boundary; the last document ends with A.
const std::vector<std::u16string> kPlainDocuments = {u"AB",   u"BA",    u"ABC", u"A，C",        u"xA", u"Bx",
                                                     u"AxxB", u"AxxxB", u"",    u"\U00020000B", u"CA"};

TEST(NaiveQueryEvaluatorTest, PhrasesAndAnyCharacters) {
  ExpectAnswers(CNaiveQueryEvaluator(kPlainDocuments),
                {
                    {u"A", kMatched, {0, 1, 2, 3, 4, 6, 7, 10}},
                    {u"AB", kMatched, {0, 2}},
                    {u"ABC", kMatched, {2}},
                    {u"A，C", kMatched, {3}},
                    {u"AC", kMatched, {}},
                    {u"CA", kMatched, {10}},
                    {u"\U00020000", kMatched, {9}},
                    // Any character: a real character of the same document, never a boundary.
                    {u"A%", kMatched, {0, 2, 3, 6, 7}},
                    {u"%A", kMatched, {1, 4, 10}},
                    {u"A%1C", kMatched, {2, 3}},
                    {u"%%B", kMatched, {6, 7}},
                    {u"A%%B", kMatched, {6}},
                    {u"A\u4DBCC", kMatched, {2, 3}},
                    {u"A % C", kMatched, {2, 3}},  // blanks next to "%" vanish
                    {u"A≯B", kMatched, {0, 2}},    // a stray closing mark joins two terms into one
                    // Only any characters match nothing.
                    {u"%", kMatched, {}},
                    {u"%%", kMatched, {}},
                });
}

// Documents 6 and 7 have two and three characters between A and B, so "A%2B" finds 6 but not 7 and
// "A%3B" finds both. Document 1 holds BA and answers only the reversed query "B%3A". The
// eleven-digit distance does not fit in 32 bits and must still act as a very large one, not wrap
// or be refused.
TEST(NaiveQueryEvaluatorTest, DistancesAreOrderedAndBounded) {
  ExpectAnswers(CNaiveQueryEvaluator(kPlainDocuments),
                {
                    {u"A%0B", kMatched, {0, 2}},  // a distance of 0 is raised to 1
                    {u"A%01B", kMatched, {0, 2}},
                    {u"A%2B", kMatched, {0, 2, 6}},
                    {u"A*2B", kMatched, {0, 2, 6}},
                    {u"A%3B", kMatched, {0, 2, 6, 7}},
                    {u"A*B", kMatched, {0, 2, 6, 7}},
                    {u"A%99999999999B", kMatched, {0, 2, 6, 7}},
                    {u"B%3A", kMatched, {1}},
                    {u"A%2B%2C", kMatched, {2}},
                    {u"A%3%4B", kMatched, {}},  // an empty right part never matches
                    {u"%3B", kUnparsable, {}},
                    {u"%%3B", kUnparsable, {}},
                    {u"A%3", kUnparsable, {}},
                });
}

// Several rows change their answer if "+" binds tighter than "|". "A|B+C" is (A|B)+C, which gives
// 2, 3 and 10; A|(B+C) would give all the documents with A. "A-B-C" takes C from {3, 4, 10} and
// leaves 4, while A-(B-C) would leave 2, 3, 4 and 10. A unary "-" is accepted at the start of the
// query or of a parenthesis, but not straight after another operator.
TEST(NaiveQueryEvaluatorTest, OperatorsGroupFromTheLeft) {
  ExpectAnswers(CNaiveQueryEvaluator(kPlainDocuments), {
                                                           {u"A+B", kMatched, {0, 1, 2, 6, 7}},
                                                           {u"A   B", kMatched, {0, 1, 2, 6, 7}},
                                                           {u"B|C", kMatched, {0, 1, 2, 3, 5, 6, 7, 9, 10}},
                                                           {u"A-B", kMatched, {3, 4, 10}},
                                                           {u"A-B-C", kMatched, {4}},
                                                           {u"-A", kMatched, {5, 8, 9}},
                                                           {u"-B+C", kMatched, {3, 10}},
                                                           {u"-(A|B)", kMatched, {8}},
                                                           {u"A|B+C", kMatched, {2, 3, 10}},
                                                           {u"C|A+B", kMatched, {0, 1, 2, 6, 7}},
                                                           {u"C|(A+B)", kMatched, {0, 1, 2, 3, 6, 7, 10}},
                                                           {u"A+(-B)", kMatched, {3, 4, 10}},
                                                           {u"", kUnparsable, {}},
                                                           {u"A+-B", kUnparsable, {}},
                                                           {u"--A", kUnparsable, {}},
                                                           {u"(A", kUnparsable, {}},
                                                           {u"A)", kUnparsable, {}},
                                                           {u"A (B)", kUnparsable, {}},
                                                           {u"A+", kUnparsable, {}},
                                                           {u"A≮fuzzy=1≯ B", kUnparsable, {}},
                                                       });
}

// Errors must not be counted across a document boundary. Document 9 ends in B and 10 begins with
// C, so joined they would hold BC, one missing character away from ABC, yet neither is expected.
// The limit for three characters is (3 - 1) / 2 = 1, which is why asking for 9 errors gives the
// same answer as asking for 1.
TEST(NaiveQueryEvaluatorTest, FuzzySegmentsCountEachErrorOnce) {
  ExpectAnswers(CNaiveQueryEvaluator(kPlainDocuments),
                {
                    {u"ABC≮fuzzy=1≯", kMatched, {0, 2, 3}},  // C missing, none, B replaced
                    {u"BAC≮fuzzy=1≯", kMatched, {1, 2}},     // C missing, B and A swapped
                    {u"ABC≮fuzzy=9≯", kMatched, {0, 2, 3}},  // at most one error on three characters
                    {u"AxxxB≮fuzzy=1≯", kMatched, {6, 7}},   // an x missing
                });
}

// A value that does not scan, as in "fuzzy=x", leaves the exact phrase: ABC then finds 2 but not 0
// or 3, which one allowed error would add. The version option can be answered here because this
// corpus has no version markup.
TEST(NaiveQueryEvaluatorTest, WhatItDoesNotEvaluate) {
  const CNaiveQueryEvaluator evaluator(kPlainDocuments);
  ExpectAnswers(evaluator, {
                               {u"A\\，C", kCannot, {}},
                               // Options that change nothing here are taken as the language takes them.
                               {u"AB≮fuzzy=1≯", kMatched, {0, 2}},  // too short for errors
                               {u"ABC≮fuzzy=x≯", kMatched, {2}},
                               {u"AB≮version=lem≯", kMatched, {0, 2}},
                               {u"AB≮np=1≯≮colour=red≯", kMatched, {0, 2}},
                           });
  const std::u16string inner = u"A";
  // The deepest nesting still evaluated. The parentheses must not change the answer, so it equals
  // that of a bare A.
  EXPECT_EQ(evaluator.Evaluate(std::u16string(200, u'(') + inner + std::u16string(200, u')')).documents,
            (std::vector<int32_t>{0, 1, 2, 3, 4, 6, 7, 10}));
  // One level more is the first depth to be refused.
  EXPECT_EQ(evaluator.Evaluate(std::u16string(201, u'(') + inner + std::u16string(201, u')')).outcome, kCannot);
  // These parentheses are never closed, which alone would be kUnparsable as for "(A". The expected
  // outcome shows that the depth limit is reported first.
  EXPECT_EQ(evaluator.Evaluate(std::u16string(10000, u'(')).outcome, kCannot);
}

TEST(NaiveQueryEvaluatorTest, FieldOptions) {
  // Tags carry no characters, so document 2 reads as AB although its letters sit in two separate p
  // elements, and document 0 reads as ABC with its C outside p.
  const CNaiveQueryEvaluator evaluator({
      u"<p>AB</p>C",
      u"A<p>BC</p>",
      u"<p>A</p><p>B</p>",
      u"<q><p>ABC</p></q>",
      u"AB",
      u"<p a='1'>AB</p>",
      u"<p>A</p><p>xB</p>",
  });
  // Documents 2 and 3 tell the field types apart for AB. Type 1 rejects 2, since no single p holds
  // both letters, while types 2 and 4 accept it. Type 4 rejects 3, because C still follows B
  // inside the element. In "A+B" with the option after B, document 1 counts although its A is
  // outside p; with the option after the parenthesis A must lie in p too, and 1 drops out. A tag
  // found in no document gives an empty answer, not a refusal.
  ExpectAnswers(evaluator, {
                               {u"AB≮field=p≯", kMatched, {0, 3, 5}},
                               {u"AB≮field=p,2≯", kMatched, {0, 2, 3, 5}},  // may run on past the element
                               {u"BC≮field=p,3≯", kMatched, {1, 3}},
                               {u"AB≮field=p,4≯", kMatched, {0, 2, 5}},
                               {u"A≮field=q≯", kMatched, {3}},
                               {u"A≮FIELD=q≯", kMatched, {3}},
                               {u"A≮field=q x≯", kMatched, {3}},
                               {u"A≮field=zz≯", kMatched, {}},
                               {u"A≮ field=q≯", kMatched, {0, 1, 2, 3, 4, 5, 6}},  // not the name "field"
                               // Each part of a distance and the whole span lie inside one element.
                               {u"A%3B", kMatched, {0, 1, 2, 3, 4, 5, 6}},
                               {u"A%3B≮field=p≯", kMatched, {0, 3, 5}},
                               {u"A%3C≮field=p≯", kMatched, {3}},
                               // An option belongs to the operand it follows; the nearest one holds.
                               {u"A+B≮field=p≯", kMatched, {0, 1, 2, 3, 5, 6}},
                               {u"(A+B)≮field=p≯", kMatched, {0, 2, 3, 5, 6}},
                               {u"A≮field=p≯≮field=q≯", kMatched, {0, 2, 3, 5, 6}},
                               {u"(A≮field=q≯)≮field=p≯", kMatched, {3}},
                               {u"A≮field=p,0≯", kCannot, {}},
                               {u"A≮field=pb≯", kCannot, {}},
                           });
  // The first document nests p in itself and the second has a self-closing q. Either spoils its
  // tag for the whole corpus, but a query that names no field is still answered.
  const CNaiveQueryEvaluator irregular({u"<p>A<p>B</p></p>", u"<q/>A"});
  ExpectAnswers(irregular, {
                               {u"A≮field=p≯", kCannot, {}},
                               {u"A≮field=q≯", kCannot, {}},
                               {u"A", kMatched, {0, 1}},
                           });
}

TEST(NaiveQueryEvaluatorTest, VariantsFollowTheMask) {
  // Stands in for a real variant table: only A has variants, each switched on by its own mask bit,
  // so the answers show which mask reached the lookup.
  const auto lookup = [](int code, int mask) {
    // The code itself comes first whatever the mask, as the lookup contract asks.
    std::vector<int> variants = {code};
    if (code == u'A' && (mask & 4096)) variants.push_back(u'a');
    if (code == u'A' && (mask & 2)) variants.push_back(u'b');
    return variants;
  };
  // With no option, or with mask 0, A also finds "a", so bit 4096 is in force then. Mask 2
  // replaces that default instead of adding to it: document 0 is lost, and 2 is gained through b.
  ExpectAnswers(CNaiveQueryEvaluator({u"a", u"A", u"b", u"ab"}, lookup), {
                                                                             {u"A", kMatched, {0, 1, 3}},
                                                                             {u"A≮variant=0≯", kMatched, {0, 1, 3}},
                                                                             {u"A≮variant=2≯", kMatched, {1, 2, 3}},
                                                                             {u"Ab", kMatched, {3}},
                                                                         });
}

TEST(NaiveQueryEvaluatorTest, DocumentMarkupAndLineBreaksCarryNoCharacters) {
  // The documents read as ABC, A and AC. "A%" must therefore miss document 1, whose single
  // character is followed by nothing, even though document 2 begins right after it.
  ExpectAnswers(CNaiveQueryEvaluator({u"A\r\n<b x='1'>B</b>\tC", u"A<B", u"A<BC"}),
                {
                    {u"ABC", kMatched, {0}},
                    {u"AC", kMatched, {2}},  // "<" with no ">" skips itself and the next unit
                    {u"A%", kMatched, {0, 2}},
                });
}

TEST(RandomQueryInputsTest, SeededAndEvaluable) {
  // Both generators start from the same seed and must be drawn from in step. An extra call on one
  // of them would make all later comparisons differ.
  std::mt19937 first(7);
  std::mt19937 second(7);
  const std::vector<std::u16string> corpus = MakeRandomCorpus(&first, {});
  // This comparison also advances the second generator past the corpus, which the query
  // comparisons in the loop depend on.
  EXPECT_EQ(corpus, MakeRandomCorpus(&second, {}));
  const CNaiveQueryEvaluator evaluator(corpus);
  int matched = 0;
  int empty = 0;
  for (int i = 0; i < 300; ++i) {
    const std::u16string query = MakeRandomQuery(&first, {});
    EXPECT_EQ(query, MakeRandomQuery(&second, {}));
    // Only kCannotEvaluate is ruled out; a random query may still be unparsable.
    const NaiveAnswer answer = evaluator.Evaluate(query);
    // The markup is regular and the options are ones the evaluator handles.
    EXPECT_NE(answer.outcome, kCannot) << Utf16ToUtf8(query) << ": " << answer.reason;
    // The conditional picks which counter to increment. Unparsable queries add to neither, so the
    // two need not sum to 300.
    if (answer.outcome == kMatched) ++(answer.documents.empty() ? empty : matched);
  }
  // Small alphabets make queries that both find and miss documents.
  EXPECT_GT(matched, 50);
  // Together the two minimums keep the generator from drifting towards queries that nearly always
  // miss, nearly always hit or mostly fail to parse.
  EXPECT_GT(empty, 10);
}

}  // namespace
}  // namespace orvi::test
