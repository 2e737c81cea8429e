#include <QApplication>
#include <QCheckBox>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "common/xml_access.h"
#include "page/display_settings.h"
#include "tests/support/test_files.h"
#include "ui/frame/frame_test_fixture.h"
#include "ui/options/option_sheet.h"
#include "ui/platform/command_ids.h"

namespace {

class FrameOptionsTest : public FrameTest {
 protected:
  FrameOptionsTest() {
    CDisplaySettings::GetInstance()->Load(ContextPath(), 936, nullptr, 0, 0);
    m_app.variantMask = 4096;
  }
  ~FrameOptionsTest() override { CDisplaySettings::ReleaseInstance(); }

  CString ContextPath() const { return CString::FromUtf8(ScratchPath("context.xml")); }
  std::string ContextBytes() const { return orvi::test::ReadFileBytes(ScratchPath("context.xml")); }
  CString ReaderSetting(const char16_t* name) const {
    return LoadXmlFile(ContextPath())->SelectSingleNode(u"//reader/reader_setting").GetAttribute(name);
  }
  CString Layout(const char16_t* name) const {
    return LoadXmlFile(ContextPath())->SelectSingleNode(u"//config/layout").GetAttribute(name);
  }

  // Runs the options command; act works the sheet once it is shown and ends it.
  void RunOptions(CMainFrame& frame, std::function<void(COptionSheet&)> act) {
    bool acted = false;
    QTimer::singleShot(0, [&act, &acted] {
      for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* sheet = dynamic_cast<COptionSheet*>(window);
        if (sheet && sheet->isVisible()) {
          acted = true;
          act(*sheet);
          if (sheet->isVisible()) sheet->reject();  // a refused OK still ends the run
        }
      }
    });
    viewHints.clear();
    calls.clear();
    frame.Router().Dispatch(ID_OPTIONS);
    EXPECT_TRUE(acted);
  }
};

// Selects the face in the combo, adding it when the machine has no such family.
void ChooseFace(QComboBox* combo, const QString& face) {
  if (combo->findText(face, Qt::MatchExactly) < 0) combo->addItem(face);
  combo->setCurrentIndex(combo->findText(face, Qt::MatchExactly));
}

TEST_F(FrameOptionsTest, OkWritesOnlyWhatChangedAndRedraws) {
  auto frame = MakeFrame();
  EXPECT_TRUE(frame->Router().GetCommandUi(ID_OPTIONS).enabled);
  const CString font = CDisplaySettings::GetInstance()->GetFontName();
  const CString cjkb = CDisplaySettings::GetInstance()->GetCjkbFont();

  // Nothing changed: the file keeps every byte, and the views are still redrawn.
  const std::string before = ContextBytes();
  RunOptions(*frame, [&](COptionSheet& sheet) {
    ASSERT_TRUE(sheet.HasAssociationPage());
    EXPECT_EQ(sheet.m_associationPage.List()->topLevelItem(0)->checkState(0), Qt::Checked);  // bit 4096
    ChooseFace(sheet.m_colorPage.FontCombo(), ToQString(font));
    ChooseFace(sheet.m_colorPage.CjkbFontCombo(), ToQString(cjkb));
    sheet.accept();
  });
  EXPECT_EQ(ContextBytes(), before);
  EXPECT_EQ(viewHints, std::vector<UpdateHint>{UpdateHint::kDisplayOptions});

  RunOptions(*frame, [&](COptionSheet& sheet) {
    QTreeWidget* list = sheet.m_associationPage.List();
    list->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);  // bit 1
    sheet.m_associationPage.HideImagesBox()->setChecked(true);
    ChooseFace(sheet.m_colorPage.FontCombo(), QStringLiteral("Test Face"));
    ChooseFace(sheet.m_colorPage.CjkbFontCombo(), ToQString(cjkb));
    sheet.accept();
  });
  EXPECT_EQ(ReaderSetting(u"variant"), u"1");
  EXPECT_EQ(ReaderSetting(u"HideImage"), u"1");
  EXPECT_EQ(m_app.variantMask, 1);
  EXPECT_EQ(m_app.imageMode, 2);
  EXPECT_EQ(Layout(u"font"), u"Test Face");
  EXPECT_EQ(Layout(u"cjkb_font"), cjkb);
  EXPECT_EQ(CDisplaySettings::GetInstance()->GetFontName(), u"Test Face");  // reloaded
  EXPECT_EQ(viewHints, std::vector<UpdateHint>{UpdateHint::kDisplayOptions});
}

TEST_F(FrameOptionsTest, CancelStillReloadsWhatTheColourPageWrote) {
  auto frame = MakeFrame();
  ASSERT_EQ(CDisplaySettings::GetInstance()->GetColor(CDisplaySettings::kBackground), RGB(0xFF, 0xFF, 0xFF));
  RunOptions(*frame, [](COptionSheet& sheet) {
    CColorComboBox* bk = sheet.m_colorPage.ColorCombo(1018);
    bk->SelectColor(RGB(0, 0, 128));
    emit bk->activated(bk->currentIndex());
    sheet.reject();
  });
  EXPECT_EQ(CDisplaySettings::GetInstance()->GetColor(CDisplaySettings::kBackground), RGB(0, 0, 128));
  EXPECT_EQ(ReaderSetting(u"variant"), u"4096");
  EXPECT_EQ(viewHints, std::vector<UpdateHint>{UpdateHint::kDisplayOptions});
  EXPECT_EQ(calls, (CallLog{"ShowSearchResult(-1,,)"}));  // the result page shows the new colours too
}

TEST_F(FrameOptionsTest, AnUnreadableFileTakesNoFaceAndTheViewsAreStillRedrawn) {
  auto frame = MakeFrame();
  const CString font = CDisplaySettings::GetInstance()->GetFontName();
  RunOptions(*frame, [this](COptionSheet& sheet) {
    ASSERT_TRUE(orvi::test::WriteFileBytes(ScratchPath("context.xml"), "not xml <"));
    ChooseFace(sheet.m_colorPage.FontCombo(), QStringLiteral("Test Face"));
    sheet.accept();
  });
  EXPECT_EQ(ContextBytes(), "not xml <");
  EXPECT_EQ(CDisplaySettings::GetInstance()->GetFontName(), font);  // the last good read stays
  EXPECT_EQ(viewHints, std::vector<UpdateHint>{UpdateHint::kDisplayOptions});
}

}  // namespace
