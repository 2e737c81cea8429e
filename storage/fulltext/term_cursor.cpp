/*
 * Walks one term's positions in ascending order for query evaluation. The first call that needs
 * the list takes its view from the store and fixes the count of usable positions and the status;
 * later calls reuse them. Where the walk stands lives in the caller's read state, so several walks
 * can share one cursor.
 */
#include "storage/fulltext/term_cursor.h"

#include <algorithm>

#include "storage/fulltext/position_seeker.h"

CTermCursor::CTermCursor(CPostingStore* store, int entryIndex, int32_t key, int32_t endMarker, int32_t size)
    : CPositionSource(key, endMarker), m_store(store), m_entryIndex(entryIndex), m_size(store ? size : 0) {}

void CTermCursor::LoadView() {
  if (m_loaded) return;
  // Set before the read, so a failed read is not tried again and its status stays.
  m_loaded = true;
  if (m_store) m_view = m_store->GetListView(m_entryIndex);
  if (!m_view) {
    if (m_store) m_status = m_store->PostingReadStatus().At(FormatText(u"posting list of term %d", TermId()));
    return;
  }
  const std::vector<int32_t>& positions = m_view->positions;
  // Nothing is posted at or beyond the end marker: the list is damaged from there on.
  m_positions = positions.data();
  // Positions 5 and 1073741824 with the end marker 1073741824 give a count of 1.
  m_count = static_cast<size_t>(std::lower_bound(positions.begin(), positions.end(), EndMarker()) - positions.begin());
  if (m_view->damagedAt >= 0) {
    m_status = StoreStatus::Damaged(
        FormatText(u"posting list of term %d: damaged at byte %d", TermId(), static_cast<int>(m_view->damagedAt)));
  } else if (m_count < positions.size()) {
    m_status = StoreStatus::Damaged(FormatText(u"posting list of term %d: position %d reaches the end %d", TermId(),
                                               positions[m_count], EndMarker()));
  }
}

StoreStatus CTermCursor::status() { return m_status; }

std::optional<std::span<const int32_t>> CTermCursor::PositionArray() {
  LoadView();
  return std::span<const int32_t>(m_positions, m_count);
}

std::span<const uint64_t> CTermCursor::PositionBitmap() {
  LoadView();
  if (!m_view) return {};
  const std::vector<uint64_t>& bitmap = m_view->bitmap;
  // A word that reaches the end marker could hold a damaged position at or past it.
  const size_t wholeWords = static_cast<size_t>(std::max(EndMarker(), 0)) / 64;
  return std::span<const uint64_t>(bitmap.data(), std::min(bitmap.size(), wholeWords));
}

CPositionDirectory CTermCursor::PositionDirectory() {
  LoadView();
  if (!m_view) return {};
  return {m_view->directory, m_view->directoryShift};
}

int32_t CTermCursor::Exhaust(CReadState* state) const {
  state->position = EndMarker() + 1;
  // This offset makes each later Next with the same state end here again, whatever its after.
  state->offset = static_cast<int32_t>(m_count);
  return state->position;
}

int32_t CTermCursor::Next(CReadState* state, int32_t after) {
  LoadView();
  if (state->offset < 0 || static_cast<size_t>(state->offset) >= m_count) return Exhaust(state);
  // The search starts at the state's offset, so a smaller after never leads back: in {3, 7, 8} at
  // offset 2, an after of 0 gives 8.
  const int32_t* found = FirstAbove(m_positions + state->offset, m_positions + m_count, after);
  if (found == m_positions + m_count) return Exhaust(state);
  state->position = *found;
  state->offset = static_cast<int32_t>(found - m_positions + 1);
  return state->position;
}
