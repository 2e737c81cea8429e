// CEmendationDialog: asks for an emendation, a source text and its correction. The caller puts
// the source character into m_source; after OK it reads m_correction (and keeps its own source
// character: a change of the source field is not used). The focus starts in the correction.
#pragma once

#include "ui/dialogs/small_dialog.h"

class CEmendationDialog : public CSmallDialog {
 public:
  static constexpr int kSourceEdit = 1029;
  static constexpr int kCorrectionEdit = 1030;

  explicit CEmendationDialog(int codePage, QWidget* parent = nullptr);

  void OnInitDialog() override;

  CString m_source;
  CString m_correction;

 protected:
  void ExchangeData(bool save) override;

 private:
  QLineEdit* m_sourceEdit;
  QLineEdit* m_correctionEdit;
};
