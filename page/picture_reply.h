// Reading the reply to a picture request: what its first bytes say it is, and the picture (or
// the text of a picture kept on a disc) decoded from it in memory. The bytes come from the
// service, and page XML can name any picture, so every read is bounded by the reply's length
// and every size is capped before anything is decoded. Pictures are decoded with Qt, so the
// process needs Qt's image plugins (TIFF); nothing touches the disk.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/cstring.h"
#include "platform/gui/image.h"
#include "platform/types.h"

// The kinds SniffImageType tells apart.
enum PictureReplyType {
  kPictureBmp = 0,    // "BM"
  kPictureTiff = 1,   // "II" or "MM"
  kPictureZip = 2,    // "PK": a package whose first entry is the picture
  kPictureDisc = 3,   // UTF-16 text starting "[CD:]": the picture is on a disc
  kPictureOther = 4,  // anything else, handed to the decoder as it is
};

// The largest picture a package may unpack to (Qt's own allocation limit for one image).
constexpr int64_t kMaxPackedPictureSize = int64_t{256} << 20;

// The PictureReplyType of the reply's first bytes. Each comparison needs its bytes: fewer than
// two give kPictureOther, and the disc text needs ten.
int SniffImageType(const BYTE* bytes, size_t length);

// Reads the reply: the picture it holds into *image, or a disc reply's text (up to its first
// NUL, "[CD:]" included) into *discText, the image then null. status::kOk with either;
// status::kPictureFormat with neither: no bytes, a damaged or truncated picture, one over
// CImage's size limits or taking more than maxBytes decoded, or a package that fails the
// unpacking checks or holds no picture. *decodedBytes, when given, gets what the picture's
// header says it would take decoded (0 when no header was read).
int ReadPictureReply(const BYTE* bytes, size_t length, CImage* image, CString* discText,
                     int64_t maxBytes = kMaxPictureBytes, int64_t* decodedBytes = nullptr);
