/*
 * Keeps posting lists in a container, short ones in page units and long ones in items, and writes
 * a fresh header item at each flush. OpenStorage loads header and entries, then checks that each
 * non-empty list has a place of its own. AppendData and CutData change a list's place when its
 * size crosses 256 bytes; they set the entry's location and leave its size to the caller. Units
 * and items that a list leaves are queued, and FlushStorage releases them only after the new
 * header item and the page stream are written.
 */
#include "storage/fulltext/container_posting_store.h"

#include <cstring>
#include <unordered_set>

#include "storage/fulltext/whole_item.h"

// The header is written last, once the page stream it names exists. SetSize comes first so that an
// item that was longer ends at the header.
int CreateContainerPostingStore(CItemStore* store, int itemId) {
  const std::unique_ptr<CStream> item = store ? store->OpenItem(itemId) : nullptr;
  if (!item) return 0;
  const int pageItem = store->AddItem(0);
  CPostingPageStream pages;
  if (pageItem < 0 || !pages.Create(store, pageItem)) {
    if (pageItem >= 0) store->DeleteItem(pageItem);
    return 0;
  }
  CPostingStoreHeader header;
  header.pageItem = pageItem;
  const std::vector<uint8_t> bytes = EncodePostingHeader(header);
  const bool written = item->SetSize(POSTING_HEADER_BYTES) &&
                       item->WriteAt(0, bytes.data(), POSTING_HEADER_BYTES) == POSTING_HEADER_BYTES;
  return written ? 1 : 0;
}

void CContainerPostingStore::CloseStorage() {
  m_pages = CPostingPageStream();
  m_givenUp.clear();
  m_givenUpItems.clear();
  m_store = nullptr;
  m_itemId = -1;
}

bool CContainerPostingStore::OpenStorage(CItemStore* store, int itemId, const CString& /*path*/) {
  const std::unique_ptr<CStream> headerItem = store ? store->OpenItem(itemId) : nullptr;
  if (!headerItem) return false;
  const int64_t length = headerItem->GetSize();
  uint8_t header[POSTING_HEADER_BYTES];
  if (headerItem->ReadAt(0, header, POSTING_HEADER_BYTES) != POSTING_HEADER_BYTES ||
      !DecodePostingHeader(header, POSTING_HEADER_BYTES, &m_header)) {
    return false;
  }
  // The product is formed in 64 bits, since a count of 0x7FFFFFFF would overflow 32; the INT32_MAX
  // test then keeps the cast for ReadAt exact.
  const int64_t entryBytes = int64_t{m_header.count} * POSTING_ENTRY_BYTES;
  if (POSTING_HEADER_BYTES + entryBytes > length || entryBytes > INT32_MAX) return false;
  std::vector<uint8_t> entries(static_cast<size_t>(entryBytes));
  if (headerItem->ReadAt(POSTING_HEADER_BYTES, entries.data(), static_cast<int>(entryBytes)) != entryBytes ||
      !LoadEntries(entries.data(), m_header.count)) {
    return false;
  }
  if (m_header.pageItem == itemId || !m_pages.Open(store, m_header.pageItem) || m_pages.GetBitmapItemId() == itemId) {
    return false;
  }
  m_store = store;
  m_itemId = itemId;
  return CheckLocations();
}

bool CContainerPostingStore::CheckLocations() {
  std::vector<bool> unitTaken(static_cast<size_t>(m_pages.GetUnitCount()));
  // The store's own items are entered first, so a list that names one of them fails the insert
  // just like a second list in one item.
  std::unordered_set<int32_t> itemTaken{m_itemId, m_pages.GetDataItemId(), m_pages.GetBitmapItemId()};
  for (const CPostingEntry& entry : m_entries) {
    if (entry.size == 0) continue;  // no bytes yet; the first append finds them a place
    if (entry.size <= CONTAINER_UNIT_LIST_BYTES) {
      // IsUsed is asked before unitTaken is indexed, because the location comes from storage and
      // may lie past the vector's end.
      if (entry.location == 0 || !m_pages.IsUsed(entry.location) || unitTaken[static_cast<size_t>(entry.location)]) {
        return false;
      }
      unitTaken[static_cast<size_t>(entry.location)] = true;
      continue;
    }
    if (!itemTaken.insert(entry.location).second) return false;
    const std::unique_ptr<CStream> item = m_store->OpenItem(entry.location);
    if (!item || item->GetSize() < entry.size) return false;
  }
  // A Flush marks the units it gave up until it is done; no list of this state holds them.
  for (int unit = 1; unit < m_pages.GetUnitCount(); ++unit) {
    if (!unitTaken[static_cast<size_t>(unit)] && m_pages.IsUsed(unit)) m_pages.Free(unit);
  }
  return true;
}

void CContainerPostingStore::GiveUpUnit(int unit) { m_givenUp.push_back(unit); }

