/*
 * Drives the options sheet and its pages against a scratch XML file and checks the lists they
 * show, the members they return and what they write back. Page tests build a page alone and call
 * OnInitDialog directly, while the message test shows a whole sheet, which fills its pages on that
 * first show. A user's choice is imitated by moving a combo's selection and then emitting its
 * activated signal. Results are read back through the XML loader, as raw bytes, or with xmllint
 * where it is installed.
 */
#include "ui/options/option_sheet.h"

#include <QCheckBox>
#include <QTabWidget>
#include <QTreeWidget>

#include "common/xml_access.h"
#include "platform/gui/gdi_types.h"
#include "ui/options/options_test_fixture.h"
#include "ui/platform/qt_text.h"

namespace {

using OptionSheetTest = OptionsTest;

// Contains a repeat, a vertical face and a lower-case name, so that each filtering and sorting
// rule has something to act on.
std::vector<CString> SomeFonts() { return {u"Noto Serif", u"@SimSun", u"arial", u"Noto Serif", u"Zed"}; }

// Guards the xmllint checks: without the tool the fixture's Xmllint returns an empty string, which
// would fail a comparison for the wrong reason.
bool HaveXmllint() { return std::system("xmllint --version >/dev/null 2>&1") == 0; }

TEST_F(OptionSheetTest, TheAssociationPageOnlyWhenTheFileAsksForIt) {
  struct Case {
    const char* setting;
    int pages;
  };
  // Only the exact text "1" adds the tab; a missing attribute, "0" and "yes" leave one page.
  const Case cases[] = {{"", 1}, {"variant_page='0'", 1}, {"variant_page='yes'", 1}, {"variant_page='1'", 2}};
  for (const Case& c : cases) {
    WriteContext(std::string("<config><reader><reader_setting ") + c.setting + "/></reader></config>");
    // A named local, not a temporary, because the colour page holds a reference to it for as long
    // as the sheet lives.
    const COptionContext context = Context();
    COptionSheet sheet(u"选项", context, nullptr, SomeFonts);
    EXPECT_EQ(sheet.PageCount(), c.pages) << c.setting;
    EXPECT_EQ(sheet.HasAssociationPage(), c.pages == 2) << c.setting;
  }
}

TEST_F(OptionSheetTest, AssociationRowsTickOnASharedBitAndOkGivesTheirOr) {
  WriteContext(
      "<config><combo><items id='1033'><item normal='3' text='a'/><item normal='6' text='b'/>"
      "<item normal='8' text='c'/></items></combo></config>");
  const COptionContext context = Context();
  COptionPageGuanlian page(context);
  // Mask 2 (binary 010) shares a bit with 3 (011) and 6 (110) but not with 8 (1000), so the first
  // two rows start ticked. OK then gives 7, as a ticked row contributes all its bits and not just
  // the shared one.
  page.m_associationMask = 2;
  page.m_hideImages = 1;
  page.OnInitDialog();
  QTreeWidget* list = page.List();
  ASSERT_EQ(list->topLevelItemCount(), 3);
  EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("a"));
  EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
  EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Checked);
  EXPECT_EQ(list->topLevelItem(2)->checkState(0), Qt::Unchecked);
  EXPECT_EQ(list->headerItem()->text(0), ToQString(context.texts.GetUiTextById(1000006)));
  ASSERT_TRUE(page.OnOK());
  EXPECT_EQ(page.m_associationMask, 3 | 6);  // a sum would carry into bit 8
  EXPECT_EQ(page.m_hideImages, 1);

  // OK rebuilds the mask from the ticked rows instead of merging into the previous 7, so clearing
  // each row must give 0.
  for (int i = 0; i < 3; ++i) list->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
  page.HideImagesBox()->setChecked(false);
  ASSERT_TRUE(page.OnOK());
  EXPECT_EQ(page.m_associationMask, 0);
  EXPECT_EQ(page.m_hideImages, 0);
}

