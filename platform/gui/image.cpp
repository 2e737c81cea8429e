#include "platform/gui/image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>

#include "platform/byte_order.h"

namespace {

// Qt's BMP reader takes a file cut short and leaves the missing rows blank; an uncompressed
// BMP (BITMAPINFOHEADER or later) must hold all its rows.
bool BmpRowsPresent(const BYTE* data, size_t length) {
  if (length < 2 || data[0] != 'B' || data[1] != 'M') return true;  // not a BMP: Qt decides
  if (length < 54) return false;
  const uint32_t offset = orvi::LoadLE32(data + 10);
  const uint32_t headerSize = orvi::LoadLE32(data + 14);
  if (headerSize < 40) return true;  // the old core header: Qt checks it
  const int64_t width = static_cast<int32_t>(orvi::LoadLE32(data + 18));
  const int64_t height = static_cast<int32_t>(orvi::LoadLE32(data + 22));
  const int64_t bitCount = orvi::LoadLE16(data + 28);
  const uint32_t compression = orvi::LoadLE32(data + 30);
  // Sides over the limit are refused before the product below could overflow.
  if (width > kMaxPictureSide || width < -kMaxPictureSide || height > kMaxPictureSide ||
      height < -kMaxPictureSide) {
    return false;
  }
  if (compression != 0) return true;  // run-length and bit-field files are sized by Qt
  const int64_t stride = (width * bitCount + 31) / 32 * 4;
  return static_cast<int64_t>(offset) + (height < 0 ? -height : height) * stride <= static_cast<int64_t>(length);
}

}  // namespace

bool CImage::LoadFromMemory(const BYTE* data, size_t length) {
  m_bitmap.DeleteObject();
  if (data == nullptr || length == 0 || length > static_cast<size_t>(INT32_MAX)) return false;
  if (!BmpRowsPresent(data, length)) return false;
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
