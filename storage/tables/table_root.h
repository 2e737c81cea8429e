// The root stream of a table: a 292-byte header, the column descriptors and the deleted-row
// bitmap. The codecs are pure functions: any thread; ReadTableRoot the stream's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cstring.h"
#include "storage/containers/stream.h"
#include "storage/tables/column_desc.h"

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

// A root stream as read: its header, its descriptors, the row width they sum to and the
// bitmap's BitmapBytes(rowCount) bytes.
struct CTableRoot {
  CTableRootHeader header;
  std::vector<CColumnDesc> descs;
  int32_t rowWidth = 0;
  std::vector<uint8_t> bitmap;
};

// Reads the root stream into *root and checks it: the tag, a valid table name, counts that are
// not negative with the live count at most the row count, a stream long enough for its
// descriptors and bitmap (it may be longer), descriptors of known types with valid names distinct
// ignoring case and fixed texts of 1 to MAX_FIXED_TEXT_UNITS units, a row width within int32,
// and as many rows clear in the bitmap as the live count. True when all of that holds; false
// with the first fault in *fault when given (*root then partly filled).
bool ReadTableRoot(CStream* stream, CTableRoot* root, CString* fault = nullptr);
