/*
 * Numbers distinct strings from 1 and keeps them in three forms: items with offsets, a pool of
 * zero-terminated UTF-16 text, and hash buckets for searching. Create or Open ties the table to a
 * stored item, Add changes memory alone, and Flush writes the whole image back. Callers get codes
 * rather than the numbers: 2 * value - 1 for a string and 2 * value for its form with a leading
 * slash.
 */
#include "storage/fulltext/string_table.h"

#include <algorithm>

#include "common/text_hash.h"
#include "platform/byte_order.h"
#include "storage/fulltext/whole_item.h"

using orvi::AppendLE32;
using orvi::LoadLE32;

namespace {

constexpr size_t kHeaderBytes = 16;
constexpr size_t kItemBytes = 8;

uint32_t BucketOf(std::u16string_view text) { return HashText(text, CStringTable::kBucketCount); }

// The image's size for count items and a pool of units (the extra 0 unit included).
uint64_t ImageBytes(uint64_t count, uint64_t units) { return kHeaderBytes + kItemBytes * count + 2 * units; }

}  // namespace

CStringTable::CStringTable() : m_buckets(kBucketCount) {}

void CStringTable::Clear() {
  // Open can pass through here twice, so a generation tells that the contents were replaced, not
  // how often.
  ++m_generation;
  m_items.clear();
  m_pool.clear();
  for (auto& bucket : m_buckets) bucket.clear();
}

int CStringTable::Create(CItemStore* store, int itemId) {
  Clear();
  m_store = store;
  m_itemId = itemId;
  std::vector<uint8_t> header(kHeaderBytes, 0);
  orvi::StoreLE32(header.data(), STRING_TABLE_MAGIC);
  if (store && WriteWholeItem(store, itemId, header)) return 1;
  m_store = nullptr;
  return 0;
}

int CStringTable::Open(CItemStore* store, int itemId) {
  Clear();
  // The store is set again after a successful load, so Flush cannot overwrite an item that failed
  // to load.
  m_store = nullptr;
  std::vector<uint8_t> bytes;
  if (!ReadWholeItem(store, itemId, &bytes) || !LoadImage(bytes.data(), bytes.size())) return 0;
  m_store = store;
  m_itemId = itemId;
  return 1;
}

int CStringTable::LoadImage(const uint8_t* image, size_t size) {
  Clear();
  if (!image || size < kHeaderBytes || LoadLE32(image) != STRING_TABLE_MAGIC) return 0;
  // Read as signed, a field with its top bit set turns negative and is refused below.
  const int32_t count = static_cast<int32_t>(LoadLE32(image + 4));
  const int32_t poolOffset = static_cast<int32_t>(LoadLE32(image + 8));
  const int32_t poolBytes = static_cast<int32_t>(LoadLE32(image + 12));
  if (count < 0 || poolOffset < 0 || poolBytes < 0 || poolBytes % 2 != 0) return 0;
  const uint64_t itemsEnd = kHeaderBytes + kItemBytes * static_cast<uint64_t>(count);
  // Checked before the items are allocated, so a false count cannot ask for more memory than the
  // image's size justifies.
  if (itemsEnd > size) return 0;
  // An empty table as Create writes it has neither pool nor pool offset.
  if (poolBytes > 0 &&
      (itemsEnd > static_cast<uint64_t>(poolOffset) || static_cast<uint64_t>(poolOffset) + poolBytes > size)) {
    return 0;
  }
  const size_t units = static_cast<size_t>(poolBytes) / 2;
  std::vector<char16_t> pool(units);
  orvi::LoadUtf16LE(image + poolOffset, units, pool.data());

  // Strings follow each other in the pool (unused units may lie between them), so reading
  // them all costs one pass over the pool.
  std::vector<Item> items(static_cast<size_t>(count));
  size_t usedUnits = 0;
  for (size_t k = 0; k < items.size(); ++k) {
    const uint8_t* p = image + kHeaderBytes + kItemBytes * k;
    items[k] = {static_cast<int32_t>(LoadLE32(p)), static_cast<int32_t>(LoadLE32(p + 4))};
    // Values must run 1, 2, 3 and so on, because Add takes the item count plus one as the next
    // value.
    if (items[k].value != static_cast<int32_t>(k + 1)) return 0;
    // Offsets count UTF-16 units, not bytes, and must ascend without overlap: after "p" at 0 the
    // next string starts at 2 or later.
    if (items[k].offset < 0 || static_cast<size_t>(items[k].offset) < usedUnits) return 0;
    if (static_cast<size_t>(items[k].offset) >= units) return 0;
    const auto end = std::find(pool.begin() + items[k].offset, pool.end(), u'\0');
    if (end == pool.end()) return 0;
    usedUnits = static_cast<size_t>(end - pool.begin()) + 1;
  }
  // Drops the extra 0 unit and anything else after the last string; ToImage appends that unit
  // again, so repeated loading and saving does not grow the pool.
  pool.resize(usedUnits);
  m_pool = std::move(pool);
  m_items = std::move(items);
  for (const Item& item : m_items) AddToBucket(m_pool.data() + item.offset, item.value);
  return 1;
}

