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
    __builtin_prefetch(starts + std::max(m_lastStarted[bucket], 0));
    if (bucket + 1 < m_lastStarted.size()) __builtin_prefetch(starts + std::max(m_lastStarted[bucket + 1], 0));
  }
}

int CDocumentStartIndex::Find(const CPositionTable& table, int32_t position) {
  if (m_count != table.GetDocumentCount()) Extend(table);
  if (m_count == 0 || position < 0) return 0;
  const size_t bucket = static_cast<size_t>(position) >> kBucketShift;
  // Past the last start's bucket every start is before the position.
  if (bucket >= m_lastStarted.size()) return m_count - 1;
  int low = std::max(m_lastStarted[bucket], 0);
  int high = bucket + 1 < m_lastStarted.size() ? m_lastStarted[bucket + 1] : m_count - 1;
  // The answer lies in [low, high]. A bucket holds a few documents: counting the starts at or
  // before the position has no branch to guess wrong, where halving guesses at every step.
  constexpr int kCountedDocuments = 64;
  if (high - low <= kCountedDocuments) {
    const int32_t* starts = table.GetStarts().data();
    int found = low;
    for (int document = low + 1; document <= high; ++document) found += starts[document] <= position ? 1 : 0;
    return found;
  }
  while (low < high) {
    const int middle = low + (high - low + 1) / 2;
    if (table.GetDocumentStart(middle) <= position) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return low;
}
