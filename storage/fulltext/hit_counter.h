// CHitCounter: numbers the hits of one search. Its owner (the search inside one text) resets
// it at the start of each search unless the caller continues an earlier one, so hit ids do
// not depend on what was searched before.
#pragma once

#include <cstdint>

// Used by one thread at a time, like the query tree that draws from it.
class CHitCounter {
 public:
  // The next id: 0 after construction or Reset, then one more on every call.
  int32_t Next() { return m_next++; }
  void Reset() { m_next = 0; }
  // The id the next call gives.
  int32_t Peek() const { return m_next; }

 private:
  int32_t m_next = 0;
};
