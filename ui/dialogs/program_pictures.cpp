/*
 * Reads one item of the picture container into memory and decodes it, with a null image for each
 * step that fails.
 */
#include "ui/dialogs/program_pictures.h"

#include "storage/containers/item_store.h"
#include "storage/containers/store_item_helpers.h"

QImage LoadProgramPicture(const CString& programFolder, const CString& itemName) {
  std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
  if (!store || store->Open(programFolder + kPictureContainer, OPEN_READ) != 1) return QImage();
  std::unique_ptr<CByteBlock> bytes = ReadStoreItemBlock(store.get(), itemName);
  store->Close();
  if (!bytes || bytes->length == 0) return QImage();
  // fromData returns a null image for bytes it cannot decode, so bad content needs no check of its
  // own.
  return QImage::fromData(bytes->data.get(), static_cast<int>(bytes->length));
}
