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
  if (!m_view || state->offset < 0) return Next(state, after);
  // Point k stands at the first varint boundary at or past (k + 1) × stride, so the first point
  // past the state is point offset / stride. Decoding on from the last point at or before after
  // gives what decoding from the state would: the points lie on the same varint boundaries.
  const std::vector<CSkipPair>& points = m_view->points;
  const size_t next = static_cast<size_t>(state->offset / LIST_VIEW_POINT_STRIDE);
  if (next < points.size() && points[next].position <= after) {
    // Gallop from the next point, so that a near jump costs a few steps, then halve.
    size_t low = next;
    size_t step = 1;
    while (low + step < points.size() && points[low + step].position <= after) {
      low += step;
      step *= 2;
    }
    const auto first = points.begin() + static_cast<std::ptrdiff_t>(low);
    const auto last = points.begin() + static_cast<std::ptrdiff_t>(std::min(low + step, points.size()));
    const auto past = std::upper_bound(first, last, after,
                                       [](int32_t value, const CSkipPair& p) { return value < p.position; });
    *state = {(past - 1)->position, (past - 1)->offset};
  }
  return Next(state, after);
}
