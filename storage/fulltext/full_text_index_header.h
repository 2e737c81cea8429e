// The header item of a full-text segment: which items of the segment's container hold its
// position table, term string table and container postings store, the running position total
// and the flags (docs/formats/full_text_index_header.md). 1052 bytes, little-endian:
// {u32 magic 0xFEFF4441; 512 × u16 the index name, NUL-terminated; i32 position-table item;
// i32 string-table item; i32 postings item; i32 -1; i32 running total; u32 flags}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cstring.h"

constexpr uint32_t FULLTEXT_INDEX_MAGIC = 0xFEFF4441;
constexpr int FULLTEXT_HEADER_BYTES = 1052;
// The name field's units, its terminating NUL included.
constexpr int FULLTEXT_HEADER_NAME_UNITS = 512;

// The header's flags. The column schema names other bits alike; only the keyword index converts.
constexpr uint32_t FULLTEXT_POSTINGS_IN_FILE = 0x1000;
constexpr uint32_t FULLTEXT_POSTINGS_IN_CONTAINER = 0x2000;
constexpr uint32_t FULLTEXT_POSTINGS_IN_FOLDER = 0x4000;
// Recorded for a column that keeps punctuation; the index reads every text the same way, so it
// only informs (the punctuation-free column gets its texts converted before they arrive).
constexpr uint32_t FULLTEXT_KEEPS_PUNCTUATION = 0x1000000;

struct CFullTextIndexHeader {
  CString name;
  int32_t positionTableItem = -1;
  int32_t stringTableItem = -1;
  int32_t postingsItem = -1;
  // The number of positions used so far, the two-position gaps included.
  int32_t runningTotal = 0;
  uint32_t flags = 0;

  bool operator==(const CFullTextIndexHeader&) const = default;
};

// The 1052 bytes of the header; a name of 512 units or more is cut to 511. Any thread.
std::vector<uint8_t> EncodeFullTextIndexHeader(const CFullTextIndexHeader& header);

// Reads a header from the first 1052 of length bytes. True when they are there, the magic is
// right, the name ends with a NUL inside its field and the running total is not negative;
// false with *header untouched otherwise. Any thread.
bool DecodeFullTextIndexHeader(const uint8_t* bytes, size_t length, CFullTextIndexHeader* header);
