// The colour page's sample and a colour combo, drawn offscreen, against the committed
// ui/options/testdata/color_page.png (tests/support/reference_image.h).
#include <QApplication>
#include <QPainter>

#include "tests/support/reference_image.h"
#include "ui/options/option_page_color.h"
#include "ui/options/options_test_fixture.h"

namespace {

using OptionsGoldenTest = OptionsTest;

constexpr char16_t kFace[] = u"Noto Serif CJK SC";

TEST_F(OptionsGoldenTest, SampleAndColourComboOfTheNightScheme) {
  const COptionContext context = Context();
  // Offering a single face makes the selection independent of which fonts the machine lists.
  COptionPageColor page(context, [] { return std::vector<CString>{kFace}; });
  page.m_fontName = kFace;
  page.m_cjkbFontName = kFace;
  page.Preview()->setFixedSize(150, 210);
  CColorComboBox* combo = page.ColorCombo(1018);
  combo->setFixedSize(180, 26);
  page.OnInitDialog();
  page.SchemeCombo()->setCurrentIndex(2);  // 夜间: light text on a dark ground
  emit page.SchemeCombo()->activated(2);
  page.show();
  // Lets the pending show and layout events run before the widgets are grabbed.
  QApplication::processEvents();

  const QImage sample = page.Preview()->grab().toImage();
  const QImage colours = combo->grab().toImage();
  // The pictures are stacked: at a device pixel ratio of 1, 150 x 210 above 180 x 26 gives 180 x
  // 236.
  QImage drawn(std::max(sample.width(), colours.width()), sample.height() + colours.height(), QImage::Format_RGB32);
  // A new QImage holds undefined pixels, and the strip right of the narrower sample is never
  // painted over.
  drawn.fill(Qt::white);
  QPainter painter(&drawn);
  painter.drawImage(0, 0, sample);
  painter.drawImage(0, sample.height(), colours);
  // Ends painting before the image is compared, so that all drawing has reached it.
  painter.end();
  orvi::test::ExpectMatchesReference(drawn, orvi::test::SourceDir() + "/ui/options/testdata/color_page.png");
}

}  // namespace
