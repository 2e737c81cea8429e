// CContainerPostingStore: the postings store inside a full-text segment's container. Its item
// holds the 40-byte header at offset 0 and the entries from offset 40; a list of up to 256
// bytes lives in one unit of a page stream, a longer one in an item of its own.
//
// Kills: the container commits only at its flush, and bytes written into its items land in
// place at once. So nothing that the last committed state relies on is written over: a Flush
// writes the header and entries into a new item (GetItemId; the old one is deleted, which the
// container carries out at its commit), lists grow only past the size their entry holds, and a
// page unit given up stays used, in memory and in the bitmap a Flush writes, until that Flush
// is done. The bitmap, written in place, thus marks every unit of both the committed and the
// new state; an Open takes back the units it marks that no list holds.
#pragma once

#include <memory>
#include <vector>

#include "storage/fulltext/posting_page_stream.h"
#include "storage/fulltext/posting_store.h"

// Lists of up to this many bytes are kept in one page unit.
constexpr int32_t CONTAINER_UNIT_LIST_BYTES = CPostingPageStream::kUnitBytes;

// Writes an empty store to the item: makes a page stream in a new item of the store and the
// header {magic, 0, page item, -1, 0, 0, -1, 0, 0, 0}, sized to exactly 40 bytes. 1 on
// success; 0 when an item cannot be added or written. Any thread that may use the item store.
int CreateContainerPostingStore(CItemStore* store, int itemId);

// See CPostingStore for the locking. The item store must outlive the postings store.
class CContainerPostingStore final : public CPostingStore {
 protected:
  // Checks, beyond the entries themselves: the count against the item's length, the page
  // stream, and every list's place: a page unit in use and held by no other list, or an item
  // that exists, is none of the store's own, holds the list's size and no other list. Units
  // marked used that no list holds become free.
  bool OpenStorage(CItemStore* store, int itemId, const CString& path) REQUIRES(m_mutex) override;
  bool AppendData(CPostingEntry* entry, const uint8_t* bytes, int32_t n) REQUIRES(m_mutex) override;
  bool CutData(CPostingEntry* entry, int32_t size) REQUIRES(m_mutex) override;
  bool ReadData(const CPostingEntry& entry, int32_t from, uint8_t* out) REQUIRES(m_mutex) override;
  bool FlushStorage() REQUIRES(m_mutex) override;
  void CloseStorage() REQUIRES(m_mutex) override;
  StoreStatus StorageStatus() REQUIRES(m_mutex) override { return m_store ? m_store->status() : StoreStatus(); }

 private:
  bool CheckLocations() REQUIRES(m_mutex);
  // Moves a list of entry->size bytes from its page unit to a new item and appends n bytes.
  bool MoveToItem(CPostingEntry* entry, const uint8_t* bytes, int32_t n) REQUIRES(m_mutex);
  // Writes the first size bytes of the item list into a new page unit. True on success.
  bool MoveToUnit(CPostingEntry* entry, int32_t size) REQUIRES(m_mutex);
  // Gives the unit up: free once the next Flush is done (list items are deleted then).
  void GiveUpUnit(int unit) REQUIRES(m_mutex);

  CItemStore* m_store GUARDED_BY(m_mutex) = nullptr;
  CPostingPageStream m_pages GUARDED_BY(m_mutex);
  // The units and the list items given up since the last Flush.
  std::vector<int> m_givenUp GUARDED_BY(m_mutex);
  std::vector<int> m_givenUpItems GUARDED_BY(m_mutex);
};
