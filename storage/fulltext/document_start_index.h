// CDocumentStartIndex: which document holds a position, found in a few steps that stay in
// cache. For every bucket of kBucketPositions positions it keeps the last document starting at
// or before the bucket's first position, so a position's document lies between its bucket's
// entry and the next bucket's: a short search over those documents' starts, where a search over
// every start would touch a cache line for each of its many steps.
#pragma once

#include <cstdint>
#include <cstring>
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
  // Of the count ascending positions, keeps in order at the front those whose stretch of length
  // positions lies on one document's characters (after its start, and ending two positions
  // before the next document's start or before end for the last), each with that document in
  // documents (room for count); returns how many are kept. Takes in new documents as Find.
  size_t KeepInDocuments(const CPositionTable& table, int32_t end, int32_t* positions, size_t count, int32_t length,
                         int* documents);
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
    Lanes sum = past(0) + past(4) + past(8) + past(12);
    // The lanes' total, by halves.
    sum += __builtin_shufflevector(sum, sum, 2, 3, 0, 1);
    sum += __builtin_shufflevector(sum, sum, 1, 0, 3, 2);
    return -sum[0];
  }

 private:
  // Takes in the table's documents from m_count on.
  void Extend(const CPositionTable& table);
  // Find's answer from the table's starts, with every document taken in and at least one.
  int FindIn(const int32_t* starts, int32_t position) const;

  // By bucket up to the one after the last start's, the last document starting at or before the
  // bucket's first position (-1 for none); that last bucket holds the last document, and so
  // does every position past it.
  std::vector<int32_t> m_lastStarted;
  int m_count = 0;
};
