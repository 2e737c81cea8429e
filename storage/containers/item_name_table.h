// The name table of the paged stores (kinds 0 and 2-4): an item holding an 8-byte head
// {u32 magic 0xFEFF3333; u32 record count} and that many 244-byte records {120 UTF-16 units: the
// name, zero-terminated and zero-filled; i32 item id}, in the order the names were added.
// Pure functions, any thread; CItemNameIndex is one thread at a time, like the store that owns it.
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
// Appends the count records at data (244 bytes each) to names, so that a table can be decoded
// piece by piece. False when a name has no terminating zero inside its field; names then holds
// the records before that one.
bool DecodeNameRecords(const uint8_t* data, size_t count, std::vector<CItemName>* names);

// The byte length of a table of count records, and the offset of record index in it.
int64_t NameTableLength(size_t count);
int64_t NameRecordOffset(size_t index);

// The 8-byte head of a table of count records.
std::vector<uint8_t> EncodeNameTableHead(size_t count);
// The bytes of records first to the end of names (each storable), one after the other.
std::vector<uint8_t> EncodeNameRecords(const std::vector<CItemName>& names, size_t first);

// Finds records of a name list by name, ASCII letters folded, without a node or a copy of the
// name per record: open addressing over record positions, each slot with its name's hash. The
// list itself stays with the caller, who tells the index of every change to it.
class CItemNameIndex {
 public:
  // Indexes every record of names, forgetting what was indexed before.
  void Build(const std::vector<CItemName>& names);
  // Indexes the last record of names, just appended.
  void AddLast(const std::vector<CItemName>& names);
  // Forgets the record at position, which the caller erases from names next; the positions
  // after it move down by one.
  void Remove(const std::vector<CItemName>& names, size_t position);
  // The first position in names whose name matches name and whose id accept(id) takes; -1 when
  // there is none.
  template <class Accept>
  int Find(const std::vector<CItemName>& names, const CString& name, Accept accept) const;
  // Forgets everything and frees the slots.
  void Clear();

 private:
  struct Slot {
    uint32_t hash = 0;
    int32_t position = -1;  // -1: empty
  };
  static uint32_t Hash(const CString& name);
  size_t Mask() const { return m_slots.size() - 1; }
  // Makes room for count records at a load of at most one half.
  void Reserve(size_t count);
  void Insert(uint32_t hash, int32_t position);

  std::vector<Slot> m_slots;  // a power of two in size, or empty
};

template <class Accept>
int CItemNameIndex::Find(const std::vector<CItemName>& names, const CString& name, Accept accept) const {
  if (m_slots.empty()) return -1;
  const uint32_t hash = Hash(name);
  int found = -1;
  // Names that fold alike share a run of slots, in no particular order: the whole run is seen.
  for (size_t i = hash & Mask(); m_slots[i].position >= 0; i = (i + 1) & Mask()) {
    const Slot& slot = m_slots[i];
    if (slot.hash != hash || (found >= 0 && slot.position > found)) continue;
    const CItemName& record = names[static_cast<size_t>(slot.position)];
    if (ItemNamesMatch(record.name, name) && accept(record.id)) found = slot.position;
  }
  return found;
}
