/*
 * Lets the user choose two fonts, a colour scheme and that scheme's colours and image mode, beside
 * a live preview. OnInitDialog fills the combos from the font source and the context file. Picks
 * of a scheme, colour or image mode are written to the file at once, while the fonts stay in
 * members for the caller to read after OnOK. The handlers hang on activated, which Qt sends only
 * for the user's own choices, so filling the combos writes nothing.
 */
#include "ui/options/option_page_color.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <algorithm>

#include "common/color_text.h"
#include "common/number_text.h"
#include "common/xml_access.h"
#include "ui/options/scheme_list.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"

namespace {

constexpr int kFontControl = 1030;
constexpr int kCjkbFontControl = 1031;
constexpr int kSchemeControl = 1016;
constexpr int kImageControl = 1022;
constexpr int kPreviewControl = 1032;
constexpr int kPreviewMinimumHeight = 160;
constexpr int kComboMinimumWidth = 180;

// Per colour combo (kColorControls order): the scheme attribute and the label's text key.
struct CColorSlot {
  const char16_t* attribute;
  const char16_t* label;
};
// Entry i belongs to kColorControls[i] and m_colorCombos[i], so an entry can only be added or
// moved in all of them together, and in ColorSlot as well.
constexpr std::array<CColorSlot, 7> kColorSlots = {{{u"forground", u"文字颜色"},
                                                    {u"bk", u"背景颜色"},
                                                    {u"frame", u"框线颜色"},
                                                    {u"select", u"选中文字颜色"},
                                                    {u"select_bk", u"选中背景颜色"},
                                                    {u"match", u"匹配文字颜色"},
                                                    {u"match_bk", u"匹配背景颜色"}}};

// Positions in kColorSlots: kSelectBk is 4, the entry of select_bk. UpdatePreview uses them to
// pick its combos.
enum ColorSlot { kText, kBackground, kFrame, kSelect, kSelectBk, kMatch, kMatchBk };

// An unknown control gives the size of the array, so callers must compare the result with it
// before they index.
size_t SlotOf(int control) {
  const auto& controls = COptionPageColor::kColorControls;
  return static_cast<size_t>(std::find(controls.begin(), controls.end(), control) - controls.begin());
}

// The combo's first item that begins with name, ignoring case; the first item when none does.
void SelectByPrefix(QComboBox* combo, const CString& name) {
  const int found = combo->findText(ToQString(name), Qt::MatchStartsWith);
  // -1 is left for an empty combo, which OnOK later refuses.
  combo->setCurrentIndex(found >= 0 ? found : (combo->count() > 0 ? 0 : -1));
}

// The parent owns the new combo, whose object name is the control number as text, such as "1030".
template <typename Combo>
Combo* NamedCombo(int control, QWidget* parent) {
  auto* combo = new Combo(parent);
  combo->setObjectName(QString::number(control));
  combo->setMinimumWidth(kComboMinimumWidth);
  return combo;
}

}  // namespace

std::vector<CString> InstalledFontFamilies() {
  std::vector<CString> names;
  for (const QString& family : QFontDatabase::families()) names.push_back(FromQString(family));
  return names;
}

