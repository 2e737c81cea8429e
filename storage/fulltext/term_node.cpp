/*
 * Answers forward searches over one position list; the reader's place lives in the caller's state,
 * so readers sharing a node do not disturb each other.
 */
#include "storage/fulltext/term_node.h"

#include <algorithm>

int32_t CTermNode::Next(CReadState* state, int32_t after) {
  const size_t count = m_positions.size();
  const size_t from = static_cast<size_t>(std::max(state->offset, 0));
  // An exhausted state carries the count as its offset, so it goes straight to the end; adding a
  // larger offset to begin() would be undefined.
  const auto found = from < count ? std::upper_bound(m_positions.begin() + from, m_positions.end(), after)
                                  : m_positions.end();
  if (found == m_positions.end()) {
    // The end marker is a position of the text index, below INT32_MAX.
    *state = {EndMarker() + 1, static_cast<int32_t>(count)};
  } else {
    *state = {*found, static_cast<int32_t>(found - m_positions.begin())};
  }
  return state->position;
}

void CTermNode::Append(int32_t position) {
  if (m_positions.empty()) m_positions.reserve(static_cast<size_t>(m_expected));
  m_positions.push_back(position);
}

void CTermNode::SortPositions() {
  if (!std::is_sorted(m_positions.begin(), m_positions.end())) std::sort(m_positions.begin(), m_positions.end());
}
