#include "storage/containers/store_item_helpers.h"

#include <algorithm>
#include <new>
#include <vector>

#include "common/file_util.h"
#include "common/path_text.h"
#include "common/unzip_package.h"
#include "platform/atomic_write.h"
#include "platform/byte_order.h"
#include "platform/file_system.h"

namespace {

constexpr int kCopyPiece = 1 << 16;

// The whole stream in a new buffer of its size (null for size 0); false when it is larger
// than limit, cannot be read whole or memory runs out.
bool ReadWholeStream(CStream* stream, int64_t limit, std::unique_ptr<BYTE[]>* data, int* length) {
  const int64_t size = stream->GetSize();
  if (size < 0 || size > limit || size > INT32_MAX) return false;
  const int n = static_cast<int>(size);
  data->reset();
  *length = n;
  if (n == 0) return true;
  data->reset(new (std::nothrow) BYTE[static_cast<size_t>(n)]);
  if (!*data) return false;
  return stream->ReadAt(0, data->get(), n) == n;
}

std::u16string UnitsAfterMark(const uint8_t* bytes, size_t length) {
  return length < 2 ? std::u16string() : orvi::LoadUtf16LE(bytes + 2, (length - 2) / 2);
}

CString UpToFirstZero(const std::u16string& text) { return CString(text.substr(0, text.find(u'\0'))); }

}  // namespace

CString ReadStoreItemText(CItemStore* store, const CString& name) {
  if (!store) return CString();
  std::unique_ptr<CStream> stream = store->OpenItemByName(name);
  if (!stream) return CString();
  std::unique_ptr<BYTE[]> data;
  int length = 0;
  if (!ReadWholeStream(stream.get(), MAX_WHOLE_ITEM_SIZE, &data, &length)) return CString();
  return UpToFirstZero(UnitsAfterMark(data.get(), static_cast<size_t>(length)));
}

std::unique_ptr<CByteBlock> ReadStoreItemBlock(CItemStore* store, const CString& name) {
  if (!store) return nullptr;
  std::unique_ptr<CStream> stream = store->OpenItemByName(name);
  if (!stream) return nullptr;
  auto block = std::make_unique<CByteBlock>();
  if (!ReadWholeStream(stream.get(), MAX_WHOLE_ITEM_SIZE, &block->data, &block->length)) return nullptr;
  return block;
}

bool ExportStreamToFile(CStream* source, const CString& path, bool commit) {
  if (!source || !source->IsOpen()) return false;
  const int64_t size = source->GetSize();
  orvi::AtomicFileWriter writer(orvi::GetFileSystem(), ToFsPath(path));
  if (!writer.Begin()) return false;
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(kCopyPiece, std::max<int64_t>(size, 1))));
  for (int64_t done = 0; done < size;) {
    const int piece = static_cast<int>(std::min<int64_t>(kCopyPiece, size - done));
    if (source->ReadAt(done, buffer.data(), piece) != piece) return false;
    if (!writer.Append(buffer.data(), static_cast<size_t>(piece))) return false;
    done += piece;
  }
  return writer.Commit(commit);
}

int ExportStoreItemById(CItemStore* store, int id, const CString& path) {
  if (!store) return 0;
  std::unique_ptr<CStream> stream = store->OpenItem(id);
  if (!stream) return 0;
  return ExportStreamToFile(stream.get(), path, false) ? 1 : 0;
}

int ExportStoreItem(CItemStore* store, const CString& name, const CString& path) {
  if (!store) return 0;
  const int id = store->IdOfName(name);
  if (id < 1) return 0;
  return ExportStoreItemById(store, id, path);
}

bool ExtractStoreItemToFile(const CString& storePath, const CString& itemName, const CString& targetPath) {
  ForceDeleteFile(targetPath);
  std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
  if (!store || !store->Open(storePath, OPEN_READ)) return false;
  return ExportStoreItem(store.get(), itemName, targetPath) == 1;
}

std::optional<std::u16string> ReadPackedStoreItem(CItemStore* store, const CString& name,
                                                  const CString& /*tempPath*/) {
  std::unique_ptr<CByteBlock> packed = ReadStoreItemBlock(store, name);
  if (!packed || packed->length == 0) return std::nullopt;
  UnzipLimits limits;
  limits.maxSize = MAX_PACKED_ITEM_SIZE;
  std::vector<uint8_t> payload;
  if (!UnzipPackageToMemory(packed->data.get(), static_cast<size_t>(packed->length), &payload, limits)) {
    return std::nullopt;
  }
  if (payload.size() < 2) return std::nullopt;
  return UnitsAfterMark(payload.data(), payload.size());
}

CString ReadPackedStoreItemText(CItemStore* store, const CString& name, const CString& tempPath) {
  std::optional<std::u16string> text = ReadPackedStoreItem(store, name, tempPath);
  return text ? UpToFirstZero(*text) : CString();
}
