// Whole-item readers and exporters over any CItemStore, and the stream-to-file copy that the
// stores' ExportToFile uses. Any thread, as long as one thread at a time uses a given store.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_block.h"
#include "platform/cstring.h"
#include "storage/containers/item_store.h"
#include "storage/containers/stream.h"

// The largest item the whole-item readers take into memory.
constexpr int64_t MAX_WHOLE_ITEM_SIZE = int64_t{1} << 30;
// The largest payload ReadPackedStoreItem inflates.
constexpr int64_t MAX_PACKED_ITEM_SIZE = int64_t{256} << 20;

// The stream from offset 0 to its size into *bytes. False when it is larger than
// MAX_WHOLE_ITEM_SIZE, memory runs out or it cannot be read whole (*bytes then unspecified).
bool ReadWholeStream(CStream* stream, std::vector<uint8_t>* bytes);

// The named item as UTF-16 text: the whole units after its first two bytes (a byte-order
// mark, not looked at), up to the first zero unit. "" when the store is null, the item is
// absent, shorter than 2 bytes, larger than MAX_WHOLE_ITEM_SIZE or cannot be read whole.
CString ReadStoreItemText(CItemStore* store, const CString& name);

// The named item whole in a new block owned by the caller: an empty item gives null data
// and length 0. Null when the item is absent, larger than MAX_WHOLE_ITEM_SIZE, cannot be
// read whole or memory runs out.
std::unique_ptr<CByteBlock> ReadStoreItemBlock(CItemStore* store, const CString& name);

// Copies the item with the id into a new file at path (the old file is replaced only when
// the whole item was copied). 1 on success; 0 when there is no such item, the item cannot
// be read whole, or the file cannot be written, leaving no partial file.
int ExportStoreItemById(CItemStore* store, int id, const CString& path);

// ExportStoreItemById of IdOfName(name); 0 for a name the store does not hold.
int ExportStoreItem(CItemStore* store, const CString& name, const CString& path);

// Deletes the file at targetPath, then copies the named item of the kind-2 store file at
// storePath (opened read-only, so nothing in it changes) into a new file there. True on
// success; false when the store does not open, the item is absent or the copy fails.
bool ExtractStoreItemToFile(const CString& storePath, const CString& itemName, const CString& targetPath);

// The named item, a ZIP archive, inflated in memory: the first entry (stored or deflated,
// unencrypted, at most MAX_PACKED_ITEM_SIZE bytes, with matching size and CRC-32) read as
// UTF-16 text, every whole unit after its first two bytes. nullopt when the item is absent
// or any of that fails. No file is written; tempPath is taken for callers that name one.
std::optional<std::u16string> ReadPackedStoreItem(CItemStore* store, const CString& name,
                                                  const CString& tempPath = CString());
// The same for the bytes of a packed item already read (length bytes at packed).
std::optional<std::u16string> UnpackItemText(const uint8_t* packed, size_t length);
// The text of ReadPackedStoreItem up to its first zero unit; "" when it gives nullopt.
CString ReadPackedStoreItemText(CItemStore* store, const CString& name, const CString& tempPath = CString());

// Copies the source stream's bytes from offset 0 to its size into a new file at path,
// replacing it only on success; commit also syncs the file and its folder. True when every
// byte was copied; false otherwise, leaving no partial file.
bool ExportStreamToFile(CStream* source, const CString& path, bool commit);
