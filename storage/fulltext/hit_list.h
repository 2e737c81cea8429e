// Hits of a search inside one text, in memory and as the little-endian blob that travels
// between the request server and the reader: {i32 flag 0; i32 count; count × {id, pos, len}}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One hit: its number, and its first unit and length in UTF-16 code units of the text.
struct CHit {
  int32_t id = 0;
  int32_t pos = 0;
  int32_t len = 0;

  bool operator==(const CHit&) const = default;
};

// Hits in order, owned by value.
using CHitList = std::vector<CHit>;

// The blob of the list: 8 + 12 × count bytes, the hits in list order. Always succeeds; the
// caller owns the returned bytes. Any thread may call it.
std::vector<uint8_t> HitListToBlob(const CHitList& hits);

// Reads a blob of length bytes into *out. True when the blob is whole and valid: length at
// least 8, flag 0, count not negative and 8 + 12 × count within length (bytes beyond are
// ignored). Otherwise *out is left empty and the result is false; nothing past length is read.
// Any thread may call it.
bool HitListFromBlob(CHitList* out, const uint8_t* blob, size_t length);
