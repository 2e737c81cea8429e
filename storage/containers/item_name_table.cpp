/*
 * Turns name table bytes into a CItemNameList and back, and keeps a hash index over that list.
 * Decoding and adding both store each name's folded hash in its record, and the index is built and
 * grown from those hashes without touching the names. The index holds positions rather than names,
 * so list and index must change in step: a record is appended to the list before AddLast, but
 * Remove runs while the record is still in the list. Encoding can start at a later record, so a
 * caller can produce only the tail of a table behind a fresh head.
 */
#include "storage/containers/item_name_table.h"

#include "platform/byte_order.h"
#include "storage/containers/item_store.h"

namespace {

constexpr uint32_t kMagic = 0xFEFF3333;
constexpr int kHeadSize = 8;
constexpr int kRecordSize = 244;
constexpr int kFieldUnits = 120;

char16_t FoldAscii(char16_t unit) {
  return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
}

// FNV-1a over the units with A-Z folded, as ItemNamesMatch compares them.
constexpr uint32_t kHashBasis = 2166136261u;
// Each 16-bit unit goes in as one step, not as two bytes, so the values differ from a bytewise
// FNV-1a of the same text. The product wraps modulo 2^32.
uint32_t HashStep(uint32_t hash, char16_t unit) { return (hash ^ FoldAscii(unit)) * 16777619u; }

}  // namespace

static_assert(kFieldUnits * 2 + 4 == kRecordSize, "a record is the name field and the id");
static_assert(MAX_ITEM_NAME_LENGTH < kFieldUnits, "the field keeps the terminating zero");
// An arena holds the units of at most MAX_NAME_RECORDS names and as many left over.
static_assert(MAX_NAME_RECORDS * MAX_ITEM_NAME_LENGTH * 2 < UINT32_MAX, "arena offsets fit 32 bits");
// The header writes 8 and 244 as literals; this ties them to the constants here. At the limit of
// 8801162 records the table takes 2147483536 bytes, still within an int.
static_assert(MAX_NAME_RECORDS == (INT32_MAX - kHeadSize) / kRecordSize, "the limit matches the record size");

// A zero unit inside the name would end it early when the record is decoded, so such a name is
// refused.
bool IsStorableItemName(const CString& name) {
  return !name.IsEmpty() && name.GetLength() <= MAX_ITEM_NAME_LENGTH && name.Find(u'\0') < 0;
}

