// The one place where the store kinds are tied to their classes.
#include "storage/containers/container_file.h"
#include "storage/containers/flat_container_file.h"
#include "storage/containers/folder_store.h"
#include "storage/containers/item_store.h"

std::unique_ptr<CItemStore> NewItemStore(int kind) {
  switch (kind) {
    case STORE_KIND_FLAT:
      return std::make_unique<CFlatContainerFile>();

    case STORE_KIND_FOLDER:
      return std::make_unique<CFolderStore>();

    case STORE_KIND_SEGMENTED:
    case STORE_KIND_CACHED_SEGMENTED:
    case STORE_KIND_PLAIN:
      return std::make_unique<CContainerFile>(kind);

    default:
      return nullptr;
  }
}

bool CreateItemStoreFile(int kind, const CString& path) {
  switch (kind) {
    case STORE_KIND_FLAT:
      return CFlatContainerFile::Create(path) == 1;

    case STORE_KIND_FOLDER:
      return CFolderStore::Create(path) == 1;

    case STORE_KIND_SEGMENTED:
    case STORE_KIND_CACHED_SEGMENTED:
    case STORE_KIND_PLAIN:
      return CContainerFile::Create(path) == 1;

    default:
      return false;
  }
}
