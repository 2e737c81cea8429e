/*
 * Tests the palette choice first as a plain function and then through a CPageImageCache fed with
 * canned replies. Load builds new settings and a new cache around the fixture's picture source,
 * and Pixel reads colours back once the palette has been applied. The remaining tests compare the
 * pixel count with CMonoBitmap's, reload the settings under a living cache, and record what
 * DrawScaled sends to a device context.
 */
#include "page/page_image.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "page/display_settings.h"
#include "page/mono_bitmap.h"
#include "page/picture_cache.h"
#include "page/picture_test_support.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/recording_dc.h"

namespace {

using orvi::test::CPictureSource;
using orvi::test::MonoBmp;
using orvi::test::SourceDir;

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kBlack = 0;
constexpr COLORREF kInk = 0x123456;
constexpr COLORREF kPaper = 0xABCDEF;

TEST(PictureColourTable, MostUsedColourBecomesThePaper) {
  const struct {
    int mode;
    bool plain;
    bool mostlyFirst;
    COLORREF first, second;
  } cases[] = {
      {CDisplaySettings::kBlackOnWhite, false, true, kWhite, kBlack},
      {CDisplaySettings::kBlackOnWhite, false, false, kBlack, kWhite},
      {CDisplaySettings::kWhiteOnBlack, false, true, kBlack, kWhite},
      {CDisplaySettings::kWhiteOnBlack, false, false, kWhite, kBlack},
      {CDisplaySettings::kSchemeColours, false, true, kPaper, kInk},
      {CDisplaySettings::kSchemeColours, false, false, kInk, kPaper},
      // Unknown modes read as black on white; printing is always black on white.
      {0, false, true, kWhite, kBlack},
      {7, false, false, kBlack, kWhite},
      {CDisplaySettings::kWhiteOnBlack, true, true, kWhite, kBlack},
      {CDisplaySettings::kSchemeColours, true, false, kBlack, kWhite},
  };
  // Ink and paper are passed in for every mode, and neither is black or white, so a scheme colour
  // that leaked into another mode or into printing would show up in the table.
  for (const auto& c : cases) {
    const std::array<COLORREF, 2> table = PictureColourTable(c.mode, c.plain, c.mostlyFirst, kInk, kPaper);
    EXPECT_EQ(table[0], c.first) << c.mode << " " << c.plain << " " << c.mostlyFirst;
    EXPECT_EQ(table[1], c.second) << c.mode << " " << c.plain << " " << c.mostlyFirst;
  }
}

// Owns the settings, the picture source and the cache that is handed pointers to both. The cache
// is declared last and is therefore destroyed first, while the other two still exist.
class PageImageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }

  // The picture of the reply as the cache loads it, with the settings of the code page
  // (936: white on black, 950: scheme colours, 932: the built-in black on white).
  // A fresh cache and fresh settings each time.
  CPageImage* Load(const std::vector<BYTE>& reply, int codePage, bool plain = false) {
    m_settings = std::make_unique<CDisplaySettings>();
    LoadSettings(codePage);
    // The key has to equal the request the cache makes for picture p under the prefix book, since
    // the reply is looked up by that text.
    m_source.replies[u"request~ZPM_DATA@template~XML@doi~book/p@"] = reply;
    m_cache = std::make_unique<CPageImageCache>();
    m_cache->Init(&m_source, u"book", plain, m_settings.get());
    return m_cache->GetImage(u"p");
  }

  // Loads into the existing settings object, whose address the cache already has. That lets a test
  // change the colours after Load and then refresh.
  void LoadSettings(int codePage) {
    const CString path = CString::FromUtf8(SourceDir() + "/page/testdata/context.xml");
    EXPECT_EQ(m_settings->Load(path, codePage, nullptr, 0, 0), 1);
  }

  static COLORREF Pixel(const CPageImage* picture, int x, int y) {
    // QImage resolves a 1-bit pixel through the colour table, so this gives the displayed colour
    // and not the index.
    return QColorToColorRef(QColor(picture->GetBitmap()->GetBitmap().GetImage().pixel(x, y)));
  }

  std::unique_ptr<CDisplaySettings> m_settings;
  CPictureSource m_source;
  std::unique_ptr<CPageImageCache> m_cache;
};

