// CPositionSource: one term's ascending list of positions in a term source, read by query nodes.
// The full-text index hands out cursors over stored postings; the index of one text hands out
// lists built in memory. Both read through a state that each reader keeps for itself, so
// several query nodes can walk one source at their own pace.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "storage/containers/store_status.h"
#include "storage/fulltext/position_directory.h"

// Where one reader stands in a position list: the position last returned, and the place in
// the list after it (a byte offset in encoded postings, an index in an in-memory list).
struct CReadState {
  int32_t position = 0;
  int32_t offset = 0;
};

// A source is made and cached by its term source and used by one thread at a time (the
// store lock of the callers).
class CPositionSource {
 public:
  CPositionSource(int32_t termId, int32_t endMarker) : m_termId(termId), m_endMarker(endMarker) {}
  virtual ~CPositionSource() = default;
  CPositionSource(const CPositionSource&) = delete;
  CPositionSource& operator=(const CPositionSource&) = delete;

  // The first position greater than after, read on from *state, which then stands at it.
  // When none is left, *state stands exhausted and the result is EndMarker() + 1, again on
  // every later call.
  virtual int32_t Next(CReadState* state, int32_t after) = 0;
  // The same answer as Next; a source with a skip table may jump ahead to reach it.
  virtual int32_t NextWithSkip(CReadState* state, int32_t after) { return Next(state, after); }
  // How often the term occurs, as far as the source can tell cheaply: the number of
  // positions, or the bytes of its encoded postings. 0 for a term that does not occur.
  virtual int32_t OccurrenceCount() const = 0;
  // Where the source holds its positions as one ascending array: exactly the positions that
  // Next gives, in order (a position may stand twice where Next gives it once), valid while the
  // source lives. Nothing for a source that holds them otherwise.
  virtual std::optional<std::span<const int32_t>> PositionArray() { return std::nullopt; }
  // Where the source also keeps its positions as bits: bit p (word p / 64, bit p % 64) set
  // exactly when p is a position of PositionArray, for every p below 64 × the word count;
  // valid while the source lives. Empty for a source that keeps none.
  virtual std::span<const uint64_t> PositionBitmap() { return {}; }
  // Where the source also keeps a directory of PositionArray (see CPositionDirectory; its
  // entries may pass the array's size, which then stands for them); valid while the source
  // lives. Empty for a source that keeps none.
  virtual CPositionDirectory PositionDirectory() { return {}; }
  // Why the list ended early, once it was read: kDamaged saying where the stored list broke
  // off (its positions up to there are still given), or the failure that kept it from being
  // read (none are given then); success for a list read whole and for sources built in memory.
  virtual StoreStatus status() { return {}; }

  // The term: a character's code point, or a tag mark's negated string id.
  int32_t TermId() const { return m_termId; }
  // The term source's end position when the source was made; no position reaches it.
  int32_t EndMarker() const { return m_endMarker; }

  // Users of a cached source: 1 when made, raised by every cache hit, lowered by the query
  // code when a tree lets go of it. A source at 0 is swept by the next search.
  int32_t UseCount() const { return m_useCount; }
  void AddUse() { ++m_useCount; }
  void ReleaseUse() {
    if (m_useCount > 0) --m_useCount;
  }

 private:
  int32_t m_termId;
  int32_t m_endMarker;
  int32_t m_useCount = 1;
};
