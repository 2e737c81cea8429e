#include "storage/containers/item_name_table.h"

#include "platform/byte_order.h"
#include "storage/containers/item_store.h"

namespace {

constexpr uint32_t kMagic = 0xFEFF3333;
constexpr int kHeadSize = 8;
constexpr int kRecordSize = 244;
constexpr int kFieldUnits = 120;

void EncodeNameRecord(const CItemName& name, uint8_t* out) {
  const std::u16string& text = name.name.str();
  orvi::StoreUtf16LE(out, std::u16string_view(text).substr(0, kFieldUnits - 1));
  orvi::StoreLE32(out + 2 * kFieldUnits, static_cast<uint32_t>(name.id));
}

}  // namespace

static_assert(kFieldUnits * 2 + 4 == kRecordSize, "a record is the name field and the id");
static_assert(MAX_ITEM_NAME_LENGTH < kFieldUnits, "the field keeps the terminating zero");

bool IsStorableItemName(const CString& name) {
  return !name.IsEmpty() && name.GetLength() <= MAX_ITEM_NAME_LENGTH && name.Find(u'\0') < 0;
}

bool ItemNamesMatch(const CString& a, const CString& b) {
  return a.GetLength() == b.GetLength() && a.CompareNoCase(b) == 0;
}

bool DecodeNameTable(const uint8_t* data, size_t length, std::vector<CItemName>* names) {
  names->clear();
  if (length < kHeadSize || orvi::LoadLE32(data) != kMagic) return false;
  const uint64_t count = orvi::LoadLE32(data + 4);
  if (count > (length - kHeadSize) / kRecordSize) return false;
  names->reserve(static_cast<size_t>(count));
  if (!DecodeNameRecords(data + kHeadSize, static_cast<size_t>(count), names)) {
    names->clear();
    return false;
  }
  return true;
}

bool DecodeNameRecords(const uint8_t* data, size_t count, std::vector<CItemName>* names) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* record = data + i * kRecordSize;
    std::u16string name = orvi::LoadUtf16LEToZero(record, kFieldUnits);
    if (name.size() == kFieldUnits) return false;  // no terminating zero
    const auto id = static_cast<int32_t>(orvi::LoadLE32(record + 2 * kFieldUnits));
    names->push_back(CItemName{CString(std::move(name)), id});
  }
  return true;
}

int64_t NameTableLength(size_t count) { return NameRecordOffset(count); }

int64_t NameRecordOffset(size_t index) { return kHeadSize + static_cast<int64_t>(index) * kRecordSize; }

std::vector<uint8_t> EncodeNameTableHead(size_t count) {
  std::vector<uint8_t> head(kHeadSize);
  orvi::StoreLE32(head.data(), kMagic);
  orvi::StoreLE32(head.data() + 4, static_cast<uint32_t>(count));
  return head;
}

std::vector<uint8_t> EncodeNameRecords(const std::vector<CItemName>& names, size_t first) {
  std::vector<uint8_t> bytes;
  if (first >= names.size()) return bytes;
  bytes.resize((names.size() - first) * kRecordSize, 0);
  for (size_t i = first; i < names.size(); ++i) EncodeNameRecord(names[i], bytes.data() + (i - first) * kRecordSize);
  return bytes;
}

// ---- CItemNameIndex

uint32_t CItemNameIndex::Hash(const CString& name) {
  // FNV-1a over the units with A-Z folded, as ItemNamesMatch compares them.
  uint32_t hash = 2166136261u;
  for (char16_t unit : name.str()) {
    if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + (u'a' - u'A'));
    hash = (hash ^ unit) * 16777619u;
  }
  return hash;
}

void CItemNameIndex::Build(const std::vector<CItemName>& names) {
  Clear();
  Reserve(names.size());
  for (size_t i = 0; i < names.size(); ++i) Insert(Hash(names[i].name), static_cast<int32_t>(i));
}

void CItemNameIndex::AddLast(const std::vector<CItemName>& names) {
  Reserve(names.size());
  Insert(Hash(names.back().name), static_cast<int32_t>(names.size() - 1));
}

void CItemNameIndex::Remove(const std::vector<CItemName>& names, size_t position) {
  if (m_slots.empty()) return;
  const auto removed = static_cast<int32_t>(position);
  size_t hole = Hash(names[position].name) & Mask();
  while (m_slots[hole].position != removed) {
    if (m_slots[hole].position < 0) return;  // not indexed
    hole = (hole + 1) & Mask();
  }
  // Later slots of the run move back into the hole unless that would put them before their
  // home slot, so that every record stays reachable from its home without a gap.
  for (size_t next = (hole + 1) & Mask(); m_slots[next].position >= 0; next = (next + 1) & Mask()) {
    const size_t home = m_slots[next].hash & Mask();
    const bool homeInHoleToNext = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (homeInHoleToNext) continue;
    m_slots[hole] = m_slots[next];
    hole = next;
  }
  m_slots[hole] = Slot();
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
  if (size <= m_slots.size()) return;
  std::vector<Slot> old;
  old.swap(m_slots);
  m_slots.resize(size);
  for (const Slot& slot : old) {
    if (slot.position >= 0) Insert(slot.hash, slot.position);
  }
}

void CItemNameIndex::Insert(uint32_t hash, int32_t position) {
  size_t i = hash & Mask();
  while (m_slots[i].position >= 0) i = (i + 1) & Mask();
  m_slots[i] = Slot{hash, position};
}