// Whichever palette the file has, the colour most pixels use becomes the paper.
TEST_F(PageImageTest, OneBitPicturesTakeThePaperForTheirDominantColour) {
  // A COLORREF keeps red in its lowest byte, so the text "102030" becomes 0x302010.
  const COLORREF schemeInk = 0x302010;    // "102030"
  const COLORREF schemePaper = 0xD0E8F0;  // "F0E8D0"
  const QRgb black = qRgb(0, 0, 0);
  const QRgb white = qRgb(255, 255, 255);
  const struct {
    const char* name;
    QRgb first, second;
    int indexOneRows;  // the top rows of 8 that use the second colour
    int codePage;      // 932 black on white, 936 white on black, 950 scheme colours
    bool plain;
    COLORREF paper, ink;
  } cases[] = {
      {"black on white", black, white, 6, 932, false, kWhite, kBlack},
      {"black on white, palette reversed", white, black, 6, 932, false, kWhite, kBlack},
      {"black on white, few second-colour rows", black, white, 2, 932, false, kWhite, kBlack},
      {"white on black", black, white, 6, 936, false, kBlack, kWhite},
      {"white on black, palette reversed", white, black, 2, 936, false, kBlack, kWhite},
      {"scheme colours", qRgb(1, 2, 3), qRgb(4, 5, 6), 6, 950, false, schemePaper, schemeInk},
      {"scheme colours, few second-colour rows", qRgb(4, 5, 6), qRgb(1, 2, 3), 2, 950, false, schemePaper, schemeInk},
      {"printing", white, black, 6, 950, true, kWhite, kBlack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CPageImage* picture = Load(MonoBmp(c.first, c.second, c.indexOneRows), c.codePage, c.plain);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->GetBitmap()->GetBPP(), 1);
    // With 6 index-1 rows, row 0 belongs to the majority. With 2, rows 2 to 7 are index 0, so row
    // 7 does. The mirrored row 7 - dominantRow then falls in the minority in both cases.
    const int dominantRow = c.indexOneRows > 4 ? 0 : 7;
    EXPECT_EQ(Pixel(picture, 3, dominantRow), c.paper);
    EXPECT_EQ(Pixel(picture, 3, 7 - dominantRow), c.ink);
  }
}

// The picture and CMonoBitmap must give the same answer for the same BMP. Exactly half is not
// mostly first, and neither is a picture too narrow to have a whole byte, where nothing is
// counted.
TEST_F(PageImageTest, CountsTheColoursAsTheOneBitBmpReaderDoes) {
  // Pictures of odd widths, some wider than eight bytes; a partial last byte that would tip the count.
  const struct {
    const char* name;
    int width;
    int height;
    // In the 13 pixel wide case each row has 3 ones in its whole byte and 5 in the partial one.
    // Whole bytes alone give 15 of 40, under half; counting the rest would give 40 of 65 and flip
    // the answer.
    int ones, of;  // pixels (x + y) % of < ones of the whole bytes are index 1
    bool partialOnes;
    bool mostlyFirst;
  } cases[] = {
      {"a third index 1", 131, 9, 1, 3, false, true},
      {"two thirds index 1", 131, 9, 2, 3, true, false},
      {"exactly half index 1", 64, 4, 1, 2, false, false},
      {"three eighths index 1, the partial byte all index 1", 13, 5, 3, 8, true, true},
      {"no whole byte", 7, 3, 0, 1, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(c.width, c.height, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    // Integer division drops the partial byte: width 131 gives 128, 13 gives 8 and 7 gives 0.
    const int whole = c.width / 8 * 8;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // Adding y shifts the pattern by one pixel per row, so the ones do not line up in columns.
        const bool one = x < whole ? (x + y) % c.of < c.ones : c.partialOnes;
        image.setPixel(x, y, one ? 1 : 0);
      }
    }
    const std::vector<BYTE> bmp = orvi::test::EncodePicture(image, "BMP");
    CMonoBitmap reader;
    ASSERT_EQ(reader.LoadFromMemory(bmp.data(), static_cast<int>(bmp.size())), 1);
    CPageImage* picture = Load(bmp, 932);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->IsMostlyFirstColour(), c.mostlyFirst);
    EXPECT_EQ(reader.IsMostlyFirstColour(), c.mostlyFirst);
  }
}

