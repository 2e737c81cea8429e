// The one place where the store kinds are tied to their classes.
#include "storage/containers/container_file.h"
#include "storage/containers/flat_container_file.h"
#include "storage/containers/folder_store.h"
#include "storage/containers/item_store.h"

// Turns a kind number into the class that implements it, both for making a store object and for
// creating its files. Kinds 2 to 4 share one class, which is told the kind only when an object is
// made.
std::unique_ptr<CItemStore> NewItemStore(int kind) {
  switch (kind) {
    case STORE_KIND_FLAT: return std::make_unique<CFlatContainerFile>();

    case STORE_KIND_FOLDER: return std::make_unique<CFolderStore>();

    case STORE_KIND_SEGMENTED:
    case STORE_KIND_CACHED_SEGMENTED:
    case STORE_KIND_PLAIN: return std::make_unique<CContainerFile>(kind);

    default: return nullptr;
  }
}

bool CreateItemStoreFile(int kind, const CString& path, const std::function<bool(CItemStore& store)>& fill) {
  const auto filled = [&](const CString& file) {
    if (!fill) return true;
    std::unique_ptr<CItemStore> store = NewItemStore(kind);
    if (!store || !store->Open(file, OPEN_READWRITE | OPEN_COMMIT)) return false;
    const bool ok = fill(*store);
    // Close runs whether or not fill succeeded, and its result counts because it flushes what fill
    // added.
    return store->Close() == 1 && ok;
  };
  switch (kind) {
    case STORE_KIND_FLAT: return CFlatContainerFile::Create(path, filled) == 1;

    // Create must succeed before filled opens the folder at its final path.
    case STORE_KIND_FOLDER: return CFolderStore::Create(path) == 1 && filled(path);

    case STORE_KIND_SEGMENTED:
    case STORE_KIND_CACHED_SEGMENTED:
    case STORE_KIND_PLAIN: return CContainerFile::Create(path, filled) == 1;

    default: return false;
  }
}
