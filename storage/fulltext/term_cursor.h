// CTermCursor: one term's positions read from a postings store, for query evaluation. The
// list's view (its decoded positions, see posting_list_view.h) is taken from the store on first
// use; a read state's offset is the index in it of the position after the state's.
#pragma once

#include <cstddef>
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

  // The first position after after, from *state on, galloping through the positions so that
  // a far one costs a logarithm of the distance. The cursor is exhausted (the state
  // {EndMarker() + 1, position count}, the result EndMarker() + 1) when the list ends first,
  // or at damage: a truncated or over-long varint, a state outside the list, or a position
  // reaching the end marker. NextWithSkip gives the same.
  int32_t Next(CReadState* state, int32_t after) override;
  // The view's positions below the end marker (none when the list could not be read).
  std::optional<std::span<const int32_t>> PositionArray() override;
  // The view's bitmap, in whole words below the end marker (empty when the view keeps none).
  std::span<const uint64_t> PositionBitmap() override;
  // The view's directory.
  CPositionDirectory PositionDirectory() override;
  // The list's size in bytes when the cursor was made (0 for a key with no entry).
  int32_t OccurrenceCount() const override { return m_size; }
  // Once the cursor was used (success before: the list is not read for this): kDamaged for a
  // list that breaks off (a truncated or over-long varint, a position past 2^31 - 1 or reaching
  // the end marker), or the store's failure to read it (PostingReadStatus).
  StoreStatus status() override;

 private:
  int32_t Exhaust(CReadState* state) const;
  void LoadView();

  CPostingStore* m_store;
  int m_entryIndex;
  int32_t m_size;
  bool m_loaded = false;
  // The list as it was at first use; empty when there is none or it could not be read.
  std::shared_ptr<const CPostingListView> m_view;
  // The view's positions below the end marker.
  const int32_t* m_positions = nullptr;
  size_t m_count = 0;
  StoreStatus m_status;
};
