/*
 * Checks the sniffing of first bytes on its own, then whole replies read by ReadPictureReply. Good
 * replies must give the same pixels in every form without touching the file layer, and damaged
 * ones must give the format error and clear both outputs. The reading tests share a fixture that
 * starts the GUI application first; the sniffing test only compares bytes and does without it.
 */
#include "page/picture_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/status_codes.h"
#include "page/picture_test_support.h"
#include "platform/byte_order.h"
#include "platform/gui/gui_application.h"
#include "tests/support/fault_file_system.h"

namespace {

using orvi::test::PictureFixture;

// Copies by the string's size, so zero bytes inside a case survive.
std::vector<BYTE> Bytes(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

// The explicit length is needed because the literal holds zero bytes; without it the string would
// end after "[".
const std::string kDiscMark("[\0C\0D\0:\0]\0", 10);

class PictureReplyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }
};

// Each buffer is exactly as long as its case, so a comparison past the end is caught.
TEST(SniffImageType, EachMagicNeedsItsBytes) {
  // The nine-byte case is the disc mark less its last byte. That byte is never compared, so only
  // the length check turns the case away.
  const struct {
    std::string bytes;
    int type;
  } cases[] = {
      {"", kPictureOther},
      {"B", kPictureOther},
      {"BM", kPictureBmp},
      {"II*", kPictureTiff},
      {"MM", kPictureTiff},
      {"PK\3\4", kPictureZip},
      {"IM", kPictureOther},
      {kDiscMark.substr(0, 9), kPictureOther},
      {kDiscMark, kPictureDisc},
      {"[xCxDx:x]x", kPictureDisc},  // the high bytes are not compared
      {std::string("[\0C\0D\0:\0)\0", 10), kPictureOther},
  };
  for (const auto& c : cases) {
    const std::vector<BYTE> bytes = Bytes(c.bytes);
    // Prints the length because the cases may hold zero or unprintable bytes.
    EXPECT_EQ(SniffImageType(bytes.data(), bytes.size()), c.type) << c.bytes.size() << " bytes";
  }
  EXPECT_EQ(SniffImageType(nullptr, 4), kPictureOther);
}

// The same 16 x 8 page (two black rows on white) in every form the service sends, decoded with
// no call to the file layer.
TEST_F(PictureReplyTest, EveryFormDecodesInMemory) {
  const char* names[] = {"page.bmp", "page_g4_ii.tif", "page_g4_mm.tif", "page_mm.tif", "page_bmp.zip"};
  std::vector<std::vector<BYTE>> replies;
  for (const char* name : names) replies.push_back(PictureFixture(name));
  const std::vector<BYTE> disc = PictureFixture("disc.dat");

  // Installed after the fixtures are read, so their own file reads are not counted and the final
  // count of 0 speaks for the decoding alone.
  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope(fs);
  for (size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE(names[i]);
    CImage image;
    // Stale text on purpose: a picture reply has to clear it.
    CString discText = u"old";
    ASSERT_EQ(ReadPictureReply(replies[i].data(), replies[i].size(), &image, &discText), status::kOk);
    EXPECT_TRUE(discText.IsEmpty());
    ASSERT_EQ(image.GetWidth(), 16);
    ASSERT_EQ(image.GetHeight(), 8);
    EXPECT_EQ(image.GetBPP(), 1);
    const QImage& pixels = image.GetBitmap().GetImage();
    // Rows 0 and 1 are the black ones; rows 2 and 7 are the first and last white rows, read at the
    // last column, 15.
    for (const int y : {0, 1}) EXPECT_EQ(pixels.pixel(5, y), qRgb(0, 0, 0)) << y;
    for (const int y : {2, 7}) EXPECT_EQ(pixels.pixel(15, y), qRgb(255, 255, 255)) << y;
  }
  CImage image;
  CString discText;
  ASSERT_EQ(ReadPictureReply(disc.data(), disc.size(), &image, &discText), status::kOk);
  EXPECT_TRUE(image.IsNull());
  EXPECT_EQ(discText, u"[CD:]第三盘");  // up to the NUL
  EXPECT_EQ(fs.CallCount(orvi::test::FsCall::kAny), 0);
}

