// CExactPositionReader: the first position after p in one position source, for questions in any
// order. A read state only moves forward, so an answer for a p below the last one needs a state
// that stands at or before p: the reader keeps its last few reads for that, and reads from the
// start of the list (a gallop through its positions) when none of them will do.
#pragma once

#include <cstdint>

#include "storage/fulltext/position_source.h"

// Used by the one thread that runs its query; the source must outlive the reader.
class CExactPositionReader {
 public:
  // Reads source from the start from now on; a null source has no positions, and then every
  // answer is none.
  void Reset(CPositionSource* source, int32_t none);

  // The first position of the source greater than p, or the source's EndMarker() + 1 when there
  // is none (none for a null source). A question that one of the kept reads answers costs no read.
  int32_t NextAfter(int32_t p);

 private:
  // A read after `after`: its state stands at the first position greater than it, so no position
  // lies between the two.
  struct Read {
    int32_t after = 0;
    CReadState state;
  };
  static constexpr int kKeptReads = 4;

  CPositionSource* m_source = nullptr;
  int32_t m_none = 0;
  Read m_reads[kKeptReads];
  int m_readCount = 0;
  // Where the next read is kept, over the oldest one.
  int m_nextSlot = 0;
};
