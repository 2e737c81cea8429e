// Fuzzy matching of a segment: stretches of one document within k errors of the segment's
// characters, an error being a missing, an extra or a replaced character, or two neighbouring
// characters swapped (the restricted edit distance: no character is edited twice). The
// segment's nodes stay with the query tree; the matcher asks for their positions through
// CFuzzySegment and keeps only its work arrays.
//
// Which stretch is the match, in the stretches of one document inside the scope: best(s) is the
// fewest errors of a stretch starting at s. The match after x starts at the first s > x with
// best(s) <= k where best(s) < best(s + 1), or best(s) = best(s + 1) and a character of the
// segment (not an any-character) stands at s: so a start that only adds an extra or a replaced
// character before a start as good is passed over for it. Of the stretches from s with best(s)
// errors the match is the longest that ends on a character of the segment, or the longest when
// none does. So a document holds a match exactly when it holds a stretch within k errors, and
// the matches do not depend on x.
//
// The search: every match holds at least n - k - (any-character nodes) positions at which a
// character of the segment stands. The positions of the nodes' characters are merged in order;
// a start is tried only when the n + k positions from it hold that many. A start is tried by
// the bit-parallel edit distance of the whole segment against the text from it (one machine
// word of n bits per text position, the swap as a further term), one step per position up to
// n + k positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Patterns longer than this are matched exactly: the segment must fit one machine word.
constexpr int kMaxFuzzyNodes = 64;

// The error limit a segment of nodeCount nodes uses for the requested one: lowered to
// (nodeCount - 1) / 2, raised to 0, and 0 for patterns over kMaxFuzzyNodes nodes. Any thread.
int ClampFuzzyLimit(int requested, int nodeCount);

// A stretch of positions, first to last.
struct CFuzzySpan {
  int32_t first = 0;
  int32_t last = -1;
};

// What the matcher asks of a segment. Implemented by the segment over its character nodes; it is
// called from the thread that runs the matcher only.
class CFuzzySegment {
 public:
  virtual ~CFuzzySegment() = default;

  // The number of character nodes, n; at least 1 while the matcher runs.
  virtual int NodeCount() = 0;
  // The error limit k, already clamped (ClampFuzzyLimit); the matcher needs k at least 1.
  virtual int FuzzyLimit() = 0;
  // Whether node (0 .. n - 1) matches every character; NextPos is not asked of such a node.
  virtual bool MatchesAnyCharacter(int node) = 0;
  // The first position after `after` at which node (0 .. n - 1) stands, exactly, whatever the
  // node was asked before. Above the position limit when the node's character has no further
  // position. Within one NextMatch each node is asked with `after` rising.
  virtual int32_t NextPos(int node, int32_t after) = 0;
  // No character stands at or beyond this position.
  virtual int32_t PositionLimit() = 0;
  // The first and last character positions of the document whose characters include position;
  // first above last when no character of any document stands there (between documents,
  // before the first, at or past the end).
  virtual CFuzzySpan DocumentAround(int32_t position) = 0;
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
  // The first match that starts after x (x below -1 counts as -1), as the header above chooses
  // it: its whole span lies in one document and inside the scope. When none is left,
  // {limit + 1, limit + 1}. Every call searches afresh from x; answering again for an x below
  // the last start is the segment's own cache. The segment must outlive the call.
  CFuzzyMatch NextMatch(CFuzzySegment* segment, int32_t x);

  // Text positions stepped through by the edit distance since the matcher was made: the
  // measure of its work.
  int64_t StepCount() const { return m_steps; }

 private:
  // A position at which characters of the segment stand, with the nodes (bits) that match there.
  struct Occurrence {
    int64_t position = 0;
    uint64_t nodes = 0;
  };
  // The stretch of fewest errors from one start, chosen among those as the header says; errors
  // above k when the start has none within k.
  struct Best {
    int errors = 0;
    int64_t end = 0;
    bool endsOnCharacter = false;
    bool startsOnCharacter = false;
  };

  void Start(CFuzzySegment* segment, int32_t x);
  // The first start at or after from whose n + k positions hold enough characters of the
  // segment; the position limit when there is none.
  int64_t NextCandidate(int64_t from);
  // best(start) as the header defines it; above k for a start that is no candidate.
  Best BestFrom(int64_t start);
  // Merges positions of the nodes' characters until one beyond position stands in the list or
  // none is left.
  void ReadOccurrencesThrough(int64_t position);
  // Drops the occurrences before position.
  void DropOccurrencesBefore(int64_t position);
  // The characters of the document that holds position; empty (first above last) for none.
  CFuzzySpan DocumentAt(int64_t position);

  CFuzzySegment* m_segment = nullptr;
  int m_nodeCount = 0;
  int m_k = 0;
  int64_t m_limit = 0;
  int64_t m_window = 0;  // n + k: no match is longer
  // Positions holding a character of the segment that every match holds at least.
  int m_needed = 0;
  uint64_t m_anyNodes = 0;
  // The nodes that are no any-character, each with the next position of its character not yet
  // in m_occurrences.
  std::vector<int> m_charNodes;
  std::vector<int64_t> m_heads;
  // In position order from m_first on; every position up to m_readThrough is in it.
  std::vector<Occurrence> m_occurrences;
  size_t m_first = 0;
  int64_t m_readThrough = 0;
  // The document last found.
  CFuzzySpan m_document;
  int64_t m_steps = 0;
};
