// The name table of the paged stores (kinds 0 and 2-4): an item holding an 8-byte head
// {u32 magic 0xFEFF3333; u32 record count} and that many 244-byte records {120 UTF-16 units: the
// name, zero-terminated and zero-filled; i32 item id}, in the order the names were added.
// Pure functions, any thread; CItemNameList and CItemNameIndex are one thread at a time, like the
// store that owns them.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cstring.h"

// The most records a table holds, so that its byte length fits an int.
constexpr int64_t MAX_NAME_RECORDS = (INT32_MAX - 8) / 244;

// True when name can be stored: 1 to MAX_ITEM_NAME_LENGTH units, none of them zero.
bool IsStorableItemName(const CString& name);

// True when a and b are equal with ASCII letters folded (A-Z as a-z, nothing else).
bool ItemNamesMatch(std::u16string_view a, std::u16string_view b);

// The hash of name with ASCII letters folded, so that names ItemNamesMatch calls equal hash
// alike.
uint32_t ItemNameHash(std::u16string_view name);

// A store's names with their item ids, in the name table's order. All names live in one UTF-16
// arena, each record holding its offset, length and hash there: a store of many items keeps no
// allocation per name, and its index is built from the hashes without reading a name again.
class CItemNameList {
 public:
  size_t Count() const { return m_records.size(); }
  bool IsEmpty() const { return m_records.empty(); }
  // The name at position (below Count), a view into the list valid until the list changes.
  std::u16string_view NameAt(size_t position) const {
    const Record& record = m_records[position];
    return std::u16string_view(m_units).substr(record.offset, record.length);
  }
  int32_t IdAt(size_t position) const { return m_records[position].id; }
  // ItemNameHash(NameAt(position)), kept from when the name was added.
  uint32_t HashAt(size_t position) const { return m_records[position].hash; }
  // The first position whose id is id; -1 when there is none.
  int PositionOfId(int32_t id) const;

  // Makes room for count records in all, so that adding them allocates records once.
  void Reserve(size_t count) { m_records.reserve(count); }
  // Appends a record; name has at most MAX_ITEM_NAME_LENGTH units, none of them zero, and the
  // list fewer than MAX_NAME_RECORDS records.
  void Add(std::u16string_view name, int32_t id);
  // Removes the record at position (below Count); the records after it move down by one.
  void RemoveAt(size_t position);
  // Removes every record whose id remove(id) takes, keeping the order of the others: the count
  // removed.
  template <class Remove>
  size_t RemoveIds(Remove remove);
  // Forgets every record and frees the arena.
  void Clear();

  // Appends the count records at data (244 bytes each), hashing each name as it is read. False
  // when a name has no terminating zero inside its field; the list then holds the records before
  // that one.
  bool DecodeRecords(const uint8_t* data, size_t count);

 private:
  struct Record {
    uint32_t offset = 0;  // in m_units
    uint32_t length = 0;
    int32_t id = 0;
    uint32_t hash = 0;
  };
  // Lays the live names out again in record order once the arena is more than half left over.
  void CompactIfSparse();

  std::u16string m_units;  // the names one after the other, with those of removed records
  std::vector<Record> m_records;
  size_t m_unusedUnits = 0;  // units of m_units no record holds
};

// Reads a name table's bytes into names. False, with names emptied, when the length is below
// the head, the magic differs, the count does not fit the length, or a name has no terminating
// zero inside its field.
bool DecodeNameTable(const uint8_t* data, size_t length, CItemNameList* names);

// The byte length of a table of count records, and the offset of record index in it.
int64_t NameTableLength(size_t count);
int64_t NameRecordOffset(size_t index);

// The 8-byte head of a table of count records.
std::vector<uint8_t> EncodeNameTableHead(size_t count);
// The bytes of records first to the end of names, one after the other.
std::vector<uint8_t> EncodeNameRecords(const CItemNameList& names, size_t first);

// Finds records of a name list by name, ASCII letters folded, without a node or a copy of the
// name per record: open addressing over record positions, each slot with its name's hash. The
// list itself stays with the caller, who tells the index of every change to it.
class CItemNameIndex {
 public:
  // Indexes every record of names, forgetting what was indexed before.
  void Build(const CItemNameList& names);
  // Indexes the last record of names, just appended.
  void AddLast(const CItemNameList& names);
  // Forgets the record at position, which the caller removes from names next; the positions
  // after it move down by one.
  void Remove(const CItemNameList& names, size_t position);
  // The first position in names whose name matches name and whose id accept(id) takes; -1 when
  // there is none.
  template <class Accept>
  int Find(const CItemNameList& names, std::u16string_view name, Accept accept) const;
  // Forgets everything and frees the slots.
  void Clear();

 private:
  struct Slot {
    uint32_t hash = 0;
    int32_t position = -1;  // -1: empty
  };
  size_t Mask() const { return m_slots.size() - 1; }
  // Makes room for count records at a load of at most one half.
  void Reserve(size_t count);
  void Insert(uint32_t hash, int32_t position);

  std::vector<Slot> m_slots;  // a power of two in size, or empty
};

template <class Remove>
size_t CItemNameList::RemoveIds(Remove remove) {
  size_t kept = 0;
  for (const Record& record : m_records) {
    if (remove(record.id)) {
      m_unusedUnits += record.length;
    } else {
      m_records[kept++] = record;
    }
  }
  const size_t removed = m_records.size() - kept;
  m_records.resize(kept);
  CompactIfSparse();
  return removed;
}

template <class Accept>
int CItemNameIndex::Find(const CItemNameList& names, std::u16string_view name, Accept accept) const {
  if (m_slots.empty()) return -1;
  const uint32_t hash = ItemNameHash(name);
  int found = -1;
  // Names that fold alike share a run of slots, in no particular order: the whole run is seen.
  for (size_t i = hash & Mask(); m_slots[i].position >= 0; i = (i + 1) & Mask()) {
    const Slot& slot = m_slots[i];
    if (slot.hash != hash || (found >= 0 && slot.position > found)) continue;
    const auto position = static_cast<size_t>(slot.position);
    if (ItemNamesMatch(names.NameAt(position), name) && accept(names.IdAt(position))) found = slot.position;
  }
  return found;
}
