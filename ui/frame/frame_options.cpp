// The options command: the sheet, the settings it changes and the redraw with them.
#include "common/number_text.h"
#include "page/display_settings.h"
#include "page/xml_attribute_file.h"
#include "ui/frame/main_frame.h"
#include "ui/options/option_sheet.h"
#include "ui/views/holder_page.h"

namespace {

constexpr int kOptionsCaption = 1000004;
constexpr int kHiddenImages = 2;
constexpr char16_t kReaderSetting[] = u"//reader/reader_setting";
constexpr char16_t kLayout[] = u"//config/layout";

}  // namespace

void CMainFrame::OnOptions() {
  const COptionContext context = MakeOptionContext(m_app.GetContextPath(), m_app.GetUiTexts());
  COptionSheet sheet(UiText(kOptionsCaption), context, this);
  CDisplaySettings* settings = CDisplaySettings::GetInstance();
  sheet.m_associationPage.m_associationMask = m_app.GetVariantMask();
  sheet.m_associationPage.m_hideImages = m_app.GetImageMode() == kHiddenImages ? 1 : 0;
  sheet.m_colorPage.m_fontName = settings->GetFontName();
  sheet.m_colorPage.m_cjkbFontName = settings->GetCjkbFont();
  if (sheet.exec() == QDialog::Accepted) {
    SaveOptions(sheet.m_associationPage.m_associationMask, sheet.m_associationPage.m_hideImages != 0,
                sheet.m_colorPage.m_fontName, sheet.m_colorPage.m_cjkbFontName);
  }
  // Cancel too: the colour page has written its changes already, and screen and file agree
  // again only after a reload.
  ReloadDisplaySettings();
}

void CMainFrame::SaveOptions(int variantMask, bool hideImages, const CString& fontName, const CString& cjkbFontName) {
  const CString& path = m_app.GetContextPath();
  if (hideImages != (m_app.GetImageMode() == kHiddenImages)) {
    WriteXmlFileAttribute(path, kReaderSetting, u"HideImage", hideImages ? u"1" : u"0");
    m_app.SetImageMode(hideImages ? kHiddenImages : 0);
  }
  if (variantMask != m_app.GetVariantMask()) {
    WriteXmlFileAttribute(path, kReaderSetting, u"variant", IntToText(variantMask));
    m_app.SetVariantMask(variantMask);
  }
  // A file that cannot be read takes no face: each write then leaves it as it was.
  CDisplaySettings* settings = CDisplaySettings::GetInstance();
  if (fontName != settings->GetFontName()) WriteXmlFileAttribute(path, kLayout, u"font", fontName);
  if (cjkbFontName != settings->GetCjkbFont()) WriteXmlFileAttribute(path, kLayout, u"cjkb_font", cjkbFontName);
}

void CMainFrame::ReloadDisplaySettings() {
  CDisplaySettings::GetInstance()->Load(m_app.GetContextPath(), m_app.GetCodePage(), nullptr, 0, 0);
  if (m_doc->HasPage()) {
    if (CPageHolder* holder = PageHolderOf(*m_doc)) holder->RefreshImages();
  }
  RefreshResults();
  UpdateAllViews(UpdateHint::kDisplayOptions);
}
