// Golden images: page XML fixtures built, laid out and drawn offscreen at zoom 1 and 2, compared
// with the committed PNGs of page/testdata/golden/ (tests/support/reference_image.h).
#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "page/display_settings.h"
#include "page/page_builder.h"
#include "page/picture_test_support.h"
#include "platform/gui/device_context.h"
#include "platform/gui/gui_application.h"
#include "tests/support/reference_image.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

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
  for (const int zoom : {1, 2}) {
    orvi::test::ExpectMatchesReference(DrawPage(*root, zoom),
                                       GoldenDir() + fixture.name + "_z" + std::to_string(zoom) + ".png");
  }
}

// The vertical page's hits: 玄黃 in the first column, and 月 with the supplementary character
// after it (two UTF-16 units) in the second.
INSTANTIATE_TEST_SUITE_P(Pages, PageGoldenTest,
                         ::testing::Values(Fixture{"vertical", {{1, 102, 2}, {2, 111, 3}}},
                                           Fixture{"horizontal", {{1, 2, 3}}}),
                         [](const ::testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

}  // namespace
