// The index against the brute-force evaluator: seeded random corpora and queries, for every
// postings back end, after a flush, after a reopen, and with more documents added after it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/char_variant_map.h"
#include "common/path_pieces.h"
#include "platform/utf.h"
#include "storage/fulltext/full_text_index_fixture_for_tests.h"
#include "tests/support/naive_query_evaluator.h"
#include "tests/support/random_query_inputs.h"

namespace {

using orvi::test::CNaiveQueryEvaluator;
using orvi::test::NaiveAnswer;
using orvi::test::NaiveOutcome;

// Four stages a seed make 1000 queries.
constexpr int kQueriesPerStage = 250;

class FullTextIndexOracleTest : public orvi::test::WithFullTextSegment, public ::testing::WithParamInterface<uint32_t> {
 protected:
  uint32_t Flags() const override { return GetParam(); }

  // Asks the index and the evaluator the same random queries over the documents added so far;
  // returns how many the evaluator could answer.
  int CompareQueries(const std::vector<std::u16string>& documents, std::mt19937* random, const char* stage) {
    // The evaluator gets its character variants from the same process-wide map, so a difference in
    // the answers does not come from a different variant table.
    const CNaiveQueryEvaluator naive(documents, [](int code, int mask) {
      return CCharVariantMap::GetInstance(CCharVariantMap::kVariantFile)->GetVariants(code, mask);
    });
    int answered = 0;
    for (int i = 0; i < kQueriesPerStage; ++i) {
      const std::u16string query = orvi::test::MakeRandomQuery(random, {});
      const NaiveAnswer answer = naive.Evaluate(query);
      // A query the evaluator cannot judge is skipped, not counted as a match; the caller checks
      // that enough others remain.
      if (answer.outcome == NaiveOutcome::kCannotEvaluate) continue;
      ++answered;
      const std::vector<int32_t> expected = answer.outcome == NaiveOutcome::kMatched ? answer.documents
                                                                                     : std::vector<int32_t>{};
      const std::vector<int32_t> found = RowsOf(query);
      // The evaluator answers with document numbers and the index with rows. They compare directly
      // because the test adds document i as row i.
      if (found != expected) {
        ADD_FAILURE() << stage << ": " << orvi::Utf16ToUtf8(query) << " found " << ::testing::PrintToString(found)
                      << ", the evaluator " << ::testing::PrintToString(expected) << " " << answer.reason;
        // Stops at the first difference, so one fault does not report hundreds of queries; the
        // failure is not fatal and the later stages still run.
        return answered;
      }
    }
    return answered;
  }
};

TEST_P(FullTextIndexOracleTest, RandomQueriesFindWhatTheNaiveEvaluatorFinds) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // From the second seed on, the previous seed's segment is still open here.
    m_index.Close();
    const CString name = CString::FromUtf8("oracle_" + std::to_string(seed) + ".idx");
    ASSERT_GT(CFullTextIndex::Create(Flags(), name, JoinPath(CString(kFolder), name)), 0);
    ASSERT_EQ(m_index.OpenFile(name, AnalyserMode::kXml, CString(kFolder)), 1);

    // One generator feeds the corpus and then all four stages, so each stage goes on with new
    // queries and a seed repeats the whole run. Another draw anywhere changes everything after it.
    std::mt19937 random(seed);
    orvi::test::RandomCorpusShape shape;
    // Between 10 and 29 documents, so neither half is empty.
    shape.documents = 10 + static_cast<int32_t>(random() % 20);
    const std::vector<std::u16string> corpus = orvi::test::MakeRandomCorpus(&random, shape);
    const size_t half = corpus.size() / 2;
    // The evaluator must see just the documents flushed so far; the second half joins only after
    // the reopen.
    std::vector<std::u16string> added(corpus.begin(), corpus.begin() + static_cast<std::ptrdiff_t>(half));
    for (size_t i = 0; i < half; ++i) ASSERT_EQ(m_index.AddDocument(static_cast<int32_t>(i), corpus[i]), i);
    ASSERT_EQ(m_index.Flush(), 1);
    int answered = CompareQueries(added, &random, "flushed");

    m_index.Close();
    ASSERT_EQ(m_index.OpenFile(name, AnalyserMode::kXml, CString(kFolder)), 1);
    answered += CompareQueries(added, &random, "reopened");

    // Numbering goes on from half, so the rows still equal the places in the corpus.
    for (size_t i = half; i < corpus.size(); ++i) {
      ASSERT_EQ(m_index.AddDocument(static_cast<int32_t>(i), corpus[i]), i);
    }
    ASSERT_EQ(m_index.Flush(), 1);
    answered += CompareQueries(corpus, &random, "added after the reopen");
    m_index.Close();
    ASSERT_EQ(m_index.OpenFile(name, AnalyserMode::kXml, CString(kFolder)), 1);
    answered += CompareQueries(corpus, &random, "reopened again");
    // More than 500 of a seed's 1000 queries must have been compared; otherwise a generator that
    // drifted towards unanswerable queries would let the test pass while checking little.
    EXPECT_GT(answered, 2 * kQueriesPerStage);  // most queries are the evaluator's to answer
  }
}

// Each back end's flag value becomes the parameter that Flags() hands to Create.
INSTANTIATE_TEST_SUITE_P(BackEnds, FullTextIndexOracleTest, ::testing::ValuesIn(orvi::test::kEveryPostingBackEnd),
                         orvi::test::PostingBackEndName);

}  // namespace