std::vector<CString> FontComboNames(const std::vector<CString>& families) {
  std::vector<CString> names;
  for (const CString& name : families) {
    // The test for an empty name must come first, because name[0] needs a character to look at.
    if (name.IsEmpty() || name[0] == u'@') continue;  // the vertical forms
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  // A sorted list orders as the user reads it: case does not matter, ties by the exact text.
  std::sort(names.begin(), names.end(), [](const CString& a, const CString& b) {
    const int folded = ToQString(a).compare(ToQString(b), Qt::CaseInsensitive);
    // Names that differ only in case both stay in the list and compare equal when folded; the
    // exact text then settles their order, which std::sort would otherwise leave open.
    return folded != 0 ? folded < 0 : a.str() < b.str();
  });
  return names;
}

// The context is kept as a reference and must outlive the page. The font source is only stored
// here; OnInitDialog calls it.
COptionPageColor::COptionPageColor(const COptionContext& context, FontFamilySource fonts, QWidget* parent)
    : QWidget(parent),
      m_context(context),
      m_fontSource(std::move(fonts)),
      m_fontCombo(NamedCombo<QComboBox>(kFontControl, this)),
      m_cjkbFontCombo(NamedCombo<QComboBox>(kCjkbFontControl, this)),
      m_schemeCombo(NamedCombo<COrviComboBox>(kSchemeControl, this)),
      m_imageCombo(NamedCombo<COrviComboBox>(kImageControl, this)),
      m_preview(new CPreviewStatic(this)) {
  const CDialogTexts& texts = context.sheetTexts;
  auto label = [&texts](int control) { return ToQString(texts.Get(IntToText(control).str())); };
  auto* rows = new QFormLayout();
  rows->addRow(label(kFontControl), m_fontCombo);
  rows->addRow(label(kCjkbFontControl), m_cjkbFontCombo);
  rows->addRow(label(kSchemeControl), m_schemeCombo);
  for (size_t i = 0; i < kColorControls.size(); ++i) {
    m_colorCombos[i] = NamedCombo<CColorComboBox>(kColorControls[i], this);
    rows->addRow(ToQString(context.texts.GetUiText(kColorSlots[i].label)), m_colorCombos[i]);
    const int control = kColorControls[i];
    // control is captured by value, because the handler runs long after this loop has ended.
    connect(m_colorCombos[i], &QComboBox::activated, this, [this, control] { OnSelectColor(control); });
  }
  rows->addRow(label(kImageControl), m_imageCombo);
  m_preview->setObjectName(QString::number(kPreviewControl));
  m_preview->setMinimumSize(kPreviewMinimumHeight, kPreviewMinimumHeight);
  m_preview->SetTexts({context.texts.GetUiText(u"正常文字"), context.texts.GetUiText(u"选择文字"),
                       context.texts.GetUiText(u"匹配文字")});
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(rows);
  layout->addWidget(m_preview, 1);
  connect(m_schemeCombo, &QComboBox::activated, this, [this] { OnSelectScheme(); });
  connect(m_imageCombo, &QComboBox::activated, this, [this] { OnSelectImage(); });
  connect(m_fontCombo, &QComboBox::activated, this, [this] { UpdatePreview(); });
}

// Null for a number that is not one of kColorControls.
CColorComboBox* COptionPageColor::ColorCombo(int control) const {
  const size_t slot = SlotOf(control);
  return slot < m_colorCombos.size() ? m_colorCombos[slot] : nullptr;
}

void COptionPageColor::OnInitDialog() {
  m_fontCombo->clear();
  m_cjkbFontCombo->clear();
  for (const CString& name : FontComboNames(m_fontSource())) {
    m_fontCombo->addItem(ToQString(name));
    m_cjkbFontCombo->addItem(ToQString(name));
  }
  // Both selections must be made before UpdatePreview runs, because it overwrites the two font
  // names with what the combos show.
  SelectByPrefix(m_fontCombo, m_fontName);
  SelectByPrefix(m_cjkbFontCombo, m_cjkbFontName);

  const CString& path = m_context.contextPath;
  const int codePage = m_context.CodePage();
  if (const CXmlDocumentPtr doc = LoadXmlFile(path)) {
    const CXmlNode list = SchemeList(*doc, codePage);
    // SelectColor finds only colours that are in the list, and a combo makes its items in the
    // first AddColors alone. The colours gathered from the scheme list therefore go in now, so
    // that a later change of scheme can select them.
    const std::vector<COLORREF> colors = GatherSchemeColors(list);
    if (const CXmlNode scheme = CurrentScheme(list)) {
      // With -1 the combo selects the default that the list itself names.
      m_schemeCombo->LoadItems(path, kSchemeListId, -1, codePage);
      m_imageCombo->LoadItems(path, kImageModeListId, GetXmlAttrInt(scheme, u"image"), codePage);
      for (size_t i = 0; i < m_colorCombos.size(); ++i) {
        // A colour that is not among the items selects item 0, which is black.
        m_colorCombos[i]->AddColors(colors, m_context.texts.GetUiText(kColorSlots[i].label),
                                    TextToColor(scheme.GetAttribute(kColorSlots[i].attribute)));
      }
    }
  }
  UpdatePreview();
}

bool COptionPageColor::OnOK() {
  if (m_fontCombo->currentIndex() < 0) {
    AfxMessageBox(m_context.texts.GetUiText(u"请选择字体"), MB_OK | MB_ICONWARNING);
    return false;
  }
  if (m_cjkbFontCombo->currentIndex() < 0) {
    AfxMessageBox(m_context.texts.GetUiText(u"请选择CJK-B字体"), MB_OK | MB_ICONWARNING);
    return false;
  }
  // Read again although UpdatePreview sets them too: a pick in the CJK-B combo does not trigger
  // UpdatePreview, so its name may be out of date until here.
  m_fontName = FromQString(m_fontCombo->currentText());
  m_cjkbFontName = FromQString(m_cjkbFontCombo->currentText());
  return true;
}

void COptionPageColor::OnSelectScheme() {
  const CString& path = m_context.contextPath;
  const int codePage = m_context.CodePage();
  if (const CXmlDocumentPtr doc = LoadXmlFile(path)) {
    // The scheme is found by position: row i of the combo stands for the i-th item of this list.
    // The file is loaded afresh and may have changed since the combo was filled, hence the range
    // test below.
    const std::vector<CXmlNode> schemes = SchemeList(*doc, codePage).SelectNodes(u"item");
    const int index = m_schemeCombo->currentIndex();
    if (index >= 0 && index < static_cast<int>(schemes.size())) {
      const CXmlNode& scheme = schemes[static_cast<size_t>(index)];
      // The picked scheme becomes the current one in the file, so that later picks of a colour or
      // image mode go to it. The attributes read below still come from the document loaded above.
      WriteCurrentSchemeNumber(path, codePage, scheme.GetAttribute(u"normal"));
      m_imageCombo->LoadItems(path, kImageModeListId, GetXmlAttrInt(scheme, u"image"), codePage);
      for (size_t i = 0; i < m_colorCombos.size(); ++i) {
        // Selecting from code does not send activated, so OnSelectColor does not write these
        // colours back to the file. A colour the combo does not list leaves its selection as it
        // was.
        m_colorCombos[i]->SelectColor(TextToColor(scheme.GetAttribute(kColorSlots[i].attribute)));
      }
    }
  }
  UpdatePreview();
}

void COptionPageColor::OnSelectImage() {
  if (m_imageCombo->currentIndex() >= 0) {
    WriteCurrentSchemeAttribute(m_context.contextPath, m_context.CodePage(), u"image",
                                IntToText(m_imageCombo->GetSelectedValue()));
  }
  UpdatePreview();
}

void COptionPageColor::OnSelectColor(int control) {
  const size_t slot = SlotOf(control);
  if (slot >= m_colorCombos.size()) return;
  const CColorComboBox* combo = m_colorCombos[slot];
  // Without a selection GetSelectedColor gives 0, which would be written to the scheme as black.
  if (combo->currentIndex() >= 0) {
    WriteCurrentSchemeAttribute(m_context.contextPath, m_context.CodePage(), kColorSlots[slot].attribute,
                                ColorToText(combo->GetSelectedColor()));
  }
  UpdatePreview();
}

void COptionPageColor::UpdatePreview() {
  // The preview takes its colours from the combos and not from the file, so it shows what is
  // selected even when the file could not be loaded.
  m_preview->m_bkColor = m_colorCombos[kBackground]->GetSelectedColor();
  m_preview->m_textColor = m_colorCombos[kText]->GetSelectedColor();
  m_preview->m_frameColor = m_colorCombos[kFrame]->GetSelectedColor();
  m_preview->m_selectBkColor = m_colorCombos[kSelectBk]->GetSelectedColor();
  m_preview->m_selectColor = m_colorCombos[kSelect]->GetSelectedColor();
  m_preview->m_matchBkColor = m_colorCombos[kMatchBk]->GetSelectedColor();
  m_preview->m_matchColor = m_colorCombos[kMatch]->GetSelectedColor();
  // The members follow the combos at each update, not only in OnOK. A name that matched by its
  // beginning is replaced here by the full family name.
  m_fontName = FromQString(m_fontCombo->currentText());
  m_cjkbFontName = FromQString(m_cjkbFontCombo->currentText());
  m_preview->m_fontName = m_fontName;
  m_preview->update();
}
