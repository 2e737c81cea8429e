// Fuzzy matching of a segment: the first stretch of positions after x that holds the segment's
// characters with at most k errors, an error being a missing, an extra or a replaced character, or
// two neighbouring characters swapped. The segment's nodes stay with the query tree; the matcher
// asks for their positions through CFuzzySegment and keeps only its work arrays.
//
// The search aligns the nodes' candidate positions into runs (nodes at one offset) and joins runs
// from left to right into chains across single errors. The nodes after a chain's last node count
// as one error each; no further chain to their right is searched to lower that count.
#pragma once

#include <cstdint>
#include <vector>

// Patterns longer than this are matched exactly: the work of one round grows with the node count
// and the number of rounds with node count times occurrences, and query text is outside input.
constexpr int kMaxFuzzyNodes = 64;

// The error limit a segment of nodeCount nodes uses for the requested one: lowered to
// (nodeCount - 1) / 2, raised to 0, and 0 for patterns over kMaxFuzzyNodes nodes. Any thread.
int ClampFuzzyLimit(int requested, int nodeCount);

// What the matcher asks of a segment. Implemented by the segment over its character nodes; it is
// called from the thread that runs the matcher only.
class CFuzzySegment {
 public:
  virtual ~CFuzzySegment() = default;

  // The number of character nodes, n; at least 1 while the matcher runs.
  virtual int NodeCount() = 0;
  // The error limit k, already clamped (ClampFuzzyLimit); the matcher needs k at least 1.
  virtual int FuzzyLimit() = 0;
  // The first position after `after` at which node (0 .. n - 1) stands, exactly, whatever the
  // node was asked before: the matcher asks below earlier questions too. Above the position
  // limit when the node's character has no further position.
  virtual int32_t NextPos(int node, int32_t after) = 0;
  // No character stands at or beyond this position.
  virtual int32_t PositionLimit() = 0;
  // The document whose characters include position, or -1 when no character of any document
  // stands there (between documents, before the first, at or past the end). hint is the
  // document the matcher last saw, or 0: an implementation may start its search there but must
  // answer right whatever the hint is.
  virtual int DocumentOf(int hint, int32_t position) = 0;
  // Whether a match from first to last (positions of its first and last character) lies where
  // the segment's scope allows; true for a segment without a scope.
  virtual bool PassesScope(int32_t first, int32_t last) = 0;
};

// One match: the positions of its first and last character. Both are the position limit + 1
// when there is no match.
struct CFuzzyMatch {
  int32_t start = 0;
  int32_t end = 0;

  bool operator==(const CFuzzyMatch&) const = default;
};

// The work arrays of the fuzzy search of one segment. Made by the segment (one per segment), used
// by one thread at a time.
class CFuzzyMatcher {
 public:
  // The first match that starts after x (x below -1 counts as -1): its start lies in
  // x + 1 .. limit - 1 and its whole span in one document and inside the scope. When none is
  // left, {limit + 1, limit + 1}. Every call searches afresh from x; answering again for an x
  // below the last start is the segment's own cache. The segment must outlive the call.
  CFuzzyMatch NextMatch(CFuzzySegment* segment, int32_t x);

  // Rounds of alignment (one per candidate alignment tried) done by this matcher since it was
  // made: the measure of its work.
  int64_t RoundCount() const { return m_rounds; }

 private:
  // A maximal stretch of nodes first .. last whose (swapped) positions keep one offset.
  struct Run {
    int first = 0;
    int last = 0;
    int64_t offset = 0;
    int errors = 0;
    int Length() const { return last - first + 1; }
  };
  // The best chain of one round: its errors, its first and last node and their positions.
  struct Alignment {
    int errors = 0;
    int firstNode = 0;
    int lastNode = 0;
    int64_t start = 0;
    int64_t end = 0;
  };

  void Size(int nodeCount);
  // Steps of one round over the current candidate positions.
  void FindSwaps();
  void FindRuns();
  Alignment BestChain(int k);
  // Raises the lower bounds so that the next round tries a later alignment; false when no node
  // can move on.
  bool Advance(int k, int32_t limit);
  // The match's start and end once the chain's span is accepted, widened by the nodes that stand
  // right next to it in the same document (and, on the left, after x).
  CFuzzyMatch Widen(CFuzzySegment* segment, int32_t x, const Alignment& chain, int document);

  int m_nodeCount = 0;
  // n + 3 entries each; the last three are fillers that no position equals.
  std::vector<int64_t> m_pos;
  std::vector<int64_t> m_lowerBound;
  std::vector<int64_t> m_swapped;
  std::vector<Run> m_runs;
  std::vector<Run> m_sortedRuns;
  std::vector<char> m_joined;
  int m_documentHint = 0;
  int64_t m_rounds = 0;
};
