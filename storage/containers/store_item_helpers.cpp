/*
 * Item bytes leave a store by two routes. The memory route measures the stream, refuses an
 * oversized one before allocating, and reads the rest in a single call into a vector or block,
 * from which text is cut or a packed item inflated. The file route copies through a bounded buffer
 * into an atomic writer, so the memory cap does not apply to it. Nothing is kept between calls,
 * and a stream opened here sits in a unique_ptr, so every return path releases it.
 */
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

// The stream's size when the whole-item readers take it into memory; -1 when it is larger.
int WholeStreamLength(CStream* stream) {
  // The cap, 2^30, is below INT32_MAX, so the cast to int keeps the value.
  const int64_t size = stream->GetSize();
  return size < 0 || size > MAX_WHOLE_ITEM_SIZE ? -1 : static_cast<int>(size);
}

// The length test comes first because length - 2 is unsigned and would wrap. For 7 bytes, (7 - 2)
// / 2 gives 2 units and the last byte is dropped.
std::u16string UnitsAfterMark(const uint8_t* bytes, size_t length) {
  return length < 2 ? std::u16string() : orvi::LoadUtf16LE(bytes + 2, (length - 2) / 2);
}

// Without a zero unit find gives npos, and substr then keeps the whole text.
CString UpToFirstZero(const std::u16string& text) { return CString(text.substr(0, text.find(u'\0'))); }

}  // namespace

bool ReadWholeStream(CStream* stream, std::vector<uint8_t>* bytes) {
  const int length = WholeStreamLength(stream);
  if (length < 0) return false;
  try {
    bytes->assign(static_cast<size_t>(length), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // An empty stream succeeds without a read; otherwise a short read counts as failure, not as a
  // smaller item.
  return length == 0 || stream->ReadAt(0, bytes->data(), length) == length;
}

CString ReadStoreItemText(CItemStore* store, const CString& name) {
  if (!store) return CString();
  std::unique_ptr<CStream> stream = store->OpenItemByName(name);
  if (!stream) return CString();
  std::vector<uint8_t> bytes;
  if (!ReadWholeStream(stream.get(), &bytes)) return CString();
  return UpToFirstZero(UnitsAfterMark(bytes.data(), bytes.size()));
}

std::unique_ptr<CByteBlock> ReadStoreItemBlock(CItemStore* store, const CString& name) {
  if (!store) return nullptr;
  std::unique_ptr<CStream> stream = store->OpenItemByName(name);
  if (!stream) return nullptr;
  const int length = WholeStreamLength(stream.get());
  if (length < 0) return nullptr;
  auto block = std::make_unique<CByteBlock>();
  block->length = length;
  // A block without data marks an empty item, which callers can thus tell from an absent one
  // (null).
  if (length == 0) return block;
  block->data.reset(new (std::nothrow) BYTE[static_cast<size_t>(length)]);
  if (!block->data || stream->ReadAt(0, block->data.get(), length) != length) return nullptr;
  return block;
}

bool ExportStreamToFile(CStream* source, const CString& path, bool commit) {
  if (!source || !source->IsOpen()) return false;
  // The size is taken once: bytes added during the copy are left out, and a stream that shrinks
  // fails on a short read.
  const int64_t size = source->GetSize();
  orvi::AtomicFileWriter writer(orvi::GetFileSystem(), ToFsPath(path));
  if (!writer.Begin()) return false;
  // Sized to the smaller of the stream and one piece, but at least 1 byte. A 100000-byte stream
  // gets 65536 and is copied as 65536, then 34464.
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
  // Deleted before anything can fail, so unlike ExportStoreItem a failed extraction does not keep
  // the old target.
  ForceDeleteFile(targetPath);
  std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
  if (!store || !store->Open(storePath, OPEN_READ)) return false;
  return ExportStoreItem(store.get(), itemName, targetPath) == 1;
}

std::optional<std::u16string> ReadPackedStoreItem(CItemStore* store, const CString& name, const CString& /*tempPath*/) {
  std::unique_ptr<CByteBlock> packed = ReadStoreItemBlock(store, name);
  // An empty item has null data, so it is turned away before the unpacker sees the pointer.
  if (!packed || packed->length == 0) return std::nullopt;
  return UnpackItemText(packed->data.get(), static_cast<size_t>(packed->length));
}

std::optional<std::u16string> UnpackItemText(const uint8_t* packed, size_t length) {
  UnzipLimits limits;
  limits.maxSize = MAX_PACKED_ITEM_SIZE;
  std::vector<uint8_t> payload;
  if (!UnzipPackageToMemory(packed, length, &payload, limits)) return std::nullopt;
  // A payload of exactly 2 bytes passes and gives an empty text, which is distinct from nullopt.
  if (payload.size() < 2) return std::nullopt;
  return UnitsAfterMark(payload.data(), payload.size());
}

CString ReadPackedStoreItemText(CItemStore* store, const CString& name, const CString& tempPath) {
  std::optional<std::u16string> text = ReadPackedStoreItem(store, name, tempPath);
  return text ? UpToFirstZero(*text) : CString();
}
