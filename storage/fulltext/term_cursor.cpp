#include "storage/fulltext/term_cursor.h"

#include <algorithm>
#include <limits>

#include "storage/fulltext/varint.h"

CTermCursor::CTermCursor(CPostingStore* store, int entryIndex, int32_t key, int32_t endMarker, int32_t size)
    : CPositionSource(key, endMarker), m_store(store), m_entryIndex(entryIndex), m_size(store ? size : 0) {}

void CTermCursor::LoadData() {
  if (m_loaded) return;
  m_loaded = true;
  if (m_store) m_store->GetEntryData(m_entryIndex, &m_data);
}

int32_t CTermCursor::Exhaust(CReadState* state) const {
  state->position = EndMarker() + 1;
  state->offset = static_cast<int32_t>(m_data.size());
  return state->position;
}

int32_t CTermCursor::Next(CReadState* state, int32_t after) {
  LoadData();
  const uint8_t* data = m_data.data();
  const size_t size = m_data.size();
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
  if (!m_skipLoaded) {
    m_skipLoaded = true;
    LoadData();
    if (m_store) m_skip = m_store->GetSkipTable(TermId());
    m_skip.push_back({std::numeric_limits<int32_t>::max(), static_cast<int32_t>(m_data.size())});
  }
  const size_t next = state->offset >= 0 ? static_cast<size_t>(state->offset / SKIP_PAIR_STRIDE) + 1 : 0;
  if (next < m_skip.size() && after >= m_skip[next].position) {
    // The last pair at or before after; pairs ascend, so it lies at or beyond pair next.
    const auto pair = std::upper_bound(m_skip.begin() + static_cast<std::ptrdiff_t>(next), m_skip.end(), after,
                                       [](int32_t value, const CSkipPair& p) { return value < p.position; }) -
                      1;
    if (pair->offset > state->offset) *state = {pair->position, pair->offset};
  }
  return Next(state, after);
}
