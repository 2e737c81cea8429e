#include "storage/fulltext/whole_item.h"

#include <climits>
#include <memory>

bool ReadWholeItem(CItemStore* store, int id, std::vector<uint8_t>* bytes) {
  const std::unique_ptr<CStream> item = store ? store->OpenItem(id) : nullptr;
  if (!item) return false;
  const int64_t size = item->GetSize();
  if (size < 0 || size > INT_MAX) return false;
  bytes->assign(static_cast<size_t>(size), 0);
  return size == 0 || item->ReadAt(0, bytes->data(), static_cast<int>(size)) == size;
}

bool WriteWholeItem(CItemStore* store, int id, const std::vector<uint8_t>& bytes) {
  if (bytes.size() > INT_MAX) return false;
  const std::unique_ptr<CStream> item = store->OpenItem(id);
  const int size = static_cast<int>(bytes.size());
  return item && item->SetSize(size) && item->WriteAt(0, bytes.data(), size) == size;
}

int AddWholeItem(CItemStore* store, const std::vector<uint8_t>& bytes) {
  const int id = store->AddItem(0);
  if (id < 0) return -1;
  if (WriteWholeItem(store, id, bytes)) return id;
  store->DeleteItem(id);
  return -1;
}
