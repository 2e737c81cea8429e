#include "storage/fulltext/document_start_index.h"

#include <algorithm>
#include <climits>

void CDocumentStartIndex::Clear() {
  m_lastStarted.clear();
  m_count = 0;
}

void CDocumentStartIndex::Extend(const CPositionTable& table) {
  const int count = table.GetDocumentCount();
  for (; m_count < count; ++m_count) {
    const int64_t start = table.GetDocumentStart(m_count);
    // Buckets whose first position lies before this start keep the document before it; a
    // bucket that begins at this start takes it, and so does the bucket after its own.
    const size_t bucket = static_cast<size_t>(start >> kBucketShift);
    if (m_lastStarted.size() < bucket + 2) m_lastStarted.resize(bucket + 2, m_count - 1);
    if ((static_cast<int64_t>(bucket) << kBucketShift) == start) m_lastStarted[bucket] = m_count;
    m_lastStarted.back() = m_count;
  }
}

__attribute__((always_inline)) inline int CDocumentStartIndex::FindIn(const int32_t* starts, int32_t position) const {
  if (position < 0) return 0;
  const size_t bucket = static_cast<size_t>(position) >> kBucketShift;
  // From the last bucket on every start is at or before the position.
  if (bucket + 1 >= m_lastStarted.size()) return m_count - 1;
  const int low = std::max(m_lastStarted[bucket], 0);
  const int high = m_lastStarted[bucket + 1];
  // The answer lies in [low, high]: low and the number of the starts after it that are at or
  // before the position. Every start after high lies past the position, so a bucket of few
  // documents counts a fixed stretch after low at once, with no load waiting for another.
  if (high - low <= kScanStarts && low + kScanStarts < m_count) {
    return low + kScanStarts - CountPast(starts + low + 1, position);
  }
  // Halving, with no branch to guess wrong (each step moves on by half or by nothing, through
  // a mask the compiler cannot turn into a branch).
  const int32_t* base = starts + low + 1;
  int count = high - low;
  while (count > 1) {
    const int half = count / 2;
    base += half & -static_cast<int>(base[half - 1] <= position);
    count -= half;
  }
  if (count == 1 && *base <= position) ++base;
  return static_cast<int>(base - starts) - 1;
}

int CDocumentStartIndex::Find(const CPositionTable& table, int32_t position) {
  if (m_count != table.GetDocumentCount()) Extend(table);
  return m_count == 0 ? 0 : FindIn(table.GetStarts().data(), position);
}

namespace {

// Fetches the lines of the starts a look-up from low compares.
__attribute__((always_inline)) inline void FetchStarts(const int32_t* starts, int low, int count) {
  __builtin_prefetch(starts + low);
  __builtin_prefetch(starts + std::min(low + CDocumentStartIndex::kScanStarts, count - 1));
}

}  // namespace

size_t CDocumentStartIndex::KeepInDocuments(const CPositionTable& table, int32_t end, int32_t* positions, size_t count,
                                            int32_t length, int* documents) {
  if (m_count != table.GetDocumentCount()) Extend(table);
  if (m_count == 0) return 0;
  const int32_t* starts = table.GetStarts().data();
  // Each position's entry is read first (the loads do not wait for each other) and waits in
  // documents; a position past the last bucket (or below 0, as unsigned) takes the last entry.
  // The lines of the starts a look-up compares are then fetched kAhead positions before it: far
  // enough that their misses overlap, near enough that few fetches are in flight at once (a
  // batch's all at once, before the look-ups, was slower over a large index). FetchStarts is
  // inlined: the compiler drops a call of a function that only fetches.
  const int32_t* entries = m_lastStarted.data();
  const size_t lastBucket = m_lastStarted.size() - 1;
  const auto bucketOf = [&](int32_t position) {
    return std::min(static_cast<size_t>(static_cast<uint32_t>(position)) >> kBucketShift, lastBucket);
  };
  for (size_t i = 0; i < count; ++i) documents[i] = std::max(entries[bucketOf(positions[i])], 0);
  constexpr size_t kAhead = 32;
  for (size_t i = 0; i < std::min(count, kAhead); ++i) FetchStarts(starts, documents[i], m_count);
  // The document of the last position looked up, its start and the next document's (end for
  // the last document): the positions are ascending, so those before that next start lie in
  // the same document and need no look-up.
  int document = 0;
  int64_t first = 0;
  int64_t next = INT64_MIN;
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) FetchStarts(starts, documents[i + kAhead], m_count);
    const int32_t position = positions[i];
    if (position >= next) {
      // The document is the entry's or one of the starts counted after it, unless every one of
      // those lies at or before the position (a bucket of many documents), or the table ends
      // among them: FindIn then.
      const int low = documents[i];
      const int before = low + kScanStarts < m_count ? kScanStarts - CountPast(starts + low + 1, position)
                                                     : kScanStarts;
      document = before < kScanStarts ? low + before : FindIn(starts, position);
      first = starts[document];
      next = document + 1 < m_count ? starts[document + 1] : end;
    }
    positions[kept] = position;
    documents[kept] = document;
    kept += position > first && position + int64_t{length} + 1 <= next ? 1 : 0;
  }
  return kept;
}
