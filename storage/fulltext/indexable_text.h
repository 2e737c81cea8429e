// CIndexableText: a tagged text as the index sees it (the tagged text reader makes it), and
// its stored form, the converted-text record of a chapter's package entries ":sr", ":sr_np",
// ":s_sr" and ":s_sr_np" (docs/formats/converted_text.md): {u32 magic 0x11112220; u32 k1 .. k5;
// k1 × i32 codes; k2 × {i32 position; i32 code} tag marks; k3 × i32 supplementary offsets;
// k4 × {i32 output offset; i32 source offset} position map; k5 × {i32 id; i32 source offset;
// i32 length} text runs}, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/byte_block.h"
#include "storage/fulltext/hit_list.h"
#include "storage/fulltext/position_map.h"

constexpr uint32_t INDEXABLE_TEXT_MAGIC = 0x11112220;

// A tag met in the text: position is the number of codes before it, code minus the tag
// name's string-table id (odd for a start tag, even for an end tag).
struct CTagMark {
  int32_t position = 0;
  int32_t code = 0;

  bool operator==(const CTagMark&) const = default;
};

// Five lists owned by value; copying copies all five. Used by one thread at a time.
struct CIndexableText {
  // One entry per indexed character: its code point, or 0 for punctuation read as any character.
  std::vector<int32_t> codes;
  std::vector<CTagMark> tagMarks;
  // The source offset (UTF-16 unit) of the first unit of every character outside the BMP.
  std::vector<int32_t> supplementaryOffsets;
  // Pairs {number of codes so far, source offset} from code index back to source units.
  CPositionMap positionMap;
  // {0, source offset, length} of every stretch of source text between tags.
  CHitList textRuns;

  // Reads a stored record of size bytes. True when the magic is right and the five arrays fit:
  // 24 + 4k1 + 8k2 + 4k3 + 8k4 + 12k5 ≤ size, in 64-bit arithmetic (bytes beyond are
  // ignored). Otherwise false, and the text is left empty. Reads nothing past size; a null
  // data gives false. The values themselves are taken as stored: the readers of the lists
  // clamp what they use.
  bool Load(const uint8_t* data, size_t size);
  bool Load(const CByteBlock& block) {
    return block.length >= 0 && Load(block.data.get(), static_cast<size_t>(block.length));
  }

  // The stored record of the five lists as they are now. Owned by the caller.
  std::vector<uint8_t> ToBytes() const;

  // Empties all five lists.
  void Clear();
};
