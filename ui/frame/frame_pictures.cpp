#include "ui/frame/frame_pictures.h"

#include "common/number_text.h"
#include "platform/gui/bitmap.h"
#include "ui/platform/qt_text.h"
#include "ui/platform/resource_file.h"

namespace {

constexpr int kWindowIcon = 128;
constexpr int kBackgroundBitmap = 166;
constexpr int kNormalBitmap = 162;
constexpr int kHotBitmap = 163;
constexpr int kDisabledBitmap = 165;
constexpr int kTreeItemsBitmap = 175;
constexpr int kCursorIds[kToolCursorCount] = {144, 146, 143, 145, 148, 142, 147};
constexpr int kMagnifierFrame = 201;
constexpr int kLensMask = 202;
constexpr int kFrameMask = 203;

QImage ReadPicture(const CString& programFolder, const CString& name) {
  return QImage(ToQString(programFolder + u"res/" + name));
}

}  // namespace

CString IconFileName(int id) { return u"icon_" + IntToText(id) + u".png"; }
CString BitmapFileName(int id) { return u"bitmap_" + IntToText(id) + u".png"; }
CString CursorFileName(int id) { return u"cursor_" + IntToText(id) + u".png"; }

bool LoadFramePictures(const CString& programFolder, int imageCount, CFramePictures* pictures, CString* missing) {
  CFramePictures read;
  const QSize strip(kToolbarImageSize.width() * imageCount, kToolbarImageSize.height());
  const struct {
    CString name;
    QImage* image;
    QSize least;
  } files[] = {{IconFileName(kWindowIcon), &read.icon, QSize(1, 1)},
               {BitmapFileName(kBackgroundBitmap), &read.background, QSize(1, 1)},
               {BitmapFileName(kNormalBitmap), &read.normal, strip},
               {BitmapFileName(kHotBitmap), &read.hot, strip},
               {BitmapFileName(kDisabledBitmap), &read.disabled, strip},
               {BitmapFileName(kTreeItemsBitmap), &read.treeItems,
                QSize(kTreeImageSize.width() * kTreeImageCount, kTreeImageSize.height())}};
  for (const auto& file : files) {
    *file.image = ReadPicture(programFolder, file.name);
    if (file.image->width() < file.least.width() || file.image->height() < file.least.height()) {
      *missing = file.name;
      return false;
    }
  }
  *pictures = std::move(read);
  return true;
}

bool LoadMagnifierPicture(const CString& programFolder, ToolPicture which, CBitmap* bitmap) {
  const int id = which == ToolPicture::kFrame      ? kMagnifierFrame
                 : which == ToolPicture::kLensMask ? kLensMask
                                                   : kFrameMask;
  const QImage picture = ReadPicture(programFolder, BitmapFileName(id));
  if (picture.isNull()) return false;
  if (which == ToolPicture::kFrame) return bitmap->FromImage(picture.convertToFormat(QImage::Format_RGB32)) != 0;
  QImage mask(picture.size(), QImage::Format_Mono);
  mask.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) mask.setPixel(x, y, qGray(picture.pixel(x, y)) >= 128 ? 1 : 0);
  }
  return bitmap->FromImage(mask) != 0;
}

bool LoadToolCursors(const CString& programFolder, ToolCursors* cursors, CString* missing) {
  ToolCursors read;
  for (int i = 0; i < kToolCursorCount; ++i) {
    const QImage picture = ReadPicture(programFolder, CursorFileName(kCursorIds[i]));
    if (picture.isNull()) {
      *missing = CursorFileName(kCursorIds[i]);
      return false;
    }
    read[static_cast<size_t>(i)] = QCursor(KeyedPixmap(picture), picture.width() / 2, picture.height() / 2);
  }
  *cursors = std::move(read);
  return true;
}

QPixmap KeyedPixmap(const QImage& picture) {
  QImage keyed = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < keyed.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(keyed.scanLine(y));
    for (int x = 0; x < keyed.width(); ++x) {
      if ((line[x] | 0xFF000000) == kPictureKeyColor) line[x] = 0;
    }
  }
  return QPixmap::fromImage(keyed);
}

std::vector<QPixmap> CutStrip(const QImage& strip, QSize size, int count) {
  std::vector<QPixmap> images;
  for (int i = 0; i < count; ++i) images.push_back(KeyedPixmap(strip.copy(QRect(QPoint(i * size.width(), 0), size))));
  return images;
}
