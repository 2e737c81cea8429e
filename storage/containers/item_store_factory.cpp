// The one place where the store kinds are tied to their classes. Each kind's class adds its
// include below and its lines in both switches.
#include "storage/containers/item_store.h"

// Kind 0 (flat container file):
#include "storage/containers/flat_container_file.h"

// Kind 1 (folder store):
#include "storage/containers/folder_store.h"

// Kinds 2-4 (container file):
#include "storage/containers/container_file.h"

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
  (void)path;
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
