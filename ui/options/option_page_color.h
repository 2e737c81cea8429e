// COptionPageColor: the options page of the display face, the face for characters outside the
// BMP and the colour scheme, with a live sample. Every change of scheme, colour or picture
// mode is written into the user's "context.xml" at once; the two faces are read back after OK.
// User-interface thread only.
#pragma once

#include <QComboBox>
#include <QWidget>
#include <array>
#include <functional>
#include <vector>

#include "ui/options/color_combo_box.h"
#include "ui/options/option_context.h"
#include "ui/options/orvi_combo_box.h"
#include "ui/options/preview_static.h"

// The face names the system offers, in any order, repeats allowed.
using FontFamilySource = std::function<std::vector<CString>()>;
// The families of the font database.
std::vector<CString> InstalledFontFamilies();
// The names the font combos offer: without "@" (vertical) faces and repeats, sorted.
std::vector<CString> FontComboNames(const std::vector<CString>& families);

class COptionPageColor : public QWidget {
 public:
  // The colour combos by control id, in the order of their scheme attributes below.
  static constexpr std::array<int, 7> kColorControls = {1017, 1018, 1021, 1019, 1020, 1023, 1024};

  COptionPageColor(const COptionContext& context, FontFamilySource fonts = InstalledFontFamilies,
                   QWidget* parent = nullptr);

  // Fills the face combos and selects the members' faces, fills the scheme, picture-mode and
  // colour combos from the file's current scheme, and draws the sample.
  void OnInitDialog();
  // False, with the message shown, when a face combo has no selection; else reads both faces.
  bool OnOK();

  // The user's choices, also reachable from tests through the combos' activated signal.
  void OnSelectScheme();
  void OnSelectImage();
  void OnSelectColor(int control);
  void UpdatePreview();

  QComboBox* FontCombo() const { return m_fontCombo; }
  QComboBox* CjkbFontCombo() const { return m_cjkbFontCombo; }
  COrviComboBox* SchemeCombo() const { return m_schemeCombo; }
  COrviComboBox* ImageCombo() const { return m_imageCombo; }
  CColorComboBox* ColorCombo(int control) const;
  CPreviewStatic* Preview() const { return m_preview; }

  CString m_fontName;
  CString m_cjkbFontName;

 private:
  const COptionContext& m_context;
  FontFamilySource m_fontSource;
  QComboBox* m_fontCombo;
  QComboBox* m_cjkbFontCombo;
  COrviComboBox* m_schemeCombo;
  COrviComboBox* m_imageCombo;
  std::array<CColorComboBox*, 7> m_colorCombos;
  CPreviewStatic* m_preview;
};
