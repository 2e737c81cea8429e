// Golden images: page XML fixtures built, laid out and drawn offscreen at zoom 1 and 2, compared
// with the committed PNGs of page/testdata/golden/ within a small tolerance (font rasterisation
// may differ by a pixel's shade). ORVI_UPDATE_GOLDEN=1 writes the PNGs afresh instead.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "page/display_settings.h"
#include "page/page_builder.h"
#include "page/picture_test_support.h"
#include "platform/gui/device_context.h"
#include "platform/gui/gui_application.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

// A pixel differs when a channel is off by more than this; a page may differ in this share of
// its pixels.
constexpr int kChannelTolerance = 64;
constexpr double kPixelShareTolerance = 0.005;

std::string GoldenDir() { return orvi::test::SourceDir() + "/page/testdata/golden/"; }

// The root drawn in the page layout with picture blocks, as the text view draws it.
QImage DrawPage(CPageRoot& root, double zoom) {
  root.SetZoom(zoom);
  const RECT page = root.ScaleRect(root.GetRect(true));
  CBitmap bitmap;
  EXPECT_TRUE(bitmap.CreateBitmap(page.right, page.bottom, 1, 32, nullptr));
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&bitmap);
  root.Draw(&dc, root.GetRect(true), 3, kDrawArrangementA);
  dc.DeleteDC();
  return bitmap.GetImage().convertToFormat(QImage::Format_RGB32);
}

// The share of pixels that differ by more than the channel tolerance; 1 for another size.
double DifferingShare(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return 1.0;
  int64_t differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const bool near = std::abs(qRed(pa[x]) - qRed(pb[x])) <= kChannelTolerance &&
                        std::abs(qGreen(pa[x]) - qGreen(pb[x])) <= kChannelTolerance &&
                        std::abs(qBlue(pa[x]) - qBlue(pb[x])) <= kChannelTolerance;
      differing += near ? 0 : 1;
    }
  }
  return static_cast<double>(differing) / (static_cast<double>(a.width()) * a.height());
}

struct Fixture {
  const char* name;
  CHitList hits;
};

class PageGoldenTest : public ::testing::TestWithParam<Fixture> {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }
  void SetUp() override { CDisplaySettings::ReleaseInstance(); }
  void TearDown() override { CDisplaySettings::ReleaseInstance(); }
};

TEST_P(PageGoldenTest, MatchesTheReferenceAtZoomOneAndTwo) {
  const Fixture& fixture = GetParam();
  // A 1-bit picture for the picture block: its dominant colour becomes the paper.
  orvi::test::CPictureSource pictures;
  QImage figure(24, 16, QImage::Format_Mono);
  figure.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
  figure.fill(1);
  for (int i = 0; i < 16; ++i) figure.setPixel(i + 4, i, 0);
  pictures.replies[PictureRequest(u"BK/fig")] = orvi::test::EncodePicture(figure, "BMP");

  CPageSource source;
  source.doi = u"BK";
  source.title = u"lib//BK/chap/12";
  source.pageCount = 40;
  source.connection = &pictures;
  const std::string xml = orvi::test::ReadFileBytes(GoldenDir() + fixture.name + ".xml");
  ASSERT_FALSE(xml.empty());
  std::unique_ptr<CPageRoot> root = BuildPageTree(CString::FromUtf8(xml).view(), fixture.hits, source, 12);
  ASSERT_NE(root, nullptr);
  const bool update = std::getenv("ORVI_UPDATE_GOLDEN") != nullptr;
  for (const int zoom : {1, 2}) {
    const QImage drawn = DrawPage(*root, zoom);
    const std::string path = GoldenDir() + fixture.name + "_z" + std::to_string(zoom) + ".png";
    if (update) {
      ASSERT_TRUE(drawn.save(QString::fromStdString(path), "PNG")) << path;
      continue;
    }
    const QImage reference(QString::fromStdString(path));
    ASSERT_FALSE(reference.isNull()) << path;
    const double share = DifferingShare(drawn, reference.convertToFormat(QImage::Format_RGB32));
    if (share > kPixelShareTolerance) {
      // Kept for a look at what changed.
      const std::filesystem::path kept = std::filesystem::temp_directory_path() /
                                         (std::string(fixture.name) + "_z" + std::to_string(zoom) + "_drawn.png");
      drawn.save(QString::fromStdString(kept.string()));
    }
    EXPECT_LE(share, kPixelShareTolerance) << path;
  }
}

// The vertical page's hits: 玄黃 in the first column, and 月 with the supplementary character
// after it (two UTF-16 units) in the second.
INSTANTIATE_TEST_SUITE_P(Pages, PageGoldenTest,
                         ::testing::Values(Fixture{"vertical", {{1, 102, 2}, {2, 111, 3}}},
                                           Fixture{"horizontal", {{1, 2, 3}}}),
                         [](const ::testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

}  // namespace
