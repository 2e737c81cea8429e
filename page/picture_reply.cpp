/*
 * Sorts a reply by its first bytes, then takes one of three paths: disc text is converted, a
 * package is unpacked and its payload decoded, and everything else goes straight to the decoder.
 * The type only picks the path, so a reply that merely starts like a picture still fails in the
 * decoder.
 */
#include "page/picture_reply.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "common/status_codes.h"
#include "common/unzip_package.h"
#include "service/client/reply_text.h"

namespace {

bool StartsWith(const BYTE* bytes, size_t length, char first, char second) {
  return length >= 2 && bytes[0] == static_cast<BYTE>(first) && bytes[1] == static_cast<BYTE>(second);
}

// "[CD:]" as UTF-16LE: only the low bytes are compared.
bool IsDiscText(const BYTE* bytes, size_t length) {
  static constexpr char kMark[] = "[CD:]";
  // Five UTF-16 characters take ten bytes; the loop reads no further than index 8.
  if (length < 10) return false;
  for (int i = 0; i < 5; ++i) {
    if (bytes[2 * i] != static_cast<BYTE>(kMark[i])) return false;
  }
  return true;
}

}  // namespace

int SniffImageType(const BYTE* bytes, size_t length) {
  if (bytes == nullptr) return kPictureOther;
  if (StartsWith(bytes, length, 'B', 'M')) return kPictureBmp;
  if (StartsWith(bytes, length, 'I', 'I') || StartsWith(bytes, length, 'M', 'M')) return kPictureTiff;
  if (StartsWith(bytes, length, 'P', 'K')) return kPictureZip;
  if (IsDiscText(bytes, length)) return kPictureDisc;
  return kPictureOther;
}

int ReadPictureReply(const BYTE* bytes, size_t length, CImage* image, CString* discText, int64_t maxBytes,
                     int64_t* decodedBytes) {
  // Both outputs are emptied before any check, so each failing return leaves neither an old
  // picture nor an old text.
  image->Destroy();
  discText->Empty();
  if (decodedBytes) *decodedBytes = 0;
  if (bytes == nullptr || length == 0) return status::kPictureFormat;
  switch (SniffImageType(bytes, length)) {
    case kPictureDisc:
      *discText = ReplyBytesToText(bytes, static_cast<int>(std::min<size_t>(length, INT_MAX)));
      return status::kOk;
    case kPictureZip: {
      UnzipLimits limits;
      // Caps the unpacked file, while maxBytes bounds the decoded pixels. The payload is not
      // sniffed again, so a package or disc text inside a package is just bytes to the decoder.
      limits.maxSize = kMaxPackedPictureSize;
      std::vector<uint8_t> payload;
      if (!UnzipPackageToMemory(bytes, length, &payload, limits)) return status::kPictureFormat;
      return image->LoadFromMemory(payload.data(), payload.size(), maxBytes, decodedBytes) ? status::kOk
                                                                                           : status::kPictureFormat;
    }
    default: return image->LoadFromMemory(bytes, length, maxBytes, decodedBytes) ? status::kOk : status::kPictureFormat;
  }
}
