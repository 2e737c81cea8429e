#include "storage/fulltext/fuzzy_match.h"

#include <algorithm>

namespace {

// Values no position takes, so that the neighbour tests past the last node always fail.
constexpr int64_t kFillers[3] = {-100, -200, -300};

}  // namespace

int ClampFuzzyLimit(int requested, int nodeCount) {
  if (nodeCount > kMaxFuzzyNodes) return 0;
  const int most = (nodeCount - 1) / 2;
  return std::max(0, std::min(requested, most));
}

void CFuzzyMatcher::Size(int nodeCount) {
  if (nodeCount == m_nodeCount) return;
  m_nodeCount = nodeCount;
  const size_t entries = static_cast<size_t>(nodeCount) + 3;
  for (std::vector<int64_t>* array : {&m_pos, &m_lowerBound, &m_swapped}) {
    array->assign(entries, 0);
    std::copy(std::begin(kFillers), std::end(kFillers), array->end() - 3);
  }
  m_runs.reserve(nodeCount);
  m_sortedRuns.reserve(nodeCount);
  m_joined.reserve(nodeCount);
}

CFuzzyMatch CFuzzyMatcher::NextMatch(CFuzzySegment* segment, int32_t x) {
  const int n = segment->NodeCount();
  const int k = segment->FuzzyLimit();
  const int32_t limit = segment->PositionLimit();
  const CFuzzyMatch none{limit + 1, limit + 1};
  if (n < 1 || k < 1) return none;
  x = std::max(x, -1);
  Size(n);
  for (int i = 0; i < n; ++i) {
    m_pos[i] = -1;
    m_lowerBound[i] = static_cast<int64_t>(x) + 1;
  }
  for (;;) {
    ++m_rounds;
    int exhausted = 0;
    for (int i = 0; i < n; ++i) {
      if (m_pos[i] < m_lowerBound[i]) {
        m_pos[i] = segment->NextPos(i, static_cast<int32_t>(m_lowerBound[i] - 1));
      }
      if (m_pos[i] > limit) ++exhausted;
    }
    if (exhausted > k) return none;
    FindSwaps();
    FindRuns();
    const Alignment best = BestChain(k);
    if (best.errors <= k) {
      const int document = segment->DocumentOf(m_documentHint, static_cast<int32_t>(best.start));
      const bool oneDocument =
          document >= 0 && segment->DocumentOf(document, static_cast<int32_t>(best.end)) == document;
      if (document >= 0) m_documentHint = std::max(0, document - 1);
      if (oneDocument && segment->PassesScope(static_cast<int32_t>(best.start), static_cast<int32_t>(best.end))) {
        return Widen(segment, x, best, document);
      }
    }
    if (!Advance(k, limit)) return none;
  }
}

// Two neighbours exchange their positions when node i stands right after node i + 1, unless
// either of them also stands right after its other neighbour; the node after a swap is skipped.
void CFuzzyMatcher::FindSwaps() {
  const int n = m_nodeCount;
  std::copy(m_pos.begin(), m_pos.begin() + n, m_swapped.begin());
  for (int i = 0; i + 1 < n; ++i) {
    const bool swapped = m_pos[i] == m_pos[i + 1] + 1 && m_pos[i + 2] != m_pos[i + 1] + 1 &&
                         (i == 0 || m_pos[i] != m_pos[i - 1] + 1);
    if (!swapped) continue;
    std::swap(m_swapped[i], m_swapped[i + 1]);
    ++i;
  }
}

void CFuzzyMatcher::FindRuns() {
  m_runs.clear();
  for (int i = 0; i < m_nodeCount; ++i) {
    const int64_t offset = m_swapped[i] - i;
    if (m_runs.empty() || m_runs.back().offset != offset) m_runs.push_back({i, i, offset, 0});
    Run& run = m_runs.back();
    run.last = i;
    if (m_swapped[i] != m_pos[i]) ++run.errors;
  }
  // Each swap moved two nodes of one run.
  for (Run& run : m_runs) run.errors /= 2;
}

