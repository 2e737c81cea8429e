// CElementStack: the codes of the open elements of a markup run, as the converters keep them:
// every start tag pushes its code, every end tag pops the top, whatever its name.
// Used by one thread at a time.
#pragma once

#include <array>
#include <cassert>
#include <cstdint>
#include <vector>

#include "service/library/element_codes.h"

class CElementStack {
 public:
  // Room for the usual depth, so a short run's pushes allocate once.
  CElementStack() { m_codes.reserve(16); }

  // Pushes code, which lies in 0 .. element::kCount - 1 (a ClassifyElement answer).
  void Push(int32_t code) {
    assert(code >= 0 && code < element::kCount);
    m_codes.push_back(code);
    ++m_open[code];
  }
  // Empties the stack.
  void Clear() {
    m_codes.clear();
    m_open.fill(0);
  }
  // Pops the top code; an empty stack stays empty.
  void Pop() {
    if (m_codes.empty()) return;
    --m_open[m_codes.back()];
    m_codes.pop_back();
  }
  // True when an element of code is open anywhere in the stack; constant time.
  bool Holds(int32_t code) const { return code >= 0 && code < element::kCount && m_open[code] > 0; }

 private:
  std::vector<int32_t> m_codes;
  std::array<int32_t, element::kCount> m_open{};  // how many of each code the stack holds
};
