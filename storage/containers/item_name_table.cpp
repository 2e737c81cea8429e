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
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* record = data + kHeadSize + i * kRecordSize;
    const std::u16string name = orvi::LoadUtf16LEToZero(record, kFieldUnits);
    if (name.size() == kFieldUnits) {  // no terminating zero
      names->clear();
      return false;
    }
    names->push_back(CItemName{CString(name), static_cast<int32_t>(orvi::LoadLE32(record + 2 * kFieldUnits))});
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
