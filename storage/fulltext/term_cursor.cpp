#include "storage/fulltext/term_cursor.h"

#include <algorithm>

#include "storage/fulltext/varint.h"

CTermCursor::CTermCursor(CPostingStore* store, int entryIndex, int32_t key, int32_t endMarker, int32_t size)
    : CPositionSource(key, endMarker), m_store(store), m_entryIndex(entryIndex), m_size(store ? size : 0) {}

void CTermCursor::LoadView() {
  if (m_loaded) return;
  m_loaded = true;
  if (m_store) m_view = m_store->GetListView(m_entryIndex);
  if (!m_view) return;
  m_data = m_view->bytes.data();
  m_dataSize = m_view->bytes.size();
}

int32_t CTermCursor::Exhaust(CReadState* state) const {
  state->position = EndMarker() + 1;
  state->offset = static_cast<int32_t>(m_dataSize);
  return state->position;
}

int32_t CTermCursor::Next(CReadState* state, int32_t after) {
  LoadView();
  const uint8_t* data = m_data;
  const size_t size = m_dataSize;
  if (state->offset < 0 || static_cast<size_t>(state->offset) > size) return Exhaust(state);
  const int64_t endMarker = EndMarker();
  int64_t position = state->position;
  size_t at = static_cast<size_t>(state->offset);
  do {
    uint32_t delta = 0;
    const int length = ReadVarint(data + at, size - at, &delta);
    if (length == 0) return Exhaust(state);
    at += static_cast<size_t>(length);
    position += delta;
    // Nothing is posted at or beyond the end marker: such a delta is damage.
    if (position >= endMarker) return Exhaust(state);
  } while (position <= after);
  state->position = static_cast<int32_t>(position);
  state->offset = static_cast<int32_t>(at);
  return state->position;
}

int32_t CTermCursor::NextWithSkip(CReadState* state, int32_t after) {
  LoadView();
  if (m_view && state->offset >= 0) {
    // The last point at or before after; decoding on from it gives what decoding from the
    // state would, the points lying on the same varint boundaries.
    const std::vector<CSkipPair>& points = m_view->points;
    const auto past = std::upper_bound(points.begin(), points.end(), after,
                                       [](int32_t value, const CSkipPair& p) { return value < p.position; });
    if (past != points.begin() && (past - 1)->offset > state->offset) {
      *state = {(past - 1)->position, (past - 1)->offset};
    }
  }
  return Next(state, after);
}