// Chains are formed and tried from the left; the first whose errors are within k wins. A chain
// whose last node L stands at d takes the next run across one extra character (node L + 1 at
// d + 2), or the run of node L + 2 across a missing (L + 2 at d + 1) or a replaced (at d + 2)
// node L + 1. Every test reads the positions after the swaps, as the runs do: then the chain's
// positions rise strictly, no text position serves two nodes, and the span from the first
// node's position to the last one's holds exactly the errors counted.
CFuzzyMatcher::Alignment CFuzzyMatcher::BestChain(int k) {
  const int n = m_nodeCount;
  const std::vector<int64_t>& at = m_swapped;
  const int runCount = static_cast<int>(m_runs.size());
  m_joined.assign(runCount, 0);
  // The run that holds node i, searched forward from run r.
  auto runOf = [&](int r, int node) {
    while (m_runs[r].last < node) ++r;
    return r;
  };
  for (int first = 0; first < runCount; ++first) {
    if (m_joined[first]) continue;
    const int firstNode = m_runs[first].first;
    if (firstNode > k) break;
    int errors = m_runs[first].errors;
    int last = first;
    for (;;) {
      const int L = m_runs[last].last;
      if (L + 1 >= n) break;
      const int64_t d = at[L];
      // Nodes of one character both stand at the first place of it that they were asked for:
      // when L + 1 and L + 2 share d + 2, node L + 1 is the replaced one, since taking it as
      // standing after an extra character would leave L + 2 no place.
      const bool replaced = L + 2 < n && at[L + 2] == d + 2;
      const bool missing = L + 2 < n && at[L + 2] == d + 1 && at[L + 1] != d;
      int next = -1;
      if (at[L + 1] == d + 2 && !replaced) {
        next = last + 1;
      } else if (replaced || missing) {
        next = runOf(last + 1, L + 2);
      }
      if (next < 0) break;
      m_joined[next] = 1;
      errors += 1 + m_runs[next].errors;
      last = next;
    }
    const int lastNode = m_runs[last].last;
    const int count = firstNode + errors + (n - 1 - lastNode);
    if (count <= k) return {count, firstNode, lastNode, at[firstNode], at[lastNode]};
  }
  return {k + 1, 0, 0, 0, 0};
}

// No match can start before the offset a: the runs of the largest offsets hold at most k nodes,
// and every node further left would have to be an error too. The nodes of the other runs are
// held at least at offset a - 1. A run's swaps do not raise a: they vanish once its nodes move
// on, and counting them carried nodes past an exact occurrence.
// When that moves no node, the run of the smallest offset moves on to the next offset: each of
// its nodes is held one place right of where the run puts it. (One place right of its own
// position would carry the first node of a swap past the place the next offset needs.) Only
// nodes at or below the limit can move, so that run is the first, from the smallest offset, in
// which such a node moves; false when there is none.
bool CFuzzyMatcher::Advance(int k, int32_t limit) {
  const int n = m_nodeCount;
  std::copy(m_pos.begin(), m_pos.begin() + n, m_lowerBound.begin());
  m_sortedRuns = m_runs;
  std::stable_sort(m_sortedRuns.begin(), m_sortedRuns.end(),
                   [](const Run& a, const Run& b) { return a.offset > b.offset; });
  int64_t a = m_sortedRuns[0].offset - k;
  size_t from = m_sortedRuns.size() - 1;
  int sum = 0;
  for (size_t j = 0; j < m_sortedRuns.size(); ++j) {
    const Run& run = m_sortedRuns[j];
    a = std::min(a, run.offset - k + sum);
    if (run.Length() > k - sum) {
      from = j;
      break;
    }
    sum += run.Length();
  }
  // Holds node c at least at bound; true when that moves a node that can still move.
  auto hold = [&](int c, int64_t bound) {
    m_lowerBound[c] = std::max(m_pos[c], bound);
    return m_lowerBound[c] > m_pos[c] && m_pos[c] <= limit;
  };
  bool moved = false;
  for (size_t j = from; j < m_sortedRuns.size(); ++j) {
    for (int c = m_sortedRuns[j].first; c <= m_sortedRuns[j].last; ++c) moved = hold(c, c + a - 1) || moved;
  }
  for (auto run = m_sortedRuns.rbegin(); !moved && run != m_sortedRuns.rend(); ++run) {
    for (int c = run->first; c <= run->last; ++c) moved = hold(c, c + run->offset + 1) || moved;
  }
  return moved;
}

CFuzzyMatch CFuzzyMatcher::Widen(CFuzzySegment* segment, int32_t x, const Alignment& chain, int document) {
  // Whether node i stands exactly at want, in the match's document, after x.
  auto standsAt = [&](int i, int64_t want) {
    return want > x && segment->DocumentOf(document, static_cast<int32_t>(want)) == document &&
           segment->NextPos(i, static_cast<int32_t>(want - 1)) == want;
  };
  int64_t start = chain.start;
  for (int i = chain.firstNode - 1; i >= 0 && standsAt(i, start - 1); --i) --start;
  int64_t end = chain.end;
  for (int i = chain.lastNode + 1; i < m_nodeCount && standsAt(i, end + 1); ++i) ++end;
  return {static_cast<int32_t>(start), static_cast<int32_t>(end)};
}
