// The name table of the paged stores (kinds 0 and 2-4): an item holding an 8-byte head
// {u32 magic 0xFEFF3333; u32 record count} and that many 244-byte records {120 UTF-16 units: the
// name, zero-terminated and zero-filled; i32 item id}, in the order the names were added.
// Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/cstring.h"

struct CItemName {
  CString name;
  int32_t id = 0;
};

// True when name can be stored: 1 to MAX_ITEM_NAME_LENGTH units, none of them zero.
bool IsStorableItemName(const CString& name);

// True when a and b are equal with ASCII letters folded (A-Z as a-z, nothing else).
bool ItemNamesMatch(const CString& a, const CString& b);

// Reads a name table's bytes into names. False, with names emptied, when the length is below
// the head, the magic differs, the count does not fit the length, or a name has no terminating
// zero inside its field.
bool DecodeNameTable(const uint8_t* data, size_t length, std::vector<CItemName>* names);

// The byte length of a table of count records, and the offset of record index in it.
int64_t NameTableLength(size_t count);
int64_t NameRecordOffset(size_t index);

// The 8-byte head of a table of count records.
std::vector<uint8_t> EncodeNameTableHead(size_t count);
// The bytes of records first to the end of names (each storable), one after the other.
std::vector<uint8_t> EncodeNameRecords(const std::vector<CItemName>& names, size_t first);
