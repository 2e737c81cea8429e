// CTermCursor: one term's positions read from a postings store, for query evaluation. The
// list's view (its bytes and fine skip points, see posting_list_view.h) is taken from the store
// on first use.
#pragma once

#include <cstdint>
#include <memory>

#include "storage/fulltext/position_source.h"
#include "storage/fulltext/posting_list_view.h"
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
  // The same answer as Next; when a skip point of the list's view beyond the state lies at or
  // before after, the state first jumps to the last such point.
  int32_t NextWithSkip(CReadState* state, int32_t after) override;
  // The list's size in bytes when the cursor was made (0 for a key with no entry).
  int32_t OccurrenceCount() const override { return m_size; }

 private:
  int32_t Exhaust(CReadState* state) const;
  void LoadView();

  CPostingStore* m_store;
  int m_entryIndex;
  int32_t m_size;
  bool m_loaded = false;
  // The list as it was at first use; empty when there is none or it could not be read.
  std::shared_ptr<const CPostingListView> m_view;
  const uint8_t* m_data = nullptr;
  size_t m_dataSize = 0;
};
