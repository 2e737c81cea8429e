#include "storage/fulltext/fuzzy_match.h"

#include <algorithm>

int ClampFuzzyLimit(int requested, int nodeCount) {
  if (nodeCount > kMaxFuzzyNodes) return 0;
  const int most = (nodeCount - 1) / 2;
  return std::max(0, std::min(requested, most));
}

void CFuzzyMatcher::Start(CFuzzySegment* segment, int32_t x) {
  m_segment = segment;
  m_nodeCount = segment->NodeCount();
  m_k = segment->FuzzyLimit();
  m_limit = segment->PositionLimit();
  m_window = m_nodeCount + m_k;
  m_anyNodes = 0;
  m_charNodes.clear();
  m_heads.clear();
  for (int i = 0; i < m_nodeCount; ++i) {
    if (segment->MatchesAnyCharacter(i)) {
      m_anyNodes |= uint64_t{1} << i;
    } else {
      m_charNodes.push_back(i);
      m_heads.push_back(segment->NextPos(i, x));
    }
  }
  // Each error loses at most one character node from the stretch (a swap keeps both); with many
  // any-characters a match may hold none.
  m_needed = std::max(0, static_cast<int>(m_charNodes.size()) - m_k);
  m_occurrences.clear();
  m_first = 0;
  m_readThrough = x;
  m_document = CFuzzySpan{};
}

CFuzzyMatch CFuzzyMatcher::NextMatch(CFuzzySegment* segment, int32_t x) {
  const int32_t limit = segment->PositionLimit();
  const CFuzzyMatch none{limit + 1, limit + 1};
  if (segment->NodeCount() < 1 || segment->NodeCount() > kMaxFuzzyNodes || segment->FuzzyLimit() < 1) return none;
  x = std::max(x, -1);
  Start(segment, x);
  int64_t start = NextCandidate(int64_t{x} + 1);
  if (start >= m_limit) return none;
  Best best = BestFrom(start);
  for (;;) {
    while (best.errors > m_k) {
      start = NextCandidate(start + 1);
      if (start >= m_limit) return none;
      best = BestFrom(start);
    }
    const Best after = start < DocumentAt(start).last ? BestFrom(start + 1) : Best{m_k + 1};
    if (best.errors < after.errors || (best.errors == after.errors && best.startsOnCharacter)) {
      return {static_cast<int32_t>(start), static_cast<int32_t>(best.end)};
    }
    ++start;
    best = after;
  }
}

int64_t CFuzzyMatcher::NextCandidate(int64_t from) {
  if (m_needed == 0) return std::min(from, m_limit);
  const size_t needed = static_cast<size_t>(m_needed);
  for (;;) {
    DropOccurrencesBefore(from);
    while (m_occurrences.size() - m_first < needed && m_readThrough < m_limit) {
      ReadOccurrencesThrough(m_readThrough + 1);
    }
    if (m_occurrences.size() - m_first < needed) return m_limit;
    const int64_t last = m_occurrences[m_first + needed - 1].position;
    if (last - from < m_window) return from;
    from = last - m_window + 1;
  }
}

void CFuzzyMatcher::ReadOccurrencesThrough(int64_t position) {
  while (m_readThrough < position && m_readThrough < m_limit) {
    int64_t next = m_limit;
    for (int64_t head : m_heads) next = std::min(next, head);
    if (next >= m_limit) {
      m_readThrough = m_limit;
      return;
    }
    uint64_t nodes = 0;
    for (size_t j = 0; j < m_heads.size(); ++j) {
      if (m_heads[j] != next) continue;
      nodes |= uint64_t{1} << m_charNodes[j];
      m_heads[j] = m_segment->NextPos(m_charNodes[j], static_cast<int32_t>(next));
    }
    m_occurrences.push_back({next, nodes});
    m_readThrough = next;
  }
}

void CFuzzyMatcher::DropOccurrencesBefore(int64_t position) {
  while (m_first < m_occurrences.size() && m_occurrences[m_first].position < position) ++m_first;
  // Keep the list from growing with the text: the dropped front goes once it is half of it.
  if (m_first > 64 && m_first * 2 > m_occurrences.size()) {
    m_occurrences.erase(m_occurrences.begin(), m_occurrences.begin() + static_cast<std::ptrdiff_t>(m_first));
    m_first = 0;
  }
}

CFuzzySpan CFuzzyMatcher::DocumentAt(int64_t position) {
  if (position >= m_limit || position < 0) return {};
  if (position >= m_document.first && position <= m_document.last) return m_document;
  const CFuzzySpan document = m_segment->DocumentAround(static_cast<int32_t>(position));
  if (document.first <= document.last) m_document = document;
  return document;
}

// The edit distance of the segment against the text from start, for every end at once: bit i
// of the vertical differences stands for node i, and the score is the distance of the whole
// segment to the text up to the current position (Myers' bit-vector algorithm as Hyyrö gives it
// for the distance of two whole strings, with his term for a swap of neighbours).
CFuzzyMatcher::Best CFuzzyMatcher::BestFrom(int64_t start) {
  Best best{m_k + 1, 0};
  const CFuzzySpan document = DocumentAt(start);
  if (document.first > document.last) return best;
  const int64_t last = std::min<int64_t>(document.last, start + m_window - 1);
  ReadOccurrencesThrough(last);
  size_t next = m_first;
  while (next < m_occurrences.size() && m_occurrences[next].position < start) ++next;
  const uint64_t top = uint64_t{1} << (m_nodeCount - 1);
  uint64_t vp = ~uint64_t{0};
  uint64_t vn = 0;
  uint64_t previousDiagonal = 0;
  uint64_t previousMatches = 0;
  int score = m_nodeCount;
  for (int64_t position = start; position <= last; ++position) {
    ++m_steps;
    uint64_t matches = m_anyNodes;
    const bool onCharacter = next < m_occurrences.size() && m_occurrences[next].position == position;
    if (onCharacter) matches |= m_occurrences[next++].nodes;
    if (position == start) best.startsOnCharacter = onCharacter;
    // Node i stands where node i - 1 should and node i - 1 one place before: one error, unless
    // the diagonal before them held none.
    const uint64_t swap = ((~previousDiagonal & matches) << 1) & previousMatches;
    const uint64_t diagonal = (((matches & vp) + vp) ^ vp) | matches | vn | swap;
    uint64_t hp = vn | ~(diagonal | vp);
    uint64_t hn = diagonal & vp;
    if (hp & top) {
      ++score;
    } else if (hn & top) {
      --score;
    }
    // The text before the start is not part of the stretch: the row above the first node grows
    // by one per position.
    hp = (hp << 1) | 1;
    hn <<= 1;
    vp = hn | ~(diagonal | hp);
    vn = diagonal & hp;
    previousDiagonal = diagonal;
    previousMatches = matches;
    const bool better = score < best.errors || (score == best.errors && (onCharacter || !best.endsOnCharacter));
    if (score <= m_k && better && m_segment->PassesScope(static_cast<int32_t>(start), static_cast<int32_t>(position))) {
      best.errors = score;
      best.end = position;
      best.endsOnCharacter = onCharacter;
    }
  }
  return best;
}
