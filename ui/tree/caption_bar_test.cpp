/*
 * Checks the caption geometry through TextRect and DrawnText, without painting anything.
 */
#include "ui/tree/caption_bar.h"

#include <gtest/gtest.h>

#include "platform/gui/gui_application.h"
#include "ui/platform/qt_text.h"

namespace {

class CaptionBarTest : public ::testing::Test {
 protected:
  // Qt needs an application object before the first widget is made, so it is set up once for the
  // suite.
  static void SetUpTestSuite() { EnsureGuiApplication(); }
};

TEST_F(CaptionBarTest, ALongCaptionEndsInAnEllipsisBeforeTheIconRoom) {
  CCaptionBar bar(u"书库书库书库书库书库书库书库书库书库书库", CCaptionBar::kFrame, nullptr);
  const int width = 120;
  bar.resize(width, CCaptionBar::kHeight);
  const QString drawn = bar.DrawnText(width);
  // U+2026 is the ellipsis that Qt appends when it cuts a text.
  EXPECT_TRUE(drawn.endsWith(QChar(0x2026)));
  const QRect text = bar.TextRect(QSize(width, CCaptionBar::kHeight));
  EXPECT_EQ(text.left(), CCaptionBar::kTextIndent);
  // QRect::right is the last pixel inside, so one more gives the edge where the icon's room
  // starts.
  EXPECT_EQ(text.right() + 1, width - bar.IconWidth());
  EXPECT_LE(bar.fontMetrics().horizontalAdvance(drawn), text.width());
  // Wide enough: the caption shows whole.
  EXPECT_EQ(bar.DrawnText(2000), ToQString(bar.CaptionText()));
}

TEST_F(CaptionBarTest, TextIsCentredEvenWhenTheFontIsTallerThanTheBar) {
  CCaptionBar bar(u"书库", CCaptionBar::kFrame, nullptr);
  QFont big = bar.font();
  big.setPixelSize(40);
  bar.setFont(big);
  const QRect text = bar.TextRect(QSize(200, CCaptionBar::kHeight));
  // A negative top shows that the overflow is shared between both edges.
  EXPECT_LT(text.top(), 0);
  EXPECT_EQ(text.top(), (CCaptionBar::kHeight - bar.fontMetrics().height()) / 2);
}

}  // namespace
