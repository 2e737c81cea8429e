// Little-endian fields of binary formats, read and written byte by byte: no alignment is
// assumed and the host's byte order does not matter. UTF-16LE text is a run of 16-bit
// little-endian units. Pure functions: any thread; the caller owns every buffer.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace orvi {

inline uint16_t LoadLE16(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | b[1] << 8);
}

inline void StoreLE16(void* p, uint16_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}

// Big-endian: only the UTF-16BE text that XML files may hold uses it.
inline uint16_t LoadBE16(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

inline uint32_t LoadLE32(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}

inline void StoreLE32(void* p, uint32_t v) {
  auto* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
  b[2] = static_cast<uint8_t>(v >> 16);
  b[3] = static_cast<uint8_t>(v >> 24);
}

inline uint64_t LoadLE64(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  return static_cast<uint64_t>(LoadLE32(b)) | static_cast<uint64_t>(LoadLE32(b + 4)) << 32;
}

inline void StoreLE64(void* p, uint64_t v) {
  auto* b = static_cast<uint8_t*>(p);
  StoreLE32(b, static_cast<uint32_t>(v));
  StoreLE32(b + 4, static_cast<uint32_t>(v >> 32));
}

inline void AppendLE32(std::vector<uint8_t>* out, uint32_t v) {
  uint8_t b[4];
  StoreLE32(b, v);
  out->insert(out->end(), b, b + 4);
}

// Decodes the n UTF-16LE units in the 2 * n bytes at p into out[0..n).
inline void LoadUtf16LE(const void* p, size_t n, char16_t* out) {
  // On a little-endian host the bytes are the units already: one copy of every chapter's text.
  if constexpr (std::endian::native == std::endian::little) {
    if (n > 0) std::memcpy(out, p, 2 * n);
  } else {
    const auto* b = static_cast<const uint8_t*>(p);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char16_t>(LoadLE16(b + 2 * i));
  }
}

// The n UTF-16LE units in the 2 * n bytes at p, as text.
inline std::u16string LoadUtf16LE(const void* p, size_t n) {
  std::u16string text(n, u'\0');
  LoadUtf16LE(p, n, text.data());
  return text;
}

// The units before the first zero unit among the n UTF-16LE units at p (all n when none is
// zero): the form of zero-terminated text in a field of fixed size.
inline std::u16string LoadUtf16LEToZero(const void* p, size_t n) {
  std::u16string text = LoadUtf16LE(p, n);
  text.resize(static_cast<size_t>(std::find(text.begin(), text.end(), u'\0') - text.begin()));
  return text;
}

// Writes the units of text as 2 * text.size() bytes at p.
inline void StoreUtf16LE(void* p, std::u16string_view text) {
  // On a little-endian host the units are the bytes already: one copy of every text stored.
  if constexpr (std::endian::native == std::endian::little) {
    if (!text.empty()) std::memcpy(p, text.data(), 2 * text.size());
  } else {
    auto* b = static_cast<uint8_t*>(p);
    for (size_t i = 0; i < text.size(); ++i) StoreLE16(b + 2 * i, text[i]);
  }
}

// Appends the UTF-16LE bytes of text to out, a std::string or a std::vector of bytes.
template <class Bytes>
void AppendUtf16LE(Bytes* out, std::u16string_view text) {
  const size_t at = out->size();
  out->resize(at + 2 * text.size());
  StoreUtf16LE(out->data() + at, text);
}

}  // namespace orvi
