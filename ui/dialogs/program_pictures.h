// The pictures of the login, splash and about windows, items of the program folder's picture
// container (a kind-2 store), decoded from the item's bytes in memory. User-interface thread.
#pragma once

#include <QImage>

#include "platform/cstring.h"

inline constexpr char16_t kPictureContainer[] = u"image_reader.stg";
inline constexpr char16_t kSplashPicture[] = u"reader.bmp";
inline constexpr char16_t kAboutPicture[] = u"about.bmp";
inline constexpr char16_t kLoginPicture[] = u"reader2.bmp";

// The text shown when a picture cannot be had: the container is damaged.
inline constexpr char16_t kSystemDamagedKey[] = u"系统被损坏";

// The named picture of the container in programFolder (which ends in a separator); a null
// image when the container does not open, lacks the item or the item is no picture.
QImage LoadProgramPicture(const CString& programFolder, const CString& itemName);
