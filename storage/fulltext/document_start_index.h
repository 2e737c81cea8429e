// CDocumentStartIndex: which document holds a position, found in a few steps that stay in
// cache. For every bucket of kBucketPositions positions it keeps the last document starting at
// or before the bucket's first position, so a position's document lies between its bucket's
// entry and the next bucket's: a short search over those documents' starts, where a search over
// every start would touch a cache line for each of its many steps.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "storage/fulltext/position_table.h"

// Follows one position table, to which documents are only appended; used by one thread at a
// time (the index's writer).
class CDocumentStartIndex {
 public:
  static constexpr int kBucketShift = 9;
  // The starts after a bucket's entry that Find compares all at once, when the bucket holds no
  // more documents than that; a bucket holds about 8 of ordinary length.
  static constexpr int kScanStarts = 16;

  // Forgets every document: the next Find reads the table from its first document.
  void Clear();
  // The last document of the table whose start is at or before position; 0 when none is, or
  // the table has no documents. Takes in the documents the table gained since the last call
  // first (the table must be the one of every call since the last Clear).
  int Find(const CPositionTable& table, int32_t position);
  // How many of the kScanStarts starts from starts on lie past the position: all at once,
  // with no load waiting for another.
  static int CountPast(const int32_t* starts, int32_t position) {
    // Four lanes at a time: a lane's compare gives -1 where the start lies past the position.
    using Lanes = int32_t __attribute__((vector_size(16)));
    const Lanes key = Lanes{} + position;
    const auto past = [&](int from) {
      Lanes lanes;
      std::memcpy(&lanes, starts + from, sizeof(lanes));
      return lanes > key;
    };
    static_assert(kScanStarts == 16);
    const Lanes sum = past(0) + past(4) + past(8) + past(12);
    return -(sum[0] + sum[1] + sum[2] + sum[3]);
  }
  // Fetches into cache what Find reads for each of the positions: first every entry, then the
  // starts they lead to, so that the misses of one pass overlap.
  void Prefetch(const CPositionTable& table, std::span<const int32_t> positions);

 private:
  // Takes in the table's documents from m_count on.
  void Extend(const CPositionTable& table);

  // By bucket up to the last start's, the last document starting at or before the bucket's
  // first position (-1 for none).
  std::vector<int32_t> m_lastStarted;
  int m_count = 0;
};
