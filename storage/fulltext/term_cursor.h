// CTermCursor: one term's positions read from a postings store, for query evaluation. The
// list bytes are loaded on first use, the skip table on first use of the skipping form.
#pragma once

#include <cstdint>
#include <vector>

#include "storage/fulltext/position_source.h"
#include "storage/fulltext/posting_store.h"

// Used by one thread at a time; the store it reads must outlive it.
class CTermCursor final : public CPositionSource {
 public:
  // A cursor over the list of the store's entry, whose size is size bytes; with a null store
  // (the key has no entry) it is exhausted at once. endMarker is below 2^31 - 1.
  CTermCursor(CPostingStore* store, int entryIndex, int32_t key, int32_t endMarker, int32_t size);

  // The first position after after, decoded from *state on. The cursor is exhausted (the
  // state {EndMarker() + 1, list size}, the result EndMarker() + 1) when the list ends first,
  // or at damage: a truncated or over-long varint, a state outside the list, or a position
  // reaching the end marker.
  int32_t Next(CReadState* state, int32_t after) override;
  // The same answer as Next; when a skip pair beyond the state's next one lies at or before
  // after, the state first jumps to the last such pair.
  int32_t NextWithSkip(CReadState* state, int32_t after) override;
  // The list's size in bytes when the cursor was made (0 for a key with no entry).
  int32_t OccurrenceCount() const override { return m_size; }

 private:
  int32_t Exhaust(CReadState* state) const;
  void LoadData();

  CPostingStore* m_store;
  int m_entryIndex;
  int32_t m_size;
  bool m_loaded = false;
  std::vector<uint8_t> m_data;
  bool m_skipLoaded = false;
  // The store's skip table and a last pair {2^31 - 1, list size} that no after passes.
  std::vector<CSkipPair> m_skip;
};
