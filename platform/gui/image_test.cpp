/*
 * Encodes small pictures in memory with Qt, loads them through CImage and checks the depth, the
 * colour table, saving and the refusal of bad input. The Qt application is created once, before
 * the first test of the suite runs.
 */
#include "platform/gui/image.h"

#include <gtest/gtest.h>

#include <QBuffer>

#include "platform/gui/gui_application.h"

namespace {

std::vector<BYTE> Encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format));
  return std::vector<BYTE>(bytes.begin(), bytes.end());
}

// At 40 pixels a 1-bit row is padded to 8 bytes, so the 30 rows take 240.
QImage MonoPicture() {
  QImage image(40, 30, QImage::Format_Mono);
  image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  image.fill(1);
  for (int x = 0; x < 10; ++x) image.setPixel(x, 0, 0);
  return image;
}

class ImageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }
};

TEST_F(ImageTest, OneBitBmpAndTiffStayOneBit) {
  for (const char* format : {"BMP", "TIFF"}) {
    SCOPED_TRACE(format);
    const std::vector<BYTE> bytes = Encode(MonoPicture(), format);
    CImage image;
    ASSERT_TRUE(image.LoadFromMemory(bytes.data(), bytes.size()));
    EXPECT_EQ(image.GetWidth(), 40);
    EXPECT_EQ(image.GetHeight(), 30);
    EXPECT_EQ(image.GetBPP(), 1);
    RGBQUAD table[2];
    ASSERT_EQ(image.GetColorTable(0, 2, table), 2);
    // The palette is read as the file has it, whichever entry is black.
    EXPECT_NE(table[0], table[1]);
  }
  QImage colour(8, 8, QImage::Format_RGB888);
  colour.fill(QColor(10, 20, 30));
  const std::vector<BYTE> bytes = Encode(colour, "BMP");
  CImage image;
  ASSERT_TRUE(image.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_EQ(image.GetBPP(), 32);
  EXPECT_EQ(image.GetColorTable(0, 2, nullptr), 0);
}

TEST_F(ImageTest, SavedBmpKeepsTheDepthAndTable) {
  const std::vector<BYTE> bytes = Encode(MonoPicture(), "BMP");
  CImage image;
  ASSERT_TRUE(image.LoadFromMemory(bytes.data(), bytes.size()));
  // White first, the reverse of MonoPicture's table, so a save that wrote a standard black-first
  // table would fail below.
  const RGBQUAD swapped[2] = {RGBQUAD{255, 255, 255, 0}, RGBQUAD{0, 0, 0, 0}};
  image.SetColorTable(0, 2, swapped);
  std::vector<BYTE> saved;
  ASSERT_TRUE(image.SaveBmpToMemory(&saved));
  // 14 bytes of file header, 40 of info header and two 4-byte table entries; this also guards the
  // indexed reads that follow.
  ASSERT_GE(saved.size(), 62u);
  EXPECT_EQ(saved[0], 'B');
  EXPECT_EQ(saved[28], 1);  // bits per pixel
  CImage back;
  ASSERT_TRUE(back.LoadFromMemory(saved.data(), saved.size()));
  RGBQUAD table[2];
  back.GetColorTable(0, 2, table);
  EXPECT_EQ(table[0], swapped[0]);
  EXPECT_EQ(table[1], swapped[1]);
}

TEST_F(ImageTest, DamagedOrOversizedPicturesAreRefused) {
  std::vector<BYTE> bmp = Encode(MonoPicture(), "BMP");
  // 70 bytes keep the 62 of headers and table but only one 8-byte row, where BmpRowsPresent wants
  // 62 + 30 * 8 = 302.
  std::vector<BYTE> truncated(bmp.begin(), bmp.begin() + 70);
  std::vector<BYTE> huge = bmp;
  // Width 40,000 in the header: refused before any pixel is decoded.
  const uint32_t width = 40000;
  // Offset 18 is the BMP width field, which BmpRowsPresent compares with kMaxPictureSide.
  std::memcpy(&huge[18], &width, 4);
  std::vector<BYTE> tiff = Encode(MonoPicture(), "TIFF");
  // 16 bytes hold TIFF's 8-byte header but no complete image directory.
  std::vector<BYTE> tiffHead(tiff.begin(), tiff.begin() + 16);
  // Has the BMP signature, so it gets past the first check and fails for being shorter than 54
  // bytes.
  const std::vector<BYTE> garbage = {'B', 'M', 1, 2, 3};
  const std::vector<BYTE>* cases[] = {&truncated, &huge, &tiffHead, &garbage};
  for (const std::vector<BYTE>* bytes : cases) {
    CImage image;
    EXPECT_FALSE(image.LoadFromMemory(bytes->data(), bytes->size()));
    EXPECT_TRUE(image.IsNull());
  }
  // A failed load drops the picture held before.
  CImage image;
  ASSERT_TRUE(image.LoadFromMemory(bmp.data(), bmp.size()));
  // The held bitmap is dropped before the arguments are checked, so even a zero length leaves the
  // image null.
  EXPECT_FALSE(image.LoadFromMemory(garbage.data(), 0));
  EXPECT_TRUE(image.IsNull());
  std::vector<BYTE> out;
  EXPECT_FALSE(image.SaveBmpToMemory(&out));
  EXPECT_FALSE(image.StretchBlt(nullptr, 0, 0, 10, 10));
}

}  // namespace
