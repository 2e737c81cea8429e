// Document-level and position-level evaluation of parsed queries over a small in-memory
// term source.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/fulltext/hit_list_merge.h"
#include "storage/fulltext/memory_term_source_for_tests.h"
#include "storage/fulltext/query_parser.h"

namespace {

using Documents = std::vector<std::u16string>;

// The documents NextDocument walks through from -1, stopping above the last document (or at
// an answer that does not move on, which would otherwise loop).
std::vector<int> FoundDocuments(std::u16string_view query, const Documents& documents) {
  CMemoryTermSource source(documents, 7);
  const auto root = ParseQuery(query, &source, PunctuationMode::kKeep);
  EXPECT_TRUE(root) << CString(query);
  std::vector<int> found;
  if (!root) return found;
  for (int d = root->NextDocument(-1); d <= source.GetLastDocument(); d = root->NextDocument(d)) {
    if (!found.empty() && d <= found.back()) break;
    found.push_back(d);
  }
  return found;
}

std::vector<CDocumentCount> CountedDocuments(std::u16string_view query, const Documents& documents) {
  CMemoryTermSource source(documents, 7);
  const auto root = ParseQuery(query, &source, PunctuationMode::kKeep);
  EXPECT_TRUE(root) << CString(query);
  std::vector<CDocumentCount> found;
  if (!root) return found;
  for (CDocumentCount c = root->NextDocumentCount(-1); c.document <= source.GetLastDocument();
       c = root->NextDocumentCount(c.document)) {
    if (!found.empty() && c.document <= found.back().document) break;
    found.push_back(c);
  }
  return found;
}

struct DocumentCase {
  std::u16string query;
  Documents documents;
  std::vector<int> expected;
};

TEST(QueryDocumentTest, OperatorsFindTheirDocumentsWithAndWithoutCounts) {
  const Documents orDocs = {u"x", u"x", u"A", u"B", u"x", u"A"};
  const Documents andDocs = {u"x", u"A", u"x", u"x", u"AB", u"x", u"x", u"AB", u"x", u"B"};
  const Documents lastDocs = {u"x", u"x", u"A", u"x", u"x", u"x", u"x", u"x", u"x", u"AB"};
  const std::vector<DocumentCase> cases = {
      {u"A|B", orDocs, {2, 3, 5}},
      {u"A+B", andDocs, {4, 7}},
      {u"A-B", andDocs, {1}},
      {u"B-A", andDocs, {9}},
      {u"-A", {u"x", u"A", u"A", u"x", u"x"}, {0, 3, 4}},
      {u"-A", {u"A", u"A"}, {}},
      {u"-Z", {u"A", u"A"}, {0, 1}},
      // And and not must still agree on the last document.
      {u"A+B", lastDocs, {9}},
      {u"A+B", {u"x", u"x", u"A", u"x", u"x", u"x", u"x", u"x", u"x", u"BA"}, {9}},
      {u"B+A", lastDocs, {9}},
      {u"A-x", lastDocs, {2, 9}},
      {u"A-B", lastDocs, {2}},
      {u"A+(-B)", andDocs, {1}},
      {u"(A|B)-(A+B)", andDocs, {1, 9}},
      {u"Z", andDocs, {}},
      {u"Z|B", andDocs, {4, 7, 9}},
      {u"A+Z", andDocs, {}},
  };
  for (const DocumentCase& c : cases) {
    EXPECT_EQ(FoundDocuments(c.query, c.documents), c.expected) << CString(c.query);
    std::vector<int> counted;
    for (const CDocumentCount& count : CountedDocuments(c.query, c.documents)) counted.push_back(count.document);
    EXPECT_EQ(counted, c.expected) << "counted " << CString(c.query);
  }
}

TEST(QueryDocumentTest, CountsAddUpPerOperator) {
  const Documents documents = {u"AxAyA BxB", u"AA", u"BB", u"xAxA"};
  using Counts = std::vector<CDocumentCount>;
  EXPECT_EQ(CountedDocuments(u"A+B", documents), (Counts{{0, 5}}));
  EXPECT_EQ(CountedDocuments(u"A|B", documents), (Counts{{0, 5}, {1, 2}, {2, 2}, {3, 2}}));
  EXPECT_EQ(CountedDocuments(u"A-C", documents), (Counts{{0, 3}, {1, 2}, {3, 2}}));
  EXPECT_EQ(CountedDocuments(u"A-B", documents), (Counts{{1, 2}, {3, 2}}));
  // Matches do not overlap, and one at the last character of the last document counts.
  EXPECT_EQ(CountedDocuments(u"AA", {u"AAAA", u"AAA"}), (Counts{{0, 2}, {1, 1}}));
  EXPECT_EQ(CountedDocuments(u"A", {u"x", u"xA"}), (Counts{{1, 1}}));
  // A unary not shows no count.
  EXPECT_EQ(CountedDocuments(u"-B", documents), (Counts{{1, 0}, {3, 0}}));
}

TEST(QueryDocumentTest, TheStringScopeAppliesToDocumentsAsToHits) {
  // Each part lies in a p element, but only in the second document does the whole span.
  const Documents documents = {u"<p>A</p><p>B</p>", u"<p>AxB</p>"};
  EXPECT_EQ(FoundDocuments(u"A%3B", documents), (std::vector<int>{0, 1}));
  EXPECT_EQ(FoundDocuments(u"A%3B≮field=p≯", documents), (std::vector<int>{1}));
  EXPECT_EQ(CountedDocuments(u"A%3B≮field=p≯", documents), (std::vector<CDocumentCount>{{1, 1}}));
}

TEST(QueryDocumentTest, EmptyPositionsBetweenDocumentsMatchNothing) {
  // "%A" and "A%" need a character on the other side within the document.
  const Documents documents = {u"Ax", u"A", u"xA", u"A"};
  EXPECT_EQ(FoundDocuments(u"%A", documents), (std::vector<int>{2}));
  EXPECT_EQ(FoundDocuments(u"A%", documents), (std::vector<int>{0}));
  EXPECT_EQ(FoundDocuments(u"A%%A", documents), (std::vector<int>{}));
  EXPECT_EQ(FoundDocuments(u"%%", documents), (std::vector<int>{}));
}

CHitList HitsOf(std::u16string_view query, const Documents& documents, CHitCounter* counter) {
  CMemoryTermSource source(documents);
  const auto root = ParseQuery(query, &source, PunctuationMode::kKeep);
  EXPECT_TRUE(root) << CString(query);
  return root ? root->Evaluate(-1, -1, counter) : CHitList{};
}

TEST(QueryHitTest, OperatorsMergeOrKeepTheirOperandsHits) {
  // Positions: A 1, B 2, x 3, A 4, then the second document starts at 6: B 7.
  const Documents documents = {u"ABxA", u"B"};
  CHitCounter counter;
  EXPECT_EQ(HitsOf(u"A|B", documents, &counter), (CHitList{{0, 1, 2}, {1, 4, 1}, {3, 7, 1}}));
  EXPECT_EQ(HitsOf(u"A+B", documents, &counter), (CHitList{{4, 1, 2}, {5, 4, 1}, {7, 7, 1}}));
  EXPECT_EQ(HitsOf(u"A-B", documents, &counter), (CHitList{{8, 1, 1}, {9, 4, 1}}));
  EXPECT_EQ(HitsOf(u"-A", documents, &counter), CHitList{});
  EXPECT_EQ(counter.Peek(), 10);
  counter.Reset();
  EXPECT_EQ(HitsOf(u"A%B", {u"AxB AyB"}, &counter), (CHitList{{0, 1, 3}, {1, 5, 3}}));
}

TEST(QueryHitTest, AFailedScopeDoesNotSkipAMatchStartingRightAfter) {
  // The span from the first A crosses two elements; the one from the second A does not.
  CHitCounter counter;
  EXPECT_EQ(HitsOf(u"A%3B≮field=p≯", {u"<p>xA</p><p>AyB</p>"}, &counter), (CHitList{{0, 3, 3}}));
}

TEST(QueryHitTest, MergeHitListsJoinsHitsThatOverlapOrTouch) {
  struct MergeCase {
    CHitList a;
    CHitList b;
    CHitList merged;
  };
  const std::vector<MergeCase> cases = {
      {{{7, 10, 2}}, {{8, 12, 3}}, {{7, 10, 5}}},
      {{{7, 10, 2}}, {{8, 13, 1}}, {{7, 10, 2}, {8, 13, 1}}},
      {{{7, 10, 2}}, {{8, 10, 4}}, {{8, 10, 4}}},
      {{{7, 10, 4}}, {{8, 10, 2}}, {{8, 10, 4}}},
      {{}, {{8, 10, 2}}, {{8, 10, 2}}},
      {{{7, 10, 2}}, {}, {{7, 10, 2}}},
      // A chain of touching hits from both lists becomes one, with the first hit's id.
      {{{1, 0, 2}, {2, 4, 2}}, {{3, 2, 2}, {4, 6, 1}}, {{1, 0, 7}}},
      // A hit inside an earlier one leaves it as it is.
      {{{1, 0, 10}, {2, 20, 1}}, {{3, 3, 2}}, {{1, 0, 10}, {2, 20, 1}}},
  };
  for (const MergeCase& c : cases) EXPECT_EQ(MergeHitLists(c.a, c.b), c.merged);
}

}  // namespace
