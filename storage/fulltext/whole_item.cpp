/*
 * Moves an item's bytes between a store and a vector in one go; adding makes an empty item and
 * then writes it like an existing one.
 */
#include "storage/fulltext/whole_item.h"

#include <climits>
#include <memory>

#include "storage/containers/store_item_helpers.h"

bool ReadWholeItem(CItemStore* store, int id, std::vector<uint8_t>* bytes) {
  const std::unique_ptr<CStream> item = store ? store->OpenItem(id) : nullptr;
  return item && ReadWholeStream(item.get(), bytes);
}

bool WriteWholeItem(CItemStore* store, int id, const std::vector<uint8_t>& bytes) {
  // The stream takes its size as an int, so a larger vector is refused before the cast.
  if (bytes.size() > INT_MAX) return false;
  const std::unique_ptr<CStream> item = store->OpenItem(id);
  const int size = static_cast<int>(bytes.size());
  // Resizing first keeps no old tail behind when the new bytes are fewer.
  return item && item->SetSize(size) && item->WriteAt(0, bytes.data(), size) == size;
}

int AddWholeItem(CItemStore* store, const std::vector<uint8_t>& bytes) {
  const int id = store->AddItem(0);
  if (id < 0) return -1;
  if (WriteWholeItem(store, id, bytes)) return id;
  store->DeleteItem(id);
  return -1;
}