TEST_F(PageImageTest, RefreshAppliesChangedSettingsAndLeavesColourPicturesAlone) {
  CPageImage* mono = Load(MonoBmp(qRgb(0, 0, 0), qRgb(255, 255, 255), 6), 932);
  ASSERT_NE(mono, nullptr);
  QImage colour(4, 4, QImage::Format_RGB32);
  colour.fill(qRgb(10, 200, 30));
  // Added after Load so that the same cache holds both pictures and one refresh reaches both.
  m_source.replies[u"request~ZPM_DATA@template~XML@doi~book/c@"] = orvi::test::EncodePicture(colour, "BMP");
  CPageImage* coloured = m_cache->GetImage(u"c");
  ASSERT_NE(coloured, nullptr);
  EXPECT_EQ(Pixel(mono, 0, 0), kWhite);

  for (const int codePage : {936, 950}) {
    LoadSettings(codePage);
    EXPECT_TRUE(m_cache->RefreshColours());
    EXPECT_EQ(coloured->GetBitmap()->GetBPP(), 32);
    EXPECT_EQ(coloured->GetBitmap()->GetBitmap().GetImage().pixel(2, 2), qRgb(10, 200, 30));
  }
  // The last pass used code page 950, so its scheme colours remain. Row 0 is one of the six
  // index-1 rows, the majority, and row 7 is index 0.
  EXPECT_EQ(Pixel(mono, 0, 0), 0xD0E8F0u);  // the scheme's paper
  EXPECT_EQ(Pixel(mono, 0, 7), 0x302010u);
  // One request for p and one for c.
  EXPECT_EQ(m_source.requests.size(), 2u);  // refreshing fetches nothing again
}

TEST_F(PageImageTest, DrawScaledTruncatesTowardZeroAndNeedsABitmap) {
  CPageImage* picture = Load(orvi::test::PictureFixture("page.bmp"), 932);
  ASSERT_NE(picture, nullptr);
  CRecordingDC dc;
  // The edges scale to -4.5, 30, 46.5 and 61.5. Truncation gives -4, 30, 46 and 61, whereas
  // rounding down would put the left edge at -5.
  EXPECT_TRUE(picture->DrawScaled(&dc, 1.5, -3, 20, 31, 41));
  EXPECT_EQ(dc.Describe(), std::vector<std::string>{"blit StretchBitmap -4,30,46,61 from 0,0,16,8 of 16x8"});
  EXPECT_EQ(dc.GetStretchBltMode(), BLACKONWHITE);  // the caller's mode comes back

  // Built directly, with neither a bitmap nor a disc text, so each call below takes its early
  // exit.
  CPageImage empty(u"book/none", 1.0, false);
  // Drops the blit recorded above, so that the final check covers the empty picture alone.
  dc.Clear();
  EXPECT_TRUE(empty.DrawScaled(&dc, 1.0, 0, 0, 10, 10));
  EXPECT_FALSE(empty.ApplyColourMode(*m_settings));
  EXPECT_FALSE(empty.IsMostlyFirstColour());
  empty.DrawDiscPrompt(&dc, 1.0, RECT{0, 0, 10, 10});  // not on a disc
  EXPECT_TRUE(dc.GetRecords().empty());
}

}  // namespace
