// CUniString: a growable, always zero-terminated buffer of UTF-16 text used by the markup
// converters. Capacity grows in steps of 256 units. Not locked: one thread at a time.
#pragma once

#include <string_view>
#include <vector>

class CUniString {
 public:
  // Capacity 128 units, length 0. Throws CNewException (std::bad_alloc) when out of memory.
  CUniString();
  CUniString(const CUniString&) = default;
  CUniString& operator=(const CUniString&) = default;

  // Nothing when capacity >= n; else the capacity becomes (n / 256 + 1) x 256 units, the text
  // kept and the rest zero. Throws CNewException when out of memory or past the int range.
  void Reserve(int n);
  // Appends text (a null text changes nothing), reserving length + text length + 1. Returns
  // the string itself; throws as Reserve.
  CUniString& Append(const char16_t* text);
  CUniString& Append(std::u16string_view text);

  // Units in use, the terminating zero not counted.
  int GetLength() const { return m_length; }
  int GetCapacity() const { return static_cast<int>(m_buffer.size()); }
  // The zero-terminated text; valid until the next growth.
  const char16_t* GetBuffer() const { return m_buffer.data(); }
  std::u16string_view view() const { return {m_buffer.data(), static_cast<size_t>(m_length)}; }

 private:
  int m_length = 0;
  std::vector<char16_t> m_buffer;  // the capacity in units, zero after the text
};
