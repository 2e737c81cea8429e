/*
 * Grows a zero-filled vector in steps and keeps m_length as the count of units in use. Both Append
 * overloads end in the view form, which reserves room for the text and its terminator before
 * copying.
 */
#include "common/uni_string.h"

#include <algorithm>
#include <limits>
#include <string>

#include "common/allocation.h"

namespace {

constexpr int kInitialCapacity = 128;
constexpr int64_t kStep = 256;

}  // namespace

CUniString::CUniString() : m_buffer(kInitialCapacity, u'\0') {}

void CUniString::Reserve(int n) {
  if (GetCapacity() >= n) {
    return;
  }
  // Computed in 64 bits because the rounding can leave the int range: for the largest int it gives
  // 2^31, which is refused below.
  const int64_t capacity = (int64_t{n} / kStep + 1) * kStep;
  if (capacity > std::numeric_limits<int>::max()) {
    throw CNewException();
  }
  m_buffer.resize(static_cast<size_t>(capacity), u'\0');
}

CUniString& CUniString::Append(const char16_t* text) {
  if (text == nullptr) {
    return *this;
  }
  return Append(std::u16string_view(text));
}

CUniString& CUniString::Append(std::u16string_view text) {
  const char16_t* buffer = m_buffer.data();
  // The temporary copy lies outside the buffer, so the nested call takes the normal path.
  if (!text.empty() && text.data() >= buffer && text.data() < buffer + m_buffer.size()) {
    // Part of this string's own buffer, which growing may move.
    return Append(std::u16string(text));
  }
  const int64_t needed = int64_t{m_length} + static_cast<int64_t>(text.size()) + 1;
  if (needed > std::numeric_limits<int>::max()) {
    throw CNewException();
  }
  Reserve(static_cast<int>(needed));
  std::copy(text.begin(), text.end(), m_buffer.begin() + m_length);
  m_length += static_cast<int>(text.size());
  m_buffer[static_cast<size_t>(m_length)] = u'\0';
  return *this;
}
