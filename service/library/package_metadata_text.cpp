/*
 * Reads the "metadata" entry of a book package as text, directly or by unpacking it, and gives a
 * reason when it refuses. The first four bytes decide between the two paths. Size is checked
 * before each costly step: the entry's own before it is read, and the size recorded inside a ZIP
 * before it is inflated.
 */
#include "service/library/package_metadata_text.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "common/byte_block.h"
#include "platform/zip_archive.h"
#include "storage/containers/store_item_helpers.h"

namespace {

// Lets each failing check set the reason and return in one statement; refusal may be null.
std::optional<CString> Refuse(ImportRefusal reason, ImportRefusal* refusal) {
  if (refusal) *refusal = reason;
  return std::nullopt;
}

// The size the archive's first entry records for its payload; -1 when it cannot be read.
int64_t RecordedPayloadSize(const CByteBlock& zip) {
  orvi::ZipArchive archive;
  orvi::ZipEntryInfo info;
  if (!archive.OpenMemory(zip.data.get(), static_cast<size_t>(zip.length)) || !archive.GetEntryInfo(&info)) return -1;
  return info.uncompressedSize;
}

}  // namespace

std::optional<CString> ReadPackageMetadataText(CBookPackageReader& package, ImportRefusal* refusal) {
  static constexpr std::string_view kZipSignature("PK\x03\x04", 4);
  const int64_t size = package.EntrySize(u"metadata");
  // Exactly 4,194,304 bytes still passes.
  if (size > kMaxMetadataBytes) return Refuse(ImportRefusal::kMetadataTooLarge, refusal);
  // An entry size of zero or less skips the read and ends in the same refusal as a read that
  // yields nothing.
  const std::unique_ptr<CByteBlock> bytes = size > 0 ? package.ReadBytes(u"metadata") : nullptr;
  if (!bytes) return Refuse(ImportRefusal::kNoMetadata, refusal);
  // Cut to the bytes there are, so an entry shorter than four cannot match the signature and is
  // taken as plain text.
  const std::string_view head(reinterpret_cast<const char*>(bytes->data.get()),
                              std::min<size_t>(static_cast<size_t>(bytes->length), kZipSignature.size()));
  if (head != kZipSignature) {
    CString text;
    if (!TextOfEntry({bytes->data.get(), static_cast<size_t>(bytes->length)}, &text)) {
      return Refuse(ImportRefusal::kMetadataNotXml, refusal);
    }
    return text;
  }
  // Inflating never goes past the recorded size, so checking that bounds the payload.
  const int64_t payload = RecordedPayloadSize(*bytes);
  if (payload > kMaxMetadataBytes) return Refuse(ImportRefusal::kMetadataTooLarge, refusal);
  // A negative size means the archive could not be read, so unpacking is not tried and the refusal
  // is the one for a failed unpacking.
  const std::optional<std::u16string> text =
      payload < 0 ? std::nullopt : UnpackItemText(bytes->data.get(), static_cast<size_t>(bytes->length));
  if (!text) return Refuse(ImportRefusal::kMetadataDamaged, refusal);
  // Without a zero unit find gives npos, and substr keeps the whole text.
  return CString(text->substr(0, text->find(u'\0')));
}