// Stored table names are Chinese text in the user's file. A name the interface knows is shown in
// the current language, and an unknown one is shown as written.
TEST_F(OptionSheetTest, TheAssociationTabAndTheTableNamesOfTheUsersFileAreInTheInterfaceLanguage) {
  struct Case {
    int codePage;
    const char16_t* tab;
    const char16_t* table;  // the name "繁体异体" of the user's file
  };
  const Case cases[] = {
      {950, u"設定關聯", u"繁體異體"}, {932, u"関連付けの設定", u"繁体字の異体字"}, {936, u"设置关联", u"繁体异体"}};
  WriteContext(
      "<config><reader><reader_setting variant_page='1'/></reader><combo><items id='1033'>"
      "<item normal='1' text='繁体异体'/><item normal='2' text='自編'/></items></combo></config>");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codePage);
    const COptionContext context = Context(c.codePage);
    COptionSheet sheet(u"选项", context, nullptr, SomeFonts);
    const auto* tabs = sheet.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(0), ToQString(c.tab));
    // The sheet above is never shown, so its own association page stays unfilled; a separate page
    // is initialised to inspect the rows.
    COptionPageGuanlian page(context);
    page.OnInitDialog();
    ASSERT_EQ(page.List()->topLevelItemCount(), 2);
    EXPECT_EQ(page.List()->topLevelItem(0)->text(0), ToQString(c.table));
    EXPECT_EQ(page.List()->topLevelItem(1)->text(0), QStringLiteral("自編"));  // a name of its own stays
  }
}

TEST_F(OptionSheetTest, AssociationPageListsNothingWithoutAFile) {
  std::filesystem::remove(ContextFile());
  const COptionContext context = Context();
  COptionPageGuanlian page(context);
  // Every low bit is set to prove that nothing of the old mask survives: with no rows there is
  // nothing to combine, and OK gives 0.
  page.m_associationMask = 0xFFFF;
  page.OnInitDialog();
  EXPECT_EQ(page.List()->topLevelItemCount(), 0);
  ASSERT_TRUE(page.OnOK());
  EXPECT_EQ(page.m_associationMask, 0);
}

TEST_F(OptionSheetTest, FontCombosListTheFamiliesSortedWithoutVerticalFacesAndSelectByPrefix) {
  const COptionContext context = Context();
  COptionPageColor page(context, SomeFonts);
  page.m_fontName = u"noto";         // a prefix, in another case
  page.m_cjkbFontName = u"Missing";  // no face begins with it: the first
  page.OnInitDialog();
  QComboBox* fonts = page.FontCombo();
  ASSERT_EQ(fonts->count(), 3);
  // The order ignores case; compared by code unit, "arial" would come after "Zed".
  EXPECT_EQ(fonts->itemText(0), QStringLiteral("arial"));
  EXPECT_EQ(fonts->itemText(1), QStringLiteral("Noto Serif"));
  EXPECT_EQ(fonts->itemText(2), QStringLiteral("Zed"));
  EXPECT_EQ(fonts->currentText(), QStringLiteral("Noto Serif"));
  EXPECT_EQ(page.CjkbFontCombo()->currentText(), QStringLiteral("arial"));
  EXPECT_EQ(page.Preview()->m_fontName, u"Noto Serif");  // the sample shows combo 1030's face
}

TEST_F(OptionSheetTest, ColourPageStartsFromTheCurrentScheme) {
  const COptionContext context = Context();
  COptionPageColor page(context, SomeFonts);
  page.OnInitDialog();
  EXPECT_EQ(page.SchemeCombo()->count(), 3);
  EXPECT_EQ(page.SchemeCombo()->currentText(), QStringLiteral("默认"));
  EXPECT_EQ(page.ImageCombo()->GetSelectedValue(), 1);
  CColorComboBox* bk = page.ColorCombo(1018);
  EXPECT_EQ(bk->GetSelectedColor(), RGB(0xFF, 0xFF, 0xFF));
  // The sixteen standard colours, then the colours of every scheme of the language.
  EXPECT_GT(bk->count(), 16);
  // The first row carries the combo's caption text in the interface language, so row 0 is not a
  // plain colour name.
  EXPECT_EQ(bk->itemText(0), ToQString(context.texts.GetUiText(u"背景颜色")));
  EXPECT_EQ(page.ColorCombo(1019)->GetSelectedColor(), RGB(0xFF, 0xFF, 0xFF));  // select
  EXPECT_EQ(page.ColorCombo(1020)->GetSelectedColor(), RGB(0x0A, 0x24, 0x6A));  // select_bk
  EXPECT_EQ(page.Preview()->m_selectBkColor, RGB(0x0A, 0x24, 0x6A));
  EXPECT_EQ(page.Preview()->m_matchColor, RGB(0xFF, 0, 0));
}

