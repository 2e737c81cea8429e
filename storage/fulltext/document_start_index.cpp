#include "storage/fulltext/document_start_index.h"

#include <algorithm>

void CDocumentStartIndex::Clear() {
  m_lastStarted.clear();
  m_count = 0;
}

void CDocumentStartIndex::Extend(const CPositionTable& table) {
  const int count = table.GetDocumentCount();
  for (; m_count < count; ++m_count) {
    const int64_t start = table.GetDocumentStart(m_count);
    // Buckets whose first position lies before this start keep the document before it; a
    // bucket that begins at this start takes it.
    const size_t bucket = static_cast<size_t>(start >> kBucketShift);
    if (m_lastStarted.size() <= bucket) m_lastStarted.resize(bucket + 1, m_count - 1);
    if ((static_cast<int64_t>(bucket) << kBucketShift) == start) m_lastStarted[bucket] = m_count;
  }
}

void CDocumentStartIndex::Prefetch(const CPositionTable& table, std::span<const int32_t> positions) {
  if (m_count != table.GetDocumentCount()) Extend(table);
  for (const int32_t position : positions) {
    const size_t bucket = static_cast<size_t>(position) >> kBucketShift;
    if (position >= 0 && bucket < m_lastStarted.size()) __builtin_prefetch(&m_lastStarted[bucket]);
  }
  const int32_t* starts = table.GetStarts().data();
  for (const int32_t position : positions) {
    const size_t bucket = static_cast<size_t>(position) >> kBucketShift;
    if (position < 0 || bucket >= m_lastStarted.size()) continue;
    // The lines of the starts Find compares (most buckets hold no more than it counts at once).
    const int low = std::max(m_lastStarted[bucket], 0);
    __builtin_prefetch(starts + low);
    __builtin_prefetch(starts + std::min(low + kScanStarts, m_count - 1));
  }
}

int CDocumentStartIndex::Find(const CPositionTable& table, int32_t position) {
  if (m_count != table.GetDocumentCount()) Extend(table);
  if (m_count == 0 || position < 0) return 0;
  const size_t bucket = static_cast<size_t>(position) >> kBucketShift;
  // Past the last start's bucket every start is before the position.
  if (bucket >= m_lastStarted.size()) return m_count - 1;
  const int low = std::max(m_lastStarted[bucket], 0);
  const int high = bucket + 1 < m_lastStarted.size() ? m_lastStarted[bucket + 1] : m_count - 1;
  // The answer lies in [low, high]: low and the number of the starts after it that are at or
  // before the position. Every start after high lies past the position, so a bucket of few
  // documents counts a fixed stretch after low at once, with no load waiting for another.
  const int32_t* starts = table.GetStarts().data();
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
