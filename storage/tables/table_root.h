// The root stream of a table: a 292-byte header, the column descriptors and the deleted-row
// bitmap. Pure functions: any thread.
#pragma once

#include <cstdint>

#include "platform/cstring.h"

constexpr int32_t TABLE_ROOT_HEADER_BYTES = 292;

struct CTableRootHeader {
  CString name;
  int32_t rowCount = 0;  // rows ever added, deleted ones included
  int32_t liveCount = 0;
  int32_t columnCount = 0;
  int32_t rowStoreItem = -1;

  bool operator==(const CTableRootHeader&) const = default;
};

// Writes the header as its 292 bytes at out: the tag "OrviTable1.0", the name zero-filled to 240
// bytes (cut to 119 units), the four counts and ids, a reserved 0.
void EncodeTableRootHeader(const CTableRootHeader& header, uint8_t* out);
// The header in the 292 bytes at in. False when the tag is not exactly "OrviTable1.0".
bool DecodeTableRootHeader(const uint8_t* in, CTableRootHeader* header);

// Where the bitmap starts, and the root stream's whole size, for n columns and rows rows.
int64_t TableBitmapOffset(int32_t columnCount);
int64_t TableRootSize(int32_t columnCount, int32_t rowCount);
// The bytes of a bitmap of rows bits.
inline int64_t BitmapBytes(int32_t rows) { return (int64_t{rows} + 7) / 8; }
