#include "storage/fulltext/document_start_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// The last start at or before position, from the definition (0 when none is).
int LastStartedBefore(const std::vector<int32_t>& starts, int32_t position) {
  int found = 0;
  for (size_t i = 0; i < starts.size(); ++i) {
    if (starts[i] <= position) found = static_cast<int>(i);
  }
  return found;
}

// Documents of every shape a bucket meets: many short ones in one bucket, a start on a bucket's
// first position, one long document across many buckets; documents are added between the
// questions, as a writer searches what it feeds.
TEST(DocumentStartIndexTest, FindGivesTheLastDocumentStartingAtOrBeforeThePosition) {
  const int32_t bucket = 1 << CDocumentStartIndex::kBucketShift;
  const std::vector<int32_t> counts{0, 1, 3, 0, 5, bucket - 21, 2, 7 * bucket + 3, 0, 40, bucket, 1};
  CPositionTable table;
  CDocumentStartIndex index;
  EXPECT_EQ(index.Find(table, 10), 0) << "no documents";
  std::vector<int32_t> starts;
  int32_t next = 0;
  for (int32_t count : counts) {
    table.AddDocument(static_cast<int32_t>(starts.size()), next, count);
    starts.push_back(next);
    next += count + 2;
    for (int32_t position = -2; position < next + 2 * bucket; ++position) {
      ASSERT_EQ(index.Find(table, position), LastStartedBefore(starts, position))
          << "after " << starts.size() << " documents, at " << position;
    }
  }
  EXPECT_NE(std::find(starts.begin(), starts.end(), bucket), starts.end()) << "a start lies on a bucket's first";

  // Cleared, it follows another table from its first document.
  CPositionTable other;
  other.AddDocument(0, 0, 3000);
  other.AddDocument(1, 3002, 1);
  index.Clear();
  EXPECT_EQ(index.Find(other, 3001), 0);
  EXPECT_EQ(index.Find(other, 3002), 1);
}

// Hundreds of empty documents in one bucket: more than are counted one by one, so the search
// halves among them.
TEST(DocumentStartIndexTest, FindHalvesAmongManyDocumentsOfOneBucket) {
  CPositionTable table;
  std::vector<int32_t> starts;
  for (int32_t next = 0; starts.size() < 900; next += 2) {
    table.AddDocument(static_cast<int32_t>(starts.size()), next, 0);
    starts.push_back(next);
  }
  CDocumentStartIndex index;
  for (int32_t position = -1; position < starts.back() + 5; ++position) {
    ASSERT_EQ(index.Find(table, position), LastStartedBefore(starts, position)) << position;
  }
}

// Documents such that buckets hold from none to dozens of them, each fill many times, with
// documents far past them and right up to the table's end; their starts into starts.
void AddDocumentsOfEveryFill(CPositionTable* table, std::vector<int32_t>* starts) {
  const int32_t bucket = 1 << CDocumentStartIndex::kBucketShift;
  std::mt19937 random(9);
  int32_t next = 0;
  for (int32_t fill = 1; fill <= 3 * CDocumentStartIndex::kScanStarts; ++fill) {
    // Long enough runs of documents of one length that a bucket holds about fill of them.
    for (int i = 0; i < 4 * fill; ++i) {
      const int32_t count = std::max<int32_t>(bucket / fill - 2 + static_cast<int32_t>(random() % 3) - 1, 0);
      table->AddDocument(static_cast<int32_t>(starts->size()), next, count);
      starts->push_back(next);
      next += count + 2;
    }
  }
}

// So that both the count of a bucket's starts at once and the halving meet every boundary.
TEST(DocumentStartIndexTest, FindAgreesOnBucketsOfEveryFill) {
  CPositionTable table;
  std::vector<int32_t> starts;
  AddDocumentsOfEveryFill(&table, &starts);
  CDocumentStartIndex index;
  const int32_t end = table.GetEndPosition() + 2;
  for (int32_t position = -1; position < end + (1 << CDocumentStartIndex::kBucketShift); ++position) {
    const auto after = std::upper_bound(starts.begin(), starts.end(), position);
    ASSERT_EQ(index.Find(table, position), std::max(static_cast<int>(after - starts.begin()) - 1, 0)) << position;
  }
}

// Runs of positions, dense and sparse, across every document's edges and past the end: each
// kept exactly when its stretch lies on one document's characters, with that document.
TEST(DocumentStartIndexTest, KeepInDocumentsKeepsTheStretchesOnOneDocument) {
  CPositionTable table;
  std::vector<int32_t> starts;
  CDocumentStartIndex index;
  EXPECT_EQ(index.KeepInDocuments(table, 0, nullptr, 0, 1, nullptr), 0u) << "no documents";
  AddDocumentsOfEveryFill(&table, &starts);
  const int32_t end = table.GetEndPosition() + 2;
  const int count = static_cast<int>(starts.size());
  for (int32_t length : {1, 2, 7}) {
    for (int32_t step : {1, 3, 97, 1000}) {
      std::vector<int32_t> positions;
      for (int32_t position = -1; position < end + 3; position += step) positions.push_back(position);
      std::vector<int32_t> expected;
      std::vector<int> expectedDocuments;
      for (const int32_t position : positions) {
        const auto after = std::upper_bound(starts.begin(), starts.end(), position);
        const int document = std::max(static_cast<int>(after - starts.begin()) - 1, 0);
        const int32_t next = document + 1 < count ? starts[document + 1] : end;
        if (position > starts[document] && int64_t{position} + length - 1 <= next - 2) {
          expected.push_back(position);
          expectedDocuments.push_back(document);
        }
      }
      std::vector<int> documents(positions.size());
      positions.resize(index.KeepInDocuments(table, end, positions.data(), positions.size(), length, documents.data()));
      documents.resize(positions.size());
      ASSERT_EQ(positions, expected) << "length " << length << ", step " << step;
      ASSERT_EQ(documents, expectedDocuments) << "length " << length << ", step " << step;
    }
  }
}

}  // namespace
