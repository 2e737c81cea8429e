/*
 * Checks a reader's NextAfter answers against a binary search over the same list, then bounds how
 * many positions it reads to give them. The test source steps through its list from the state it
 * is handed and counts each step, so the count shows whether a backward question resumed nearby or
 * began again at offset 0.
 */
#include "storage/fulltext/exact_position_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Positions read one by one from the state on, counting each one read.
class CountingSource final : public CPositionSource {
 public:
  explicit CountingSource(std::vector<int32_t> positions)
      : CPositionSource(1, 1000000), m_positions(std::move(positions)) {}

  // Never looks behind the state's offset, so the answer is right only if no position before it
  // exceeds after. The offset stored is one past the position found, or the list's size at the
  // end.
  int32_t Next(CReadState* state, int32_t after) override {
    size_t i = static_cast<size_t>(state->offset);
    for (; i < m_positions.size(); ++i) {
      ++m_stepped;
      if (m_positions[i] > after) {
        *state = {m_positions[i], static_cast<int32_t>(i + 1)};
        return state->position;
      }
    }
    *state = {EndMarker() + 1, static_cast<int32_t>(m_positions.size())};
    return state->position;
  }
  int32_t OccurrenceCount() const override { return static_cast<int32_t>(m_positions.size()); }

  int32_t Answer(int32_t after) const {
    const auto found = std::upper_bound(m_positions.begin(), m_positions.end(), after);
    return found == m_positions.end() ? EndMarker() + 1 : *found;
  }
  int64_t Stepped() const { return m_stepped; }

 private:
  std::vector<int32_t> m_positions;
  int64_t m_stepped = 0;
};

TEST(ExactPositionReaderTest, AnswersQuestionsInAnyOrder) {
  std::mt19937 random(31);
  std::vector<int32_t> positions;
  for (int32_t p = 0; p < 400; ++p) {
    if (random() % 3 == 0) positions.push_back(p);
  }
  CountingSource source(positions);
  CExactPositionReader reader;
  reader.Reset(&source, -7);
  int32_t p = -1;
  for (int i = 0; i < 5000; ++i) {
    // Mostly forward, often a little back, now and then far back or past the end.
    const int kind = static_cast<int>(random() % 10);
    p = kind < 6   ? p + static_cast<int32_t>(random() % 5)
        : kind < 9 ? p - static_cast<int32_t>(random() % 8)
                   : static_cast<int32_t>(random() % 420) - 1;
    p = std::clamp(p, -1, 420);
    ASSERT_EQ(reader.NextAfter(p), source.Answer(p)) << "after " << p << " at question " << i;
  }
  CExactPositionReader none;
  // -7 comes back only because there is no source; with one, a question past the end gets
  // EndMarker() + 1.
  none.Reset(nullptr, -7);
  EXPECT_EQ(none.NextAfter(3), -7);
}

// A step back to where an earlier read stood reads on from there, not from the list's start.
TEST(ExactPositionReaderTest, AStepBackReadsOnFromAKeptState) {
  std::vector<int32_t> positions;
  for (int32_t p = 0; p < 20000; p += 2) positions.push_back(p);
  CountingSource source(positions);
  CExactPositionReader reader;
  reader.Reset(&source, 0);
  for (int32_t p = 0; p < 19000; p += 3) reader.NextAfter(p);
  const int64_t before = source.Stepped();
  // 225 rounds of three questions: p = 19000 expects 19002, 18998 and 19000. A single restart from
  // offset 0 would step through some 9,500 positions, far over the bound below.
  for (int32_t p = 19000; p < 19900; p += 4) {
    ASSERT_EQ(reader.NextAfter(p), p + 2);
    ASSERT_EQ(reader.NextAfter(p - 3), p - 2);
    ASSERT_EQ(reader.NextAfter(p - 1), p);
  }
  EXPECT_LT(source.Stepped() - before, 1000);
}

}  // namespace