bool CContainerPostingStore::AppendData(CPostingEntry* entry, const uint8_t* bytes, int32_t n) {
  if (entry->size > CONTAINER_UNIT_LIST_BYTES) {
    const std::unique_ptr<CStream> item = m_store->OpenItem(entry->location);
    return item && item->WriteAt(entry->size, bytes, n) == n;
  }
  // A list of 200 bytes takes 56 more in its unit, while 57 more move it to an item. Subtracting
  // from 256 cannot overflow, whereas adding a large n to the size could.
  if (n > CONTAINER_UNIT_LIST_BYTES - entry->size) return MoveToItem(entry, bytes, n);
  const bool fresh = entry->size == 0;
  const int unit = fresh ? m_pages.Allocate() : entry->location;
  if (unit < 0) return false;
  if (!m_pages.Write(unit, entry->size, bytes, n)) {
    if (fresh) m_pages.Free(unit);  // no state named it
    return false;
  }
  entry->location = unit;
  return true;
}

bool CContainerPostingStore::MoveToItem(CPostingEntry* entry, const uint8_t* bytes, int32_t n) {
  uint8_t old[CONTAINER_UNIT_LIST_BYTES];
  if (entry->size > 0 && !m_pages.Read(entry->location, old, entry->size)) return false;
  const int id = m_store->AddItem(0);
  const std::unique_ptr<CStream> item = id >= 0 ? m_store->OpenItem(id) : nullptr;
  // For an entry of size 0 the first WriteAt returns 0, which equals the size, so nothing is
  // copied. The entry is changed only after both writes succeed.
  if (!item || item->WriteAt(0, old, entry->size) != entry->size || item->WriteAt(entry->size, bytes, n) != n) {
    if (id >= 0) m_store->DeleteItem(id);
    return false;
  }
  if (entry->size > 0) GiveUpUnit(entry->location);
  entry->location = id;
  return true;
}

bool CContainerPostingStore::MoveToUnit(CPostingEntry* entry, int32_t size) {
  uint8_t bytes[CONTAINER_UNIT_LIST_BYTES];
  const std::unique_ptr<CStream> item = m_store->OpenItem(entry->location);
  if (!item || item->ReadAt(0, bytes, size) != size) return false;
  const int unit = m_pages.Allocate();
  if (unit < 0) return false;
  if (!m_pages.Write(unit, 0, bytes, size)) {
    m_pages.Free(unit);
    return false;
  }
  entry->location = unit;
  return true;
}

bool CContainerPostingStore::CutData(CPostingEntry* entry, int32_t size) {
  if (entry->size <= CONTAINER_UNIT_LIST_BYTES) {
    if (size == 0) {
      GiveUpUnit(entry->location);
      entry->location = -1;
    }
    return true;
  }
  // From 300 bytes, a cut to 280 stays in the item, one to 100 copies the bytes to a new unit, and
  // one to 0 leaves no place. The item is queued only after a needed copy has succeeded.
  if (size > CONTAINER_UNIT_LIST_BYTES) return true;
  const int item = entry->location;
  if (size == 0) {
    entry->location = -1;
  } else if (!MoveToUnit(entry, size)) {
    return false;
  }
  m_givenUpItems.push_back(item);
  return true;
}

bool CContainerPostingStore::ReadData(const CPostingEntry& entry, int32_t from, uint8_t* out) {
  const int32_t count = entry.size - from;
  if (from < 0 || count < 0) return false;
  if (count == 0) return true;
  if (entry.size > CONTAINER_UNIT_LIST_BYTES) {
    const std::unique_ptr<CStream> item = m_store->OpenItem(entry.location);
    return item && item->ReadAt(from, out, count) == count;
  }
  uint8_t unit[CONTAINER_UNIT_LIST_BYTES];
  // The page read takes no offset, so the tail is copied out of a full read: size 10 and from 4
  // give 6 bytes.
  if (!m_pages.Read(entry.location, unit, entry.size)) return false;
  std::memcpy(out, unit + from, static_cast<size_t>(count));
  return true;
}

bool CContainerPostingStore::FlushStorage() {
  m_header.count = static_cast<int32_t>(m_entries.size());
  std::vector<uint8_t> bytes = EncodePostingHeader(m_header);
  const std::vector<uint8_t> entries = EntryBytes();
  bytes.insert(bytes.end(), entries.begin(), entries.end());
  // A new item, as the old one is what the committed state reads; its bitmap still marks the
  // units given up since the last Flush.
  const int headerItem = AddWholeItem(m_store, bytes);
  if (headerItem < 0) return false;
  // If this fails, the new header item is deleted while m_itemId and both queues stay as they
  // were, so a later Flush can try again.
  if (!m_pages.Flush()) {
    m_store->DeleteItem(headerItem);
    return false;
  }
  // Deleted items keep their bytes until the container's commit, which no longer names them.
  m_givenUpItems.push_back(m_itemId);
  for (int item : m_givenUpItems) m_store->DeleteItem(item);
  m_givenUpItems.clear();
  m_itemId = headerItem;
  // Freed only after the pages are flushed, so the bitmap just written still marks these units;
  // CheckLocations frees them if the store is opened from that state.
  for (int unit : m_givenUp) m_pages.Free(unit);
  m_givenUp.clear();
  return true;
}
