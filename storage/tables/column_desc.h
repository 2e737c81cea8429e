// CColumnDesc: the descriptor of one table column, with the codes of the column types, index
// types and cache modes, the bytes each type takes in a row, and the 264-byte stored form.
// Pure values and functions: any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cstring.h"

// Column types (the stored code; the schema word is the name without "COLUMN_").
constexpr int32_t COLUMN_UNKNOWN = 1;  // a type word that was not recognised: never stored
constexpr int32_t COLUMN_DWORD = 2;
constexpr int32_t COLUMN_IDENTITY = 3;
constexpr int32_t COLUMN_WCHAR = 4;
constexpr int32_t COLUMN_WSTRING = 5;
constexpr int32_t COLUMN_XML = 6;
constexpr int32_t COLUMN_IMAGE = 7;
constexpr int32_t COLUMN_STRING = 8;
constexpr int32_t COLUMN_CHAR = 9;
constexpr int32_t COLUMN_DATE = 10;
constexpr int32_t COLUMN_TIME = 11;
constexpr int32_t COLUMN_UUID = 12;
constexpr int32_t COLUMN_WSTRING_STORAGE_FILE = 13;
constexpr int32_t COLUMN_WSTRING_STORAGE_NONE = 14;
constexpr int32_t COLUMN_DWORD_STORAGE = 15;
constexpr int32_t COLUMN_WCHAR_EXTEND = 16;
constexpr int32_t COLUMN_WSTRING_FIXED = 17;  // "WSTRING_FIXED[n]": n units in the row

// The longest fixed text, in units.
constexpr int32_t MAX_FIXED_TEXT_UNITS = 255;

// Index kinds (the low part of the index type) and the flags above them.
constexpr int32_t INDEX_NONE = 1;
constexpr int32_t INDEX_SORT = 2;
constexpr int32_t INDEX_KEY = 3;
constexpr int32_t INDEX_KEYSORT = 4;
constexpr int32_t INDEX_HASHSORT = 7;
constexpr int32_t INDEX_CLASSIFY_SINGLE = 9;
constexpr int32_t INDEX_CLASSIFY_MULTIPLE = 10;
constexpr int32_t KDU_FST_STORAGE = 0x100000;
constexpr int32_t KDU_FST_FILE = 0x200000;
constexpr int32_t KDU_FST_FOLDER = 0x300000;
constexpr int32_t KDU_FTR_USE_PUNCTURE = 0x10000;
constexpr int32_t KDU_FTR_XML_DATA = 0x20000;
// Bits 20-23: the full-text field (1 storage, 2 file, 3 folder, 0 none).
constexpr int32_t FULL_TEXT_FIELD_MASK = 0xF00000;

// Cache modes; only CACHE_DATA's bit acts (the data stream is held in memory).
constexpr int32_t CACHE_NONE = 1;
constexpr int32_t CACHE_INDEX = 2;
constexpr int32_t CACHE_DATA = 4;
constexpr int32_t CACHE_BOTH = 6;

// The stored size of a descriptor and of its name field (120 units with the terminator).
constexpr size_t COLUMN_DESC_BYTES = 264;
constexpr int COLUMN_NAME_UNITS = 120;

struct CColumnDesc {
  CString name;  // at most MAX_ITEM_NAME_LENGTH units
  int32_t type = COLUMN_UNKNOWN;
  int32_t key = 0;  // recorded only
  int32_t cache = CACHE_NONE;
  int32_t dataItem = -1;   // the data stream's item id, -1 for none; COLUMN_WSTRING_FIXED: n
  int32_t indexItem = -1;  // the index stream's (or first segment's) item id, -1 for none
  int32_t indexType = INDEX_NONE;

  bool operator==(const CColumnDesc&) const = default;
};

// Writes the descriptor as its 264 little-endian bytes at out: the name zero-filled to 240
// bytes (cut to 119 units), then the six int32 fields.
void EncodeColumnDesc(const CColumnDesc& desc, uint8_t* out);
// The descriptor in the 264 bytes at in; the name is read up to its terminator.
CColumnDesc DecodeColumnDesc(const uint8_t* in);

// True for the codes 2 to 17.
bool IsKnownColumnType(int32_t type);
// The bytes the column takes in a row: 4, 2, 1, 8, 0 or 2 x n by type; 0 for unknown types.
int32_t GetColumnRowWidth(const CColumnDesc& desc);
// True for the types whose values live in a data stream of their own (5-8, 12-16).
bool HasDataStream(int32_t type);
// True for the types a new record must set (DWORD, WCHAR, CHAR, DATE, TIME, UUID,
// DWORD_STORAGE).
bool MustBeSetInRecord(int32_t type);
// True for the types whose values are texts read back as VT_BSTR.
bool IsTextColumn(int32_t type);
// True for the types whose values are byte arrays (IMAGE, STRING, UUID).
bool IsByteColumn(int32_t type);
// The fixed text's n of a COLUMN_WSTRING_FIXED descriptor (its data item).
inline int32_t FixedTextUnits(const CColumnDesc& desc) { return desc.dataItem; }

// Index types written by an earlier form of the format: 6, 8, 11, 12 read as 0x100000,
// 0x200000, 0x120000, 0x220000; every other value unchanged.
int32_t MapIndexType(int32_t indexType);
// The full-text field (0-15) of the mapped index type.
inline int32_t FullTextField(int32_t indexType) { return (MapIndexType(indexType) & FULL_TEXT_FIELD_MASK) >> 20; }
