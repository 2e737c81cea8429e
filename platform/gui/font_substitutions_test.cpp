#include "platform/gui/font_substitutions.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QString>

#include "platform/gui/gdi_objects.h"
#include "platform/gui/gui_application.h"

namespace {

class FontSubstitutionsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }
};

// A misspelt family would silently fall back to whatever fontconfig likes: every substitute and
// fallback must be installed, and a QFont made from the Windows name must resolve to it.
TEST_F(FontSubstitutionsTest, EveryFaceResolvesToItsInstalledSubstitute) {
  const QStringList families = QFontDatabase::families();
  for (const CFontSubstitution& row : FontSubstitutions()) {
    const QString face = QString::fromUtf16(row.face);
    const QString substitute = QString::fromLatin1(row.substitute);
    EXPECT_TRUE(families.contains(substitute)) << row.substitute;
    if (row.fallback) {
      EXPECT_TRUE(families.contains(QString::fromLatin1(row.fallback))) << row.fallback;
    }
    EXPECT_EQ(QFontInfo(QFont(face)).family(), substitute) << face.toStdString();
    CFont font;
    font.CreateFont(20, 0, 0, 0, FW_THIN, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, CString(row.face));
    EXPECT_EQ(QFontInfo(font.ToQFont()).family(), substitute) << face.toStdString();
  }
}

TEST_F(FontSubstitutionsTest, WeightsUpTo400AreTheRegularFace) {
  const struct {
    int gdi;
    QFont::Weight qt;
  } cases[] = {{0, QFont::Normal}, {100, QFont::Normal}, {400, QFont::Normal}, {500, QFont::Medium},
               {700, QFont::Bold}, {900, QFont::Black},  {1000, QFont::Black}};
  for (const auto& c : cases) EXPECT_EQ(QtFontWeight(c.gdi), c.qt) << c.gdi;
}

}  // namespace
