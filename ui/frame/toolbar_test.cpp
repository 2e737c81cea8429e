/*
 * Checks the frame's picture toolbar and the loaders of its pictures against the shipped
 * resources. The picture tests follow a strip from its file through CutStrip to the icon of a
 * button, pixel by pixel. The tooltip test covers the length limit and the fallback text. The
 * failure test works on a copy of the resource folder, from which it removes files, and the last
 * one looks at chosen points of the magnifier's masks.
 */
#include <gtest/gtest.h>

#include <QToolBar>
#include <filesystem>

#include "platform/gui/bitmap.h"
#include "platform/gui/gui_application.h"
#include "tests/support/test_paths.h"
#include "ui/frame/frame_pictures.h"
#include "ui/frame/image_toolbar.h"
#include "ui/platform/qt_text.h"

namespace {

// Ends with a slash, as the loaders' callers here pass the program folder with its separator.
CString SourceFolder() { return CString::FromUtf8(orvi::test::SourceDir() + "/"); }

class ToolbarTest : public ::testing::Test {
 protected:
  // Qt needs the application object before a widget or a QPixmap is made, so it is ensured ahead
  // of each test body.
  ToolbarTest() { EnsureGuiApplication(); }
};

TEST_F(ToolbarTest, HasTwelveButtonsInThreeGroupsInOrder) {
  CCommandRouter router;
  CImageToolBar bar(router, nullptr);
  std::vector<int> layout;
  // A separator is written as 0, so the list shows the order and the grouping at once: runs of 3,
  // 4, 3 and 2 buttons with three separators between them.
  for (QAction* action : bar.actions()) layout.push_back(action->isSeparator() ? 0 : CommandIdOf(action));
  EXPECT_EQ(layout, (std::vector<int>{32788, 32786, 32807, 0, 32903, 32904, 32810, 32819, 0, 32863, 32771, 32772, 0,
                                      32797, 32881}));
  EXPECT_EQ(bar.Buttons().size(), static_cast<size_t>(kToolbarButtonCount));
  // Commands without a handler show grey.
  for (QAction* button : bar.Buttons()) EXPECT_FALSE(button->isEnabled()) << CommandIdOf(button);
}

// Each button's three images come from its place in the three strips, magenta transparent.
TEST_F(ToolbarTest, ButtonImagesAreCutFromTheStripsWithMagentaTransparent) {
  CFramePictures pictures;
  CString missing;
  ASSERT_TRUE(LoadFramePictures(SourceFolder(), kToolbarButtonCount, &pictures, &missing)) << missing.ToUtf8();
  const std::vector<QPixmap> images = CutStrip(pictures.normal, kToolbarImageSize, kToolbarButtonCount);
  ASSERT_EQ(images.size(), 12u);
  for (size_t i = 0; i < images.size(); ++i) {
    const QImage cut = images[i].toImage();
    ASSERT_EQ(cut.size(), kToolbarImageSize);
    // Button i starts at x = 42 * i, so button 3 is compared with the strip from x = 126.
    const QImage source = pictures.normal.copy(QRect(QPoint(42 * static_cast<int>(i), 0), kToolbarImageSize));
    int transparent = 0;
    for (int y = 0; y < cut.height(); ++y) {
      for (int x = 0; x < cut.width(); ++x) {
        // The OR sets the alpha byte to opaque, so that the comparison with the key depends on the
        // colour alone.
        const bool key = (source.pixel(x, y) | 0xFF000000) == kPictureKeyColor;
        EXPECT_EQ(qAlpha(cut.pixel(x, y)) == 0, key) << i << " at " << x << "," << y;
        if (key) ++transparent;
      }
    }
    // Between them the two bounds demand at least one cleared pixel and at least one kept, out of
    // 42 * 39 = 1638.
    EXPECT_GT(transparent, 0) << i;
    EXPECT_LT(transparent, 42 * 39) << i;  // every image draws something
  }

  CCommandRouter router;
  // A command without a handler shows grey, so the first button's command gets an empty one.
  router.SetHandler(32788, [](int) {});
  CImageToolBar bar(router, nullptr);
  bar.LoadImages(pictures, kToolbarImageSize);
  const QIcon icon = bar.Buttons()[0]->icon();
  const QImage normal = icon.pixmap(kToolbarImageSize, QIcon::Normal).toImage();
  const QImage hot = icon.pixmap(kToolbarImageSize, QIcon::Active).toImage();
  const QImage disabled = icon.pixmap(kToolbarImageSize, QIcon::Disabled).toImage();
  EXPECT_EQ(normal, images[0].toImage());
  // QIcon falls back on the normal picture when it has none for the active mode, so a difference
  // shows that the hot strip was really set.
  EXPECT_NE(normal, hot);
  EXPECT_NE(normal, disabled);
  // Qt would make a grey picture of its own from the normal one if none were given; equality with
  // the strip shows that the supplied picture is used.
  EXPECT_EQ(disabled, CutStrip(pictures.disabled, kToolbarImageSize, 1)[0].toImage());
}

TEST_F(ToolbarTest, ToolTipsComeFromTheTextsCutTo79UnitsOrFromTheBaseText) {
  EXPECT_EQ(ToolTipText(u"放大", u"base"), u"放大");
  EXPECT_EQ(ToolTipText(u"", u"base"), u"base");
  const CString long80(std::u16string(80, u'长'));
  EXPECT_EQ(ToolTipText(long80, u"").GetLength(), 79);
  EXPECT_EQ(ToolTipText(long80.Left(79), u"").GetLength(), 79);
  // 78 letters and one surrogate pair make 80 units. A cut at 79 would split the pair, so the
  // whole character goes and 78 units remain.
  EXPECT_EQ(ToolTipText(CString(std::u16string(78, u'a')) + u"\U00020000", u""), CString(std::u16string(78, u'a')));

  CCommandRouter router;
  CImageToolBar bar(router, nullptr);
  const CUiTexts texts(SourceFolder(), 932);
  bar.SetToolTips(texts, [](int) { return CString(u"base"); });
  for (QAction* button : bar.Buttons()) {
    const CString text = texts.GetUiTextById(CommandIdOf(button));
    // Repeats the rule for each button: its own text cut to 79 units, or the base text where the
    // table has none.
    EXPECT_EQ(FromQString(button->toolTip()), text.IsEmpty() ? CString(u"base") : text.Left(79));
  }
  // Buttons() leaves out the separators; the same button has index 10 in actions().
  EXPECT_EQ(bar.Buttons()[8]->toolTip(), QStringLiteral("拡大表示"));  // 32771
}

TEST_F(ToolbarTest, AMissingOrShortPictureIsReportedByItsFileName) {
  orvi::test::TempFolder folder;
  const std::filesystem::path res = folder.Join("res");
  std::filesystem::copy(orvi::test::SourceDir() + "/res", res);
  const CString programFolder = CString::FromUtf8(folder.path() + "/");
  CFramePictures pictures;
  ToolCursors cursors;
  CString missing;
  // The untouched copy has to load first, or the failures below could have another cause.
  ASSERT_TRUE(LoadFramePictures(programFolder, kToolbarButtonCount, &pictures, &missing));
  ASSERT_TRUE(LoadToolCursors(programFolder, &cursors, &missing));
  EXPECT_EQ(cursors[0].hotSpot(), QPoint(16, 16));
  EXPECT_FALSE(cursors[0].pixmap().isNull());

  // A strip one image short is as bad as none.
  EXPECT_FALSE(LoadFramePictures(programFolder, kToolbarButtonCount + 1, &pictures, &missing));
  // The call above asked for 13 images where the strips hold 12, which makes a strip too short
  // without editing a picture.
  EXPECT_EQ(missing, u"bitmap_162.png");
  std::filesystem::remove(res / "bitmap_165.png");
  EXPECT_FALSE(LoadFramePictures(programFolder, kToolbarButtonCount, &pictures, &missing));
  EXPECT_EQ(missing, u"bitmap_165.png");
  std::filesystem::remove(res / "cursor_145.png");
  // The same string is reused, so the loader must replace the strip's name left in it with the
  // cursor's.
  EXPECT_FALSE(LoadToolCursors(programFolder, &cursors, &missing));
  EXPECT_EQ(missing, u"cursor_145.png");
}

// The magnifier's pictures: a frame picture and two 1-bit masks of one size, the lens set inside
// the rim and the frame mask on it; a missing file gives none.
TEST_F(ToolbarTest, TheMagnifierPicturesAreAFramePictureAndTwoMasksOfOneSize) {
  CBitmap frame;
  CBitmap lens;
  CBitmap rim;
  ASSERT_TRUE(LoadMagnifierPicture(SourceFolder(), ToolPicture::kFrame, &frame));
  ASSERT_TRUE(LoadMagnifierPicture(SourceFolder(), ToolPicture::kLensMask, &lens));
  ASSERT_TRUE(LoadMagnifierPicture(SourceFolder(), ToolPicture::kFrameMask, &rim));
  EXPECT_EQ(frame.GetBitsPerPixel(), 32);
  for (const CBitmap* mask : {&lens, &rim}) {
    EXPECT_EQ(mask->GetBitsPerPixel(), 1);
    EXPECT_EQ(mask->GetImage().size(), frame.GetImage().size());
  }
  // Half the width serves as y as well, which relies on the pictures being about as high as they
  // are wide.
  const int middle = lens.GetWidth() / 2;
  // In a 1-bit image pixelIndex gives the bit itself, whatever colours the palette assigns to it.
  const auto set = [](const CBitmap& mask, int x, int y) { return mask.GetImage().pixelIndex(x, y) == 1; };
  EXPECT_TRUE(set(lens, middle, middle));
  EXPECT_FALSE(set(rim, middle, middle));
  // The point 4 pixels below the top edge lies on the rim, so it is in the frame mask and not in
  // the lens; the corner further down is in neither.
  EXPECT_FALSE(set(lens, middle, 4));
  EXPECT_TRUE(set(rim, middle, 4));
  EXPECT_FALSE(set(lens, 0, 0));
  EXPECT_FALSE(set(rim, 0, 0));

  orvi::test::TempFolder empty;
  EXPECT_FALSE(LoadMagnifierPicture(CString::FromUtf8(empty.path() + "/"), ToolPicture::kLensMask, &lens));
}

}  // namespace
