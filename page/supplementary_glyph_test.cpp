// Characters beyond the BMP drawn through the page model, in both arrangements: each extension's
// character shows a glyph of its own, not the box of a character that no installed face holds.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>

#include "page/display_settings.h"
#include "page/page_builder.h"
#include "platform/gui/device_context.h"
#include "platform/gui/gui_application.h"

namespace {

// The one cell of the page, in page units.
constexpr RECT kCell{20, 20, 60, 60};
constexpr double kZoom = 2;

// A page of one column holding one character, drawn as the text views draw it.
QImage DrawCharacter(const std::u16string& ch, int32_t arrangement) {
  const std::u16string xml =
      u"<page width='80' height='80' no='1'><block type='vtext' no='1' pos='10,10,70,70'>"
      u"<row no='1' pos='10,10,70,70'><segment type='B' pos='20,20,60,60'>" +
      ch + u"</segment></row></block></page>";
  CPageSource source;
  source.doi = u"BK";
  source.title = u"lib//BK/chap/1";
  source.pageCount = 1;
  std::unique_ptr<CPageRoot> root = BuildPageTree(xml, CHitList{}, source, 1);
  EXPECT_NE(root, nullptr);
  if (!root) return QImage();
  root->SetZoom(kZoom);
  const RECT page = root->ScaleRect(root->GetRect(true));
  CBitmap bitmap;
  EXPECT_TRUE(bitmap.CreateBitmap(page.right, page.bottom, 1, 32, nullptr));
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  dc.SelectObject(&bitmap);
  root->Draw(&dc, root->GetRect(true), 3, arrangement);
  dc.DeleteDC();
  return bitmap.GetImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of the text's black: darker than the frames' grey and the teal round the page.
int InkPixels(const QImage& image) {
  int ink = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(image.pixel(x, y)) < 64) ++ink;
    }
  }
  return ink;
}

int DifferingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return a.width() * a.height();
  int differing = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y))) > 64) ++differing;
    }
  }
  return differing;
}

class SupplementaryGlyphTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }
  // The built-in settings: the faces a page gets before any "context.xml" is read.
  void SetUp() override { CDisplaySettings::ReleaseInstance(); }
  void TearDown() override { CDisplaySettings::ReleaseInstance(); }
};

TEST_F(SupplementaryGlyphTest, EveryExtensionFromBToGDrawsItsGlyph) {
  // The first character of each extension, and an unassigned code point of the same plane;
  // the supplementary face draws both planes.
  const struct {
    const char* extension;
    std::u16string ch;
    std::u16string missing;
  } cases[] = {
      {"B", u"\U00020000", u"\U0002FFFD"}, {"C", u"\U0002A700", u"\U0002FFFD"}, {"D", u"\U0002B740", u"\U0002FFFD"},
      {"E", u"\U0002B820", u"\U0002FFFD"}, {"F", u"\U0002CEB0", u"\U0002FFFD"}, {"G", u"\U00030000", u"\U0003FFFD"},
  };
  const int cellPixels = static_cast<int>((kCell.right - kCell.left) * (kCell.bottom - kCell.top) * kZoom * kZoom);
  for (const int32_t arrangement : {kDrawArrangementA, 0}) {
    for (const auto& c : cases) {
      const QImage drawn = DrawCharacter(c.ch, arrangement);
      const QImage box = DrawCharacter(c.missing, arrangement);
      // Even a glyph of two strokes inks over a percent of its cell; a missing one is a box.
      EXPECT_GT(InkPixels(drawn), cellPixels / 100) << c.extension << " " << arrangement;
      EXPECT_GT(DifferingPixels(drawn, box), cellPixels / 100) << c.extension << " " << arrangement;
    }
  }
}

}  // namespace
