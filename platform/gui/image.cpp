#include "platform/gui/image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QImageWriter>
#include <algorithm>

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
  if (width > kMaxPictureSide || width < -kMaxPictureSide || height > kMaxPictureSide || height < -kMaxPictureSide) {
    return false;
  }
  if (compression != 0) return true;  // run-length and bit-field files are sized by Qt
  const int64_t stride = (width * bitCount + 31) / 32 * 4;
  return static_cast<int64_t>(offset) + (height < 0 ? -height : height) * stride <= static_cast<int64_t>(length);
}

bool IsOneBit(QImage::Format format) { return format == QImage::Format_Mono || format == QImage::Format_MonoLSB; }

// Qt refuses, by default, any picture over 128 MB as it counts it, which a large 1-bit scan is
// although it takes a thirty-second of that. The limits of CImage are checked before the
// read; Qt's limit is raised for it to the widest form Qt may decode into (8 bytes a pixel).
class ScopedAllocationLimit {
 public:
  explicit ScopedAllocationLimit(int64_t pixels) : m_previous(QImageReader::allocationLimit()) {
    constexpr int64_t kMegabyte = int64_t{1} << 20;
    const int64_t megabytes = (pixels * 8 + kMegabyte - 1) / kMegabyte;
    if (megabytes > m_previous) QImageReader::setAllocationLimit(static_cast<int>(megabytes));
  }
  ~ScopedAllocationLimit() { QImageReader::setAllocationLimit(m_previous); }
  ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
  ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;

 private:
  int m_previous;
};

}  // namespace

int64_t DecodedPictureBytes(int64_t width, int64_t height, bool oneBit) {
  return oneBit ? (width + 31) / 32 * 4 * height : width * 4 * height;
}

bool CImage::LoadFromMemory(const BYTE* data, size_t length, int64_t maxBytes, int64_t* decodedBytes) {
  m_bitmap.DeleteObject();
  if (decodedBytes) *decodedBytes = 0;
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
  // A format the header does not tell is counted at 4 bytes a pixel, as it is then kept.
  const int64_t decoded = DecodedPictureBytes(size.width(), size.height(), IsOneBit(reader.imageFormat()));
  if (decodedBytes) *decodedBytes = decoded;
  if (decoded > std::min(maxBytes, kMaxPictureBytes)) return false;
  const ScopedAllocationLimit limit(static_cast<int64_t>(size.width()) * size.height());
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
