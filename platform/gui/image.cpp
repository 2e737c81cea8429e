#include "platform/gui/image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

bool CImage::LoadFromMemory(const BYTE* data, size_t length) {
  m_bitmap.DeleteObject();
  if (data == nullptr || length == 0 || length > static_cast<size_t>(INT32_MAX)) return false;
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(length));
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return false;
  QImageReader reader(&buffer);
  // The header's size is checked before any pixel memory is taken.
  const QSize size = reader.size();
  if (!size.isValid() || size.width() < 1 || size.height() < 1 || size.width() > kMaxPictureSide ||
      size.height() > kMaxPictureSide || static_cast<int64_t>(size.width()) * size.height() > kMaxPicturePixels) {
    return false;
  }
  QImage image;
  if (!reader.read(&image) || image.isNull() || image.size() != size) return false;
  return m_bitmap.FromImage(image) != 0;
}

bool CImage::SaveBmpToMemory(std::vector<BYTE>* out) const {
  if (IsNull()) return false;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly)) return false;
  QImageWriter writer(&buffer, "BMP");
  if (!writer.write(m_bitmap.GetImage())) return false;
  out->assign(bytes.begin(), bytes.end());
  return true;
}

BOOL CImage::StretchBlt(CDC* dc, int x, int y, int width, int height, DWORD rop) const {
  if (dc == nullptr || IsNull()) return 0;
  return dc->StretchBitmap(m_bitmap, RECT{x, y, x + width, y + height}, RECT{0, 0, GetWidth(), GetHeight()}, rop);
}
