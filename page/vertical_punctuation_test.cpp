// Punctuation in a column of vertical text, drawn as the reader draws it: where each mark's ink
// lies in its cell, in both shipped faces, at several zooms, in print and in the magnifier's
// lens; and the column's golden picture at zoom 3, which a mark a tenth of a cell off fails.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>
#include <string>
#include <vector>

#include "common/punctuation.h"
#include "page/display_settings.h"
#include "page/element_visitor.h"
#include "page/page_builder.h"
#include "page/page_element.h"
#include "platform/gui/device_context.h"
#include "platform/gui/gui_application.h"
#include "tests/support/reference_image.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

// Each mark after an ideograph; the corner brackets become their vertical forms.
constexpr char16_t kColumn[] =
    uR"(<page width="100" height="440" no="1">
  <block type="vtext" no="1" pos="0,0,100,440"><row no="1" pos="20,0,80,440">
    <segment type="B" pos="30,10,70,430">天。地，玄、黃：宇；「宙」洪？荒！</segment></row></block></page>)";
// Across the page, the ink of a cell is looked for from 5 left of the segment to 5 right of it:
// between the frame lines.
constexpr int32_t kInkLeft = 25;
constexpr int32_t kInkRight = 75;

enum class Placement { kRight, kCentred, kCentredAcross };

Placement PlacementOf(char16_t ch) {
  if (CString(u"。，、：；？！").Find(ch) >= 0) return Placement::kRight;
  if (ch == u'\uFE41' || ch == u'\uFE42') return Placement::kCentred;
  return Placement::kCentredAcross;
}

// One way the page is drawn: the lens draws at zoom 1 from an origin inside the page and
// clips to its window.
struct Drawing {
  const char* what;
  double zoom;
  int32_t flags;
  POINT origin;
};

struct InkBox {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty while right < left
  bool Empty() const { return right < left; }
  double CentreX() const { return (left + right + 1) / 2.0; }
  double CentreY() const { return (top + bottom + 1) / 2.0; }
};

// Antialiased strokes of a small font are grey; paper is white.
constexpr int kInkGrey = 200;

// The inked pixels of the picture in the rows from top to bottom (exclusive), columns left to right.
InkBox FindInk(const QImage& picture, int left, int top, int right, int bottom) {
  InkBox ink{right, bottom, left - 1, top - 1};
  for (int y = std::max(top, 0); y < std::min(bottom, picture.height()); ++y) {
    for (int x = std::max(left, 0); x < std::min(right, picture.width()); ++x) {
      if (qGray(picture.pixel(x, y)) >= kInkGrey) continue;
      ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x), std::max(ink.bottom, y)};
    }
  }
  return ink;
}

class VerticalPunctuationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }
  void TearDown() override { CDisplaySettings::ReleaseInstance(); }

  // The column laid out and drawn in face, with the punctuation tables of start-up and the
  // built-in colours (dark text on white).
  std::unique_ptr<CPageRoot> Build(const std::string& face) {
    CDisplaySettings::ReleaseInstance();
    const std::string context = m_folder.Join("context.xml");
    const std::string xml = "<?xml version=\"1.0\"?><config><layout font=\"" + face + "\"/></config>";
    EXPECT_TRUE(orvi::test::WriteFileBytes(context, xml));
    CDisplaySettings* settings = CDisplaySettings::GetInstance();
    settings->SetPunctuationTable(0, BuildVerticalToHorizontalMap());
    settings->SetPunctuationTable(1, BuildHorizontalToVerticalMap());
    EXPECT_EQ(settings->Load(CString::FromUtf8(context), 936, nullptr, 0, 0), 1);
    CPageSource source;
    source.doi = u"BK";
    source.title = u"lib//BK/chap/1";
    source.pageCount = 1;
    std::unique_ptr<CPageRoot> root = BuildPageTree(kColumn, CHitList{}, source, 1);
    if (root) m_glyphs = CollectElementsInRect(root.get(), 0, 0, 100, 440, kElementGlyph, true);
    return root;
  }

  static QImage Draw(CPageRoot& root, const Drawing& d) {
    root.SetZoom(d.zoom);
    const RECT page = root.ScaleRect(root.GetRect(true));
    CBitmap bitmap;
    EXPECT_TRUE(bitmap.CreateBitmap(page.right - d.origin.x, page.bottom - d.origin.y, 1, 32, nullptr));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    dc.SetWindowOrg(d.origin.x, d.origin.y);
    // Paper: the printed page fills nothing.
    dc.FillSolidRect(RECT{d.origin.x, d.origin.y, page.right, page.bottom}, RGB(255, 255, 255));
    const RECT whole = root.GetRect(true);
    const RECT clip{d.origin.x, d.origin.y, whole.right, whole.bottom};
    root.Draw(&dc, clip, 3, d.flags);
    dc.DeleteDC();
    return bitmap.GetImage().convertToFormat(QImage::Format_RGB32);
  }

  // The glyph's cell in the picture.
  static RECT CellIn(CPageRoot& root, CPageElement* glyph, const Drawing& d) {
    const RECT s = root.ScaleRect(glyph->GetRect(true));
    return RECT{s.left - d.origin.x, s.top - d.origin.y, s.right - d.origin.x, s.bottom - d.origin.y};
  }

  orvi::test::TempFolder m_folder;
  std::vector<CPageElement*> m_glyphs;
};

