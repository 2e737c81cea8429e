// CPositionSeeker: the positions of one character node of an exact segment, in the arrays its
// sources hold (one, or one per variant form), for the segment's search for candidates: a seek
// gallops on from where the last one stopped, so the candidates of a query cost a few steps
// each and no decoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "storage/fulltext/position_directory.h"

// The first of the ascending positions from at to end that is above value, or end: galloping
// from at, then halving between the last two steps, so that a far one costs a logarithm of the
// distance and the next one a step. Any thread may call it.
const int32_t* FirstAbove(const int32_t* at, const int32_t* end, int64_t value);

// Used by the one thread that runs its query; the arrays must outlive their use here.
class CPositionSeeker {
 public:
  CPositionSeeker() = default;
  CPositionSeeker(const CPositionSeeker&) = delete;
  CPositionSeeker& operator=(const CPositionSeeker&) = delete;
  // The merged positions move with the seeker: the read pointers stay valid.
  CPositionSeeker(CPositionSeeker&&) = default;
  CPositionSeeker& operator=(CPositionSeeker&&) = default;

  // Seeks in these arrays from their starts from now on; with none, every answer is none.
  // With a bitmap of the same positions (see CPositionSource::PositionBitmap; one array only),
  // Seek reads the bits first and leaves the array where it stood, so a walk of the array
  // (CollectCommonStarts) after such seeks starts further back than it need.
  void Reset(const std::vector<CPositionArray>& arrays, std::span<const uint64_t> bitmap = {});
  // The smallest position at or after target in any array, or none when there is no such
  // position. Cheapest when targets ascend; a lower target gallops back from the last.
  int32_t Seek(int32_t target, int32_t none);
  // True when position is one of the positions: one bit where the bitmap reaches it, else a
  // seek (as Seek, with its cost).
  bool Holds(int32_t position);
  // Keeps, of the count ascending starts at starts, in place and in order, those s for which
  // s + offset lies below limit and Holds it; returns how many are kept. The bits or stretches of
  // the array that the starts need are fetched ahead of their checks, so their cache misses
  // overlap where one check after another would wait for each.
  size_t KeepHeld(int32_t* starts, size_t count, int32_t offset, int32_t limit);
  // Appends to *starts, ascending, the starts from from on at which a has a position at
  // start + offsetA and b one at start + offsetB: at least one, at most max, or none when
  // none is left below none. Returns where the search goes on: every such start from from up
  // to it is in *starts; none when there is no further one below none. Each pair of arrays, one of each
  // seeker, is searched from the shorter through the longer one's directory
  // (CollectOffsetMatches); with several pairs (variant forms) a stretch of positions at a time,
  // their starts then merged.
  static int64_t CollectCommonStarts(CPositionSeeker* a, int32_t offsetA, CPositionSeeker* b, int32_t offsetB,
                                     int64_t from, int32_t none, size_t max, std::vector<int32_t>* starts);
  // CollectCommonStarts for an a of one array and a b given a bitmap (see Reset): each position
  // of a is checked by b's bit (CollectBitMatches), so that a dense b is never walked; past the
  // bits, by a seek in b's array.
  static int64_t CollectBitStarts(CPositionSeeker* a, int32_t offsetA, CPositionSeeker* b, int32_t offsetB,
                                  int64_t from, int32_t none, size_t max, std::vector<int32_t>* starts);
  // The positions of all arrays.
  size_t Size() const;
  size_t ArrayCount() const { return m_runs.size(); }
  bool HasBitmap() const { return !m_bitmap.empty(); }

 private:
  struct Run {
    const int32_t* begin;
    const int32_t* end;
    // At or before the first position at or after the last target.
    const int32_t* at;
    CPositionDirectory directory;
  };
  // The first position of run at or after target, where run.at then stands.
  static const int32_t* SeekRun(Run* run, int64_t target);
  // CollectCommonStarts for one array of each seeker, below bound: the shorter array is searched
  // through the longer one's directory. Returns where the search goes on (at most bound).
  static int64_t CollectPair(Run* a, int32_t offsetA, Run* b, int32_t offsetB, int64_t from, int64_t bound, size_t max,
                             std::vector<int32_t>* starts);

  std::vector<Run> m_runs;
  std::span<const uint64_t> m_bitmap;
};