std::vector<uint8_t> CStringTable::ToImage() const {
  const uint64_t units = m_pool.size() + 1;
  std::vector<uint8_t> image;
  image.reserve(static_cast<size_t>(ImageBytes(m_items.size(), units)));
  AppendLE32(&image, STRING_TABLE_MAGIC);
  AppendLE32(&image, static_cast<uint32_t>(m_items.size()));
  AppendLE32(&image, static_cast<uint32_t>(kHeaderBytes + kItemBytes * m_items.size()));
  AppendLE32(&image, static_cast<uint32_t>(2 * units));
  for (const Item& item : m_items) {
    AppendLE32(&image, static_cast<uint32_t>(item.offset));
    AppendLE32(&image, static_cast<uint32_t>(item.value));
  }
  orvi::AppendUtf16LE(&image, std::u16string_view(m_pool.data(), m_pool.size()));
  orvi::AppendUtf16LE(&image, std::u16string_view(u"\0", 1));
  return image;
}

int32_t CStringTable::FindValue(std::u16string_view text) const {
  // Entries are searched in the order added, so if a loaded image repeats a string, its lowest
  // value wins. Zero can mean absent because values start at 1.
  for (const BucketEntry& entry : m_buckets[BucketOf(text)]) {
    if (entry.text == text) return entry.value;
  }
  return 0;
}

void CStringTable::AddToBucket(std::u16string_view text, int32_t value) {
  // The entry gets its own copy of the text, since a growing m_pool may move its units.
  m_buckets[BucketOf(text)].push_back({std::u16string(text), value});
}

int32_t CStringTable::Lookup(std::u16string_view text) const {
  const bool endTag = text.starts_with(u'/');
  if (endTag) text.remove_prefix(1);
  const int32_t value = FindValue(text);
  if (value == 0) return -1;
  // With "p" at value 3, "p" gives 5 and "/p" gives 6; both share one item.
  return endTag ? 2 * value : 2 * value - 1;
}

int32_t CStringTable::Add(std::u16string_view text) {
  // A 0 unit inside the text would end the string early when the image is loaded.
  if (text.find(u'\0') != std::u16string_view::npos) return -1;
  if (const int32_t value = FindValue(text)) return 2 * value - 1;
  // The image must stay within the 32-bit fields and sizes that Flush writes.
  if (ImageBytes(m_items.size() + 1, m_pool.size() + text.size() + 2) > INT32_MAX) return -1;
  const int32_t value = static_cast<int32_t>(m_items.size()) + 1;
  m_items.push_back({static_cast<int32_t>(m_pool.size()), value});
  m_pool.insert(m_pool.end(), text.begin(), text.end());
  m_pool.push_back(u'\0');
  AddToBucket(text, value);
  return 2 * value - 1;
}

int CStringTable::Flush() { return m_store && WriteWholeItem(m_store, m_itemId, ToImage()) ? 1 : 0; }