// Stops to the right of the column and centred along their cell, the vertical brackets centred,
// the ideographs centred across the column; every mark's ink within its own cell, so that no
// neighbour's cell covers it. A tenth of the cell's width is allowed either way, and at least two
// pixels.
TEST_F(VerticalPunctuationTest, EachMarksInkSitsInItsCellAsOnThePrintedPage) {
  const Drawing drawings[] = {
      {"screen at zoom 0.6", 0.6, kDrawArrangementA, {0, 0}},
      {"screen at zoom 1", 1.0, kDrawArrangementA, {0, 0}},
      {"screen at zoom 3", 3.0, kDrawArrangementA, {0, 0}},
      {"print at zoom 5", 5.0, kDrawArrangementA | kDrawPrinting, {0, 0}},
      {"magnifier's lens", 1.0, kDrawArrangementA, {10, 90}},
  };
  for (const char* face : {"Noto Serif CJK SC", "AR PL UKai CN"}) {
    std::unique_ptr<CPageRoot> root = Build(face);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(m_glyphs.size(), 17u);
    for (const Drawing& d : drawings) {
      const QImage picture = Draw(*root, d);
      for (CPageElement* glyph : m_glyphs) {
        const CString text = glyph->GetText(0);
        const RECT s = CellIn(*root, glyph, d);
        if (s.top < 0) continue;  // above the lens
        const std::string what = std::string(face) + ", " + d.what + ", " + text.ToUtf8();
        const InkBox ink = FindInk(picture, static_cast<int>(kInkLeft * d.zoom) - d.origin.x, s.top,
                                   static_cast<int>(kInkRight * d.zoom) - d.origin.x, s.bottom);
        ASSERT_FALSE(ink.Empty()) << what;
        const double width = s.right - s.left;
        const double slack = std::max(2.0, width / 10);  // two pixels: the rounding of a small font
        EXPECT_GE(ink.left, s.left) << what;
        EXPECT_LT(ink.right, s.right) << what;
        const double middle = (s.left + s.right) / 2.0;
        switch (PlacementOf(text[0])) {
          case Placement::kRight:
            EXPECT_NEAR(ink.CentreX(), s.left + width * 0.75, slack) << what;
            EXPECT_NEAR(ink.CentreY(), (s.top + s.bottom) / 2.0, slack) << what;
            break;
          case Placement::kCentred:
            EXPECT_NEAR(ink.CentreX(), middle, slack) << what;
            EXPECT_NEAR(ink.CentreY(), (s.top + s.bottom) / 2.0, slack) << what;
            break;
          case Placement::kCentredAcross: EXPECT_NEAR(ink.CentreX(), middle, slack) << what; break;
        }
      }
    }
  }
}

// The column at zoom 3 matches its picture; the same picture with any one mark moved by a tenth
// of its cell's width, across or along the column, does not.
TEST_F(VerticalPunctuationTest, TheColumnMatchesItsPictureAndAMarkATenthOfACellOffDoesNot) {
  std::unique_ptr<CPageRoot> root = Build("Noto Serif CJK SC");
  ASSERT_NE(root, nullptr);
  const Drawing zoom3{"zoom 3", 3.0, kDrawArrangementA, {0, 0}};
  const QImage drawn = Draw(*root, zoom3);
  const std::string path = orvi::test::SourceDir() + "/page/testdata/golden/punctuation_z3.png";
  orvi::test::ExpectMatchesReference(drawn, path);
  const QImage reference(QString::fromStdString(path));
  ASSERT_FALSE(reference.isNull());
  for (CPageElement* glyph : m_glyphs) {
    if (PlacementOf(glyph->GetText(0)[0]) == Placement::kCentredAcross) continue;
    const RECT s = CellIn(*root, glyph, zoom3);
    const int step = (s.right - s.left) / 10;
    for (const QPoint by : {QPoint(step, 0), QPoint(0, step)}) {
      QImage moved = drawn;
      QPainter painter(&moved);
      const QRect cell(s.left, s.top, s.right - s.left, s.bottom - s.top);
      painter.fillRect(cell, Qt::white);
      painter.drawImage(cell.topLeft() + by, drawn.copy(cell));
      painter.end();
      EXPECT_FALSE(orvi::test::MatchesReference(moved, reference))
          << glyph->GetText(0).ToUtf8() << " by " << by.x() << "," << by.y();
    }
  }
}

}  // namespace