TEST_F(OptionSheetTest, ChoosingASchemeRewritesDefaultAndAColourWritesOnlyItsAttribute) {
  const COptionContext context = Context();
  COptionPageColor page(context, SomeFonts);
  page.OnInitDialog();
  // Qt emits activated only for a user's action, not for setCurrentIndex. Without the explicit
  // emit the page would not hear of the change and nothing would be written.
  page.SchemeCombo()->setCurrentIndex(2);
  emit page.SchemeCombo()->activated(2);
  if (HaveXmllint()) {
    EXPECT_EQ(Xmllint("string(//combo/items[@id='1019' and @lang='936']/@default)"), "2");
    // The list of another language keeps its own default: the choice touches only the list whose
    // lang matches the interface's code page.
    EXPECT_EQ(Xmllint("string(//combo/items[@id='1019' and @lang='950']/@default)"), "0");
  }
  // Choosing a scheme must reload the colour and picture combos and the sample too, not only write
  // the file.
  EXPECT_EQ(page.ColorCombo(1018)->GetSelectedColor(), RGB(0x1E, 0x1E, 0x1E));
  EXPECT_EQ(page.ColorCombo(1017)->GetSelectedColor(), RGB(0xD0, 0xD0, 0xD0));
  EXPECT_EQ(page.ColorCombo(1024)->GetSelectedColor(), RGB(0x70, 0x40, 0x00));
  EXPECT_EQ(page.ImageCombo()->GetSelectedValue(), 2);
  EXPECT_EQ(page.Preview()->m_bkColor, RGB(0x1E, 0x1E, 0x1E));
  const std::string written = ContextBytes();
  EXPECT_EQ(written.substr(0, 2), "\xFF\xFE");  // UTF-16LE with its byte-order mark

  // Loaded after the scheme change but before the colour change, so the comparison below isolates
  // the single write of the colour.
  const CXmlDocumentPtr before = LoadXmlFile(ContextPath());
  CColorComboBox* bk = page.ColorCombo(1018);
  bk->SelectColor(RGB(0xFF, 0, 0));
  emit bk->activated(bk->currentIndex());
  if (HaveXmllint()) {
    // Colours are stored as six hex digits in the order red, green, blue: RGB(0xFF, 0, 0) becomes
    // "FF0000".
    EXPECT_EQ(Xmllint("string(//combo/items[@id='1019' and @lang='936']/item[@normal='2']/@bk)"), "FF0000");
  }
  // Every other byte of the document stays: only the one attribute of the current scheme changed.
  std::u16string expected = before->GetXml().str();
  // The leading space keeps the search from matching inside a longer name such as select_bk. If
  // the text were absent, find would return npos and replace would throw, failing the test.
  const std::u16string old = u" bk=\"1E1E1E\"";
  expected.replace(expected.find(old), old.size(), u" bk=\"FF0000\"");
  EXPECT_EQ(LoadXmlFile(ContextPath())->GetXml().str(), expected);
  EXPECT_EQ(page.Preview()->m_bkColor, RGB(0xFF, 0, 0));
}

TEST_F(OptionSheetTest, ChoosingAPictureModeWritesItsNumber) {
  const COptionContext context = Context();
  COptionPageColor page(context, SomeFonts);
  page.OnInitDialog();
  // Index 2 is the third row, whose number is 3: what reaches the file is the row's number, not
  // its index.
  page.ImageCombo()->setCurrentIndex(2);
  emit page.ImageCombo()->activated(2);
  const CXmlDocumentPtr doc = LoadXmlFile(ContextPath());
  // Schemes 0 and 1 must both read "3" afterwards, although only one is current; a colour choice,
  // by contrast, changes the current scheme alone.
  EXPECT_EQ(doc->SelectSingleNode(u"//items[@id='1019' and @lang='936']/item[@normal='0']").GetAttribute(u"image"),
            u"3");
  EXPECT_EQ(doc->SelectSingleNode(u"//items[@id='1019' and @lang='936']/item[@normal='1']").GetAttribute(u"image"),
            u"3");
}

