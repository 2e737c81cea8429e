// Golden images: page XML fixtures built, laid out and drawn offscreen at zoom 1 and 2 in the faces
// of page/testdata/golden/context.xml, compared with the committed PNGs of page/testdata/golden/
// (tests/support/reference_image.h); and the small faults of a page that the comparison refuses.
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
  // Faces named, not left to the substitutions; a supplementary character the face lacks would
  // be drawn in whatever font the system falls back to.
  void SetUp() override {
    CDisplaySettings::ReleaseInstance();
    ASSERT_EQ(CDisplaySettings::GetInstance()->Load(CString::FromUtf8(GoldenDir() + "context.xml"), 936, nullptr, 0, 0),
              1);
  }
  void TearDown() override { CDisplaySettings::ReleaseInstance(); }

  // The page of xml, with a 1-bit picture for its picture block: the dominant colour becomes
  // the paper.
  std::unique_ptr<CPageRoot> Build(const std::string& xml, const CHitList& hits) {
    QImage figure(24, 16, QImage::Format_Mono);
    figure.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    figure.fill(1);
    for (int i = 0; i < 16; ++i) figure.setPixel(i + 4, i, 0);
    m_pictures.replies[PictureRequest(u"BK/fig")] = orvi::test::EncodePicture(figure, "BMP");
    CPageSource source;
    source.doi = u"BK";
    source.title = u"lib//BK/chap/12";
    source.pageCount = 40;
    source.connection = &m_pictures;
    return BuildPageTree(CString::FromUtf8(xml).view(), hits, source, 12);
  }

  orvi::test::CPictureSource m_pictures;
};

// The vertical page's hits: 玄黃 in the first column, and 月 with the supplementary character
// after it (two UTF-16 units) in the second.
const CHitList kVerticalHits{{1, 102, 2}, {2, 111, 3}};

std::string FixtureXml(const char* name) { return orvi::test::ReadFileBytes(GoldenDir() + name + ".xml"); }
std::string Reference(const char* name, int zoom) { return GoldenDir() + name + "_z" + std::to_string(zoom) + ".png"; }

TEST_P(PageGoldenTest, MatchesTheReferenceAtZoomOneAndTwo) {
  const Fixture& fixture = GetParam();
  const std::string xml = FixtureXml(fixture.name);
  ASSERT_FALSE(xml.empty());
  std::unique_ptr<CPageRoot> root = Build(xml, fixture.hits);
  ASSERT_NE(root, nullptr);
  for (const int zoom : {1, 2}) {
    orvi::test::ExpectMatchesReference(DrawPage(*root, zoom), Reference(fixture.name, zoom));
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, PageGoldenTest,
                         ::testing::Values(Fixture{"vertical", kVerticalHits}, Fixture{"horizontal", {{1, 2, 3}}}),
                         [](const ::testing::TestParamInfo<Fixture>& info) { return std::string(info.param.name); });

using PageGoldenFaultTest = PageGoldenTest;

// The vertical page drawn with one small fault each fails its references at both zooms.
TEST_F(PageGoldenFaultTest, EachSmallFaultOfThePageFailsTheComparison) {
  const struct {
    const char* fault;
    const char* from;
    const char* to;
  } faults[] = {
      {"without its emphasis mark", "<note>一</note>", ""},
      {"without its page-mark outline", " page=\"13\"", ""},
      {"without its mark line", "<mark type=\"single\" state=\"start\"/>閏餘成歲<mark state=\"end\"/>", "閏餘成歲"},
      {"with two characters of a column exchanged", "閏餘成歲", "閏成餘歲"},
  };
  const std::string xml = FixtureXml("vertical");
  for (const auto& f : faults) {
    std::string faulty = xml;
    const size_t at = faulty.find(f.from);
    ASSERT_NE(at, std::string::npos) << f.fault;
    faulty.replace(at, std::string(f.from).size(), f.to);
    std::unique_ptr<CPageRoot> root = Build(faulty, kVerticalHits);
    ASSERT_NE(root, nullptr) << f.fault;
    for (const int zoom : {1, 2}) {
      const QImage reference(QString::fromStdString(Reference("vertical", zoom)));
      ASSERT_FALSE(reference.isNull());
      EXPECT_FALSE(orvi::test::MatchesReference(DrawPage(*root, zoom), reference)) << f.fault << " at zoom " << zoom;
    }
  }
}

}  // namespace
