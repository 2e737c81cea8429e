// Fuzz input read as UTF-16 text. Header only, so that any fuzz target can use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace orvi::test {

// The whole little-endian units of the input (a trailing odd byte dropped), in a heap
// array of exactly that size without terminator, so that a read past the end is caught.
class FuzzUnits {
 public:
  FuzzUnits(const uint8_t* data, size_t size) : m_count(size / 2), m_units(std::make_unique<char16_t[]>(m_count)) {
    for (size_t i = 0; i < m_count; ++i) {
      uint16_t u;
      std::memcpy(&u, data + 2 * i, 2);
      m_units[i] = static_cast<char16_t>(u);
    }
  }
  std::u16string_view view() const { return std::u16string_view(m_units.get(), m_count); }

 private:
  size_t m_count;
  std::unique_ptr<char16_t[]> m_units;
};

}  // namespace orvi::test