// Scanned pages of classical books are 1-bit A4 pages at 600 dpi: kept at 1 bit, 4.3 MB.
TEST_F(PictureReplyTest, AScannedA4PageDecodesAtOneBit) {
  const std::vector<BYTE> tiff = orvi::test::A4Group4Tiff();
  CImage image;
  CString discText;
  ASSERT_EQ(ReadPictureReply(tiff.data(), tiff.size(), &image, &discText), status::kOk);
  ASSERT_EQ(image.GetWidth(), 4960);
  ASSERT_EQ(image.GetHeight(), 7016);
  EXPECT_EQ(image.GetBPP(), 1);
  // 4960 pixels at 1 bit are 620 bytes a row, already a multiple of 4, so rows carry no padding:
  // 620 x 7016 = 4,349,920 bytes.
  EXPECT_EQ(image.GetByteCount(), int64_t{620} * 7016);
  const QImage& pixels = image.GetBitmap().GetImage();
  // The scan is black only in the first 16 pixels of row 0, so x = 15 and x = 16 straddle the
  // edge, and row 1 must be white again.
  EXPECT_EQ(pixels.pixel(15, 0), qRgb(0, 0, 0));
  EXPECT_EQ(pixels.pixel(16, 0), qRgb(255, 255, 255));
  EXPECT_EQ(pixels.pixel(0, 1), qRgb(255, 255, 255));
  EXPECT_EQ(pixels.pixel(4959, 7015), qRgb(255, 255, 255));
}

TEST_F(PictureReplyTest, DamagedRepliesGiveNothingAndDropWhatWasHeld) {
  const std::vector<BYTE> tiff = PictureFixture("page_g4_ii.tif");
  const std::vector<BYTE> package = PictureFixture("page_bmp.zip");
  // Sides whose row arithmetic overflows 64 bits inside the decoder's own check.
  std::vector<BYTE> huge = PictureFixture("page.bmp");
  // Offsets 18, 22 and 28 of a BMP hold width, height and bits per pixel. 0x7E000000 pixels of
  // 0x9901 bits make about 8.3e13 bits a row, and 0x00410000 such rows about 3.5e20, past the
  // 9.2e18 a signed 64-bit number holds.
  orvi::StoreLE32(huge.data() + 18, 0x7E000000);
  orvi::StoreLE32(huge.data() + 22, 0x00410000);
  orvi::StoreLE16(huge.data() + 28, 0x9901);
  const struct {
    const char* name;
    std::vector<BYTE> bytes;
  } cases[] = {
      {"empty", {}},
      {"one byte", Bytes("B")},
      {"two bytes", Bytes("BM")},
      {"nine bytes of disc text", Bytes(kDiscMark.substr(0, 9))},
      {"BMP with sides over the limit", huge},
      {"TIFF cut inside its directory", std::vector<BYTE>(tiff.begin(), tiff.begin() + 60)},
      {"TIFF without its strip", std::vector<BYTE>(tiff.begin(), tiff.begin() + 122)},
      {"package cut short", std::vector<BYTE>(package.begin(), package.end() - 30)},
      {"package unpacking to 1000 times its size", PictureFixture("bomb.zip")},
      {"package holding text", PictureFixture("text.zip")},
      {"unknown bytes", Bytes("GIF87a?")},
  };
  const std::vector<BYTE> good = PictureFixture("page.bmp");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CImage image;
    CString discText = u"old";
    // Loading a good picture first gives the image something to lose; on an empty image the IsNull
    // check below would pass even if nothing were cleared.
    ASSERT_EQ(ReadPictureReply(good.data(), good.size(), &image, &discText), status::kOk);
    EXPECT_EQ(ReadPictureReply(c.bytes.data(), c.bytes.size(), &image, &discText), status::kPictureFormat);
    EXPECT_TRUE(image.IsNull());
    EXPECT_TRUE(discText.IsEmpty());
  }
}

}  // namespace
