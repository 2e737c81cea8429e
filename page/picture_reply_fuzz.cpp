// Reading an arbitrary buffer as a picture reply, then measuring and recolouring what it gave.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/status_codes.h"
#include "page/display_settings.h"
#include "page/page_image.h"
#include "page/picture_reply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the end is caught.
  auto bytes = std::make_unique<BYTE[]>(size ? size : 1);
  if (size) std::memcpy(bytes.get(), data, size);
  const int type = SniffImageType(bytes.get(), size);
  if (type < kPictureBmp || type > kPictureOther) std::abort();

  auto image = std::make_unique<CImage>();
  CString discText;
  const int result = ReadPictureReply(bytes.get(), size, image.get(), &discText);
  if (result != status::kOk) {
    if (result != status::kPictureFormat || !image->IsNull() || !discText.IsEmpty()) std::abort();
    return 0;
  }
  if (type == kPictureDisc) {
    if (!image->IsNull() || discText.IsEmpty()) std::abort();
    return 0;
  }
  if (image->IsNull() || !discText.IsEmpty()) std::abort();
  if (image->GetWidth() > kMaxPictureSide || image->GetHeight() > kMaxPictureSide) std::abort();

  static CDisplaySettings settings;
  CPageImage picture(u"book/p", 1.0, false);
  picture.SetBitmap(std::move(image));
  if (!picture.ApplyColourMode(settings)) std::abort();
  return 0;
}
