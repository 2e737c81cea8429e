// Fuzz helper for the XML readers: input bytes as UTF-16 units.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace orvi::test {

// Units of the input: a byte below 0x80 is itself, 0xFF takes the next two bytes as one unit (big
// end first), and any other byte stands for a unit that tends to matter (non-ASCII letters, a
// BOM, halves of pairs, characters XML lacks), so that markup stays easy to write in a seed.
inline std::u16string FuzzUnitsOf(const uint8_t* data, size_t size) {
  static constexpr char16_t kUnits[] = {0xE9, 0x4E2D, 0x3000, 0xFEFF, 0xD840, 0xDC00, 0xFFFE, 0xFFFD,
                                        0x85, 0x2028, 0x00,   0x0B,   0x7F,   0xA0,   0xD83D, 0xFF21};
  std::u16string units;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    if (b < 0x80) {
      units += static_cast<char16_t>(b);
    } else if (b == 0xFF && i + 2 < size) {
      units += static_cast<char16_t>(data[i + 1] << 8 | data[i + 2]);
      i += 2;
    } else {
      units += kUnits[b & 0x0F];
    }
  }
  return units;
}

// FuzzUnitsOf the input in a buffer of its exact size, without terminator, so that a read past the
// end is caught.
class CFuzzText {
 public:
  CFuzzText(const uint8_t* data, size_t size) {
    const std::u16string units = FuzzUnitsOf(data, size);
    m_count = units.size();
    m_units = std::make_unique<char16_t[]>(m_count ? m_count : 1);
    std::copy(units.begin(), units.end(), m_units.get());
  }
  std::u16string_view view() const { return {m_units.get(), m_count}; }

 private:
  std::unique_ptr<char16_t[]> m_units;
  size_t m_count = 0;
};

}  // namespace orvi::test
