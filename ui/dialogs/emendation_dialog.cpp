/*
 * Edits a source text and its correction in two line edits, which ExchangeData passes through
 * ExchangeText.
 */
#include "ui/dialogs/emendation_dialog.h"

#include <QLineEdit>

CEmendationDialog::CEmendationDialog(int codePage, QWidget* parent)
    : CSmallDialog(u"CEmendationDialog", codePage, parent),
      m_sourceEdit(AddLineEdit(kSourceEdit)),
      m_correctionEdit(AddLineEdit(kCorrectionEdit)) {
  AddButtons();
}

void CEmendationDialog::OnInitDialog() {
  CSmallDialog::OnInitDialog();
  // Comes after the base call, so that call cannot move the focus away again.
  m_correctionEdit->setFocus();
}

void CEmendationDialog::ExchangeData(bool save) {
  ExchangeText(m_sourceEdit, &m_source, save);
  ExchangeText(m_correctionEdit, &m_correction, save);
}