bool ItemNamesMatch(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

uint32_t ItemNameHash(std::u16string_view name) {
  uint32_t hash = kHashBasis;
  for (char16_t unit : name) hash = HashStep(hash, unit);
  return hash;
}

// ---- CItemNameList

int CItemNameList::PositionOfId(int32_t id) const {
  for (size_t i = 0; i < m_records.size(); ++i) {
    if (m_records[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

void CItemNameList::Add(std::u16string_view name, int32_t id) {
  // The offset is the arena's size before the append, which is where the name is about to start.
  const Record record{static_cast<uint32_t>(m_units.size()), static_cast<uint32_t>(name.size()), id,
                      ItemNameHash(name)};
  m_units.append(name);
  m_records.push_back(record);
}

void CItemNameList::RemoveAt(size_t position) {
  // The units stay in the arena and are only counted as unused. The count has to be taken before
  // the erase, while the record still tells its length.
  m_unusedUnits += m_records[position].length;
  m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(position));
  CompactIfSparse();
}

void CItemNameList::Clear() {
  // Swapping with an empty temporary releases the memory, which clear() need not do.
  std::u16string().swap(m_units);
  std::vector<Record>().swap(m_records);
  m_unusedUnits = 0;
}

void CItemNameList::CompactIfSparse() {
  // With 10 units in the arena, 5 unused ones are left alone and 6 trigger the copy. Fewer units
  // are then copied than are dropped, which keeps the cost of many removals low.
  if (m_unusedUnits <= m_units.size() / 2) return;
  std::u16string units;
  units.reserve(m_units.size() - m_unusedUnits);
  for (Record& record : m_records) {
    const auto offset = static_cast<uint32_t>(units.size());
    units.append(m_units, record.offset, record.length);
    record.offset = offset;
  }
  m_units.swap(units);
  m_unusedUnits = 0;
}

bool CItemNameList::DecodeRecords(const uint8_t* data, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* field = data + i * kRecordSize;
    // One pass over the field finds the end, converts the units and hashes them.
    char16_t units[kFieldUnits];
    // These steps must give the same value as ItemNameHash, or decoded names would not be found by
    // Find.
    uint32_t hash = kHashBasis;
    size_t length = 0;
    for (; length < kFieldUnits; ++length) {
      units[length] = static_cast<char16_t>(orvi::LoadLE16(field + 2 * length));
      if (units[length] == 0) break;
      hash = HashStep(hash, units[length]);
    }
    if (length == kFieldUnits) return false;  // no terminating zero
    const auto id = static_cast<int32_t>(orvi::LoadLE32(field + 2 * kFieldUnits));
    m_records.push_back(Record{static_cast<uint32_t>(m_units.size()), static_cast<uint32_t>(length), id, hash});
    m_units.append(units, length);
  }
  return true;
}

// ---- The table's bytes

bool DecodeNameTable(const uint8_t* data, size_t length, CItemNameList* names) {
  names->Clear();
  if (length < kHeadSize || orvi::LoadLE32(data) != kMagic) return false;
  const uint64_t count = orvi::LoadLE32(data + 4);
  // Dividing the length avoids multiplying an unchecked count: 500 bytes leave 492 after the head,
  // room for 2 records, so a count of 3 fails. Bytes beyond the last record are accepted.
  if (count > (length - kHeadSize) / kRecordSize) return false;
  names->Reserve(static_cast<size_t>(count));
  if (!names->DecodeRecords(data + kHeadSize, static_cast<size_t>(count))) {
    names->Clear();
    return false;
  }
  return true;
}

int64_t NameTableLength(size_t count) { return NameRecordOffset(count); }

// Widened before the multiplication, so the product is computed in 64 bits. Record 2 starts at 8 +
// 2 * 244 = 496, which is also the length of a table of 2 records.
int64_t NameRecordOffset(size_t index) { return kHeadSize + static_cast<int64_t>(index) * kRecordSize; }

std::vector<uint8_t> EncodeNameTableHead(size_t count) {
  std::vector<uint8_t> head(kHeadSize);
  orvi::StoreLE32(head.data(), kMagic);
  orvi::StoreLE32(head.data() + 4, static_cast<uint32_t>(count));
  return head;
}

std::vector<uint8_t> EncodeNameRecords(const CItemNameList& names, size_t first) {
  std::vector<uint8_t> bytes;
  if (first >= names.Count()) return bytes;
  // The zeros written here become each name's terminator and the filling behind it.
  bytes.resize((names.Count() - first) * kRecordSize, 0);
  for (size_t i = first; i < names.Count(); ++i) {
    uint8_t* out = bytes.data() + (i - first) * kRecordSize;
    orvi::StoreUtf16LE(out, names.NameAt(i).substr(0, kFieldUnits - 1));
    orvi::StoreLE32(out + 2 * kFieldUnits, static_cast<uint32_t>(names.IdAt(i)));
  }
  return bytes;
}

// ---- CItemNameIndex

void CItemNameIndex::Build(const CItemNameList& names) {
  Clear();
  // All room is made up front, so the slots neither move nor change their mask while the loop
  // prefetches and inserts.
  Reserve(names.Count());
  // The home slots of a large list lie all over a table larger than the caches: each one is
  // fetched a few inserts ahead, so that the inserts do not wait on memory one after another.
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < names.Count(); ++i) {
    if (i + kAhead < names.Count()) __builtin_prefetch(&m_slots[names.HashAt(i + kAhead) & Mask()], 1);
    Insert(names.HashAt(i), static_cast<int32_t>(i));
  }
}

void CItemNameIndex::AddLast(const CItemNameList& names) {
  Reserve(names.Count());
  Insert(names.HashAt(names.Count() - 1), static_cast<int32_t>(names.Count() - 1));
}

// Must run before the list drops the record, since the search starts from the hash the list still
// holds at position.
void CItemNameIndex::Remove(const CItemNameList& names, size_t position) {
  if (m_slots.empty()) return;
  const auto removed = static_cast<int32_t>(position);
  size_t hole = names.HashAt(position) & Mask();
  while (m_slots[hole].position != removed) {
    if (m_slots[hole].position < 0) return;  // not indexed
    hole = (hole + 1) & Mask();
  }
  // Later slots of the run move back into the hole unless that would put them before their
  // home slot, so that every record stays reachable from its home without a gap.
  for (size_t next = (hole + 1) & Mask(); m_slots[next].position >= 0; next = (next + 1) & Mask()) {
    const size_t home = m_slots[next].hash & Mask();
    // Slots can wrap past the end, hence two cases. With 16 slots, hole 14 and next 1, a record
    // whose home is 15 or 0 stays, while one whose home is 14 moves into the hole.
    const bool homeInHoleToNext = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (homeInHoleToNext) continue;
    m_slots[hole] = m_slots[next];
    hole = next;
  }
  m_slots[hole] = Slot();
  // Mirrors the list closing its gap: after position 2 goes, 5 becomes 4. Hashes are unchanged, so
  // no slot has to move for this.
  for (Slot& slot : m_slots) {
    if (slot.position > removed) --slot.position;
  }
}

void CItemNameIndex::Clear() {
  m_slots.clear();
  m_slots.shrink_to_fit();
}

void CItemNameIndex::Reserve(size_t count) {
  size_t size = 16;
  while (size < 2 * count) size *= 2;
  // The table never shrinks here. 8 records fit in 16 slots; a ninth needs 18 and doubles the
  // table to 32.
  if (size <= m_slots.size()) return;
  std::vector<Slot> old;
  old.swap(m_slots);
  m_slots.resize(size);
  for (const Slot& slot : old) {
    // The mask has changed with the size, so each record is placed anew, using the hash kept in
    // its slot.
    if (slot.position >= 0) Insert(slot.hash, slot.position);
  }
}

// Needs an empty slot to end its probe, so Reserve comes first. Equal names are not merged: each
// takes its own slot, and Find picks the lowest position.
void CItemNameIndex::Insert(uint32_t hash, int32_t position) {
  size_t i = hash & Mask();
  while (m_slots[i].position >= 0) i = (i + 1) & Mask();
  m_slots[i] = Slot{hash, position};
}