TEST_F(OptionSheetTest, AFileWithoutTheListsGivesEmptyCombosABlackSampleAndNoWrite) {
  // The first file has no lists at all. The second has a scheme list whose default, 5, matches no
  // item, and that must also count as having no current scheme.
  const std::vector<std::string> files = {"<config><layout font='x'/></config>",
                                          "<config><combo><items id='1019' lang='936' default='5'>"
                                          "<item normal='0' text='a' bk='FFFFFF'/></items></combo></config>"};
  for (const std::string& file : files) {
    WriteContext(file);
    const COptionContext context = Context();
    COptionPageColor page(context, SomeFonts);
    page.OnInitDialog();
    EXPECT_EQ(page.SchemeCombo()->count(), 0) << file;
    EXPECT_EQ(page.ImageCombo()->count(), 0) << file;
    for (const int control : COptionPageColor::kColorControls) {
      EXPECT_EQ(page.ColorCombo(control)->count(), 0) << file << control;
    }
    const CPreviewStatic* sample = page.Preview();
    // The OR of the seven colours is 0 only when each of them is 0, so one check covers them all.
    EXPECT_EQ(sample->m_bkColor | sample->m_textColor | sample->m_frameColor | sample->m_selectColor |
                  sample->m_selectBkColor | sample->m_matchColor | sample->m_matchBkColor,
              0u)
        << file;
    // Signals and calls can still arrive while the combos are empty; each handler must then leave
    // the file alone.
    emit page.SchemeCombo()->activated(0);
    emit page.ImageCombo()->activated(0);
    for (const int control : COptionPageColor::kColorControls) page.OnSelectColor(control);
    // Compares raw bytes, so even a save with unchanged content would show: the page writes
    // UTF-16LE, while this file was written as UTF-8.
    EXPECT_EQ(ContextBytes(), file);
  }
}

TEST_F(OptionSheetTest, AnEmptyFontSelectionShowsItsMessageAndKeepsTheSheetOpen) {
  const COptionContext context = Context();
  {
    // With no families both face combos are empty. The display face is checked first, so its
    // message is the only one recorded.
    COptionSheet sheet(u"选项", context, nullptr, [] { return std::vector<CString>(); });
    sheet.show();
    sheet.accept();
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_NE(sheet.result(), QDialog::Accepted);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], context.texts.GetUiText(u"请选择字体"));
  }
  COptionSheet sheet(u"选项", context, nullptr, SomeFonts);
  sheet.show();
  // Index -1 clears just the second combo. The display face still passes, which lets the check
  // reach the other message.
  sheet.m_colorPage.CjkbFontCombo()->setCurrentIndex(-1);
  sheet.accept();
  EXPECT_TRUE(sheet.isVisible());
  // The recorder is shared by both sheets, so the count goes from one to two.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], context.texts.GetUiText(u"请选择CJK-B字体"));
  // Row 2 of the sorted names is "Zed". The same sheet accepts once the selection is valid, so a
  // refusal leaves it usable.
  sheet.m_colorPage.CjkbFontCombo()->setCurrentIndex(2);
  sheet.accept();
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  EXPECT_EQ(sheet.m_colorPage.m_cjkbFontName, u"Zed");
}

TEST_F(OptionSheetTest, SamplePitchAndFontHeight) {
  // Integer division: 200 / 6 gives 33, below the width 40. With two characters 200 / 2 gives 100,
  // and the width wins.
  EXPECT_EQ(CharacterPitch({0, 0, 40, 200}, 6), 33);
  EXPECT_EQ(CharacterPitch({0, 0, 40, 200}, 2), 40);  // the width limits
  // A client of 136 x 214: frame 126 x 204, columns 42 wide, text areas 38 x 200.
  const CPreviewLayout layout = LayoutPreview({0, 0, 136, 214}, {4, 6, 2});
  EXPECT_EQ(layout.dividers[0], 5 + 42);
  EXPECT_EQ(layout.dividers[1], 5 + 84);
  // The second column starts at 47, and the text inset of 2 moves its area to 49.
  EXPECT_EQ(layout.textAreas[1].left, 49);
  EXPECT_EQ(layout.textAreas[1].right - layout.textAreas[1].left, 38);
  EXPECT_EQ(layout.pitches[0], 38);  // 200 / 4 = 50, the width 38 is smaller
  EXPECT_EQ(layout.pitches[1], 33);
  EXPECT_EQ(layout.fontHeight, 33);  // the first column's area by the longest text
  // Wide columns (138 x 200): the longest text of 2 counts as 3.
  EXPECT_EQ(LayoutPreview({0, 0, 436, 214}, {1, 2, 1}).fontHeight, 200 / 3);
  // One pitch below the top 7 gives y = 40. The centre is (49 + 87) / 2 = 68, so x = 68 - 16 + 2 =
  // 54.
  const POINT second = CharacterPosition({49, 7, 87, 207}, 33, 1);
  EXPECT_EQ(second.y, 40);
  EXPECT_EQ(second.x, 68 - 33 / 2 + 2);
}

}  // namespace
