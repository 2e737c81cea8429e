/*
 * Runs the page prompt on the base dialog's exchange: showing it fills both edits, and OK reads
 * them back and closes it once the page is in range.
 */
#include "ui/dialogs/page_dialog.h"

#include <QLineEdit>

#include "common/number_text.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"

CPageDialog::CPageDialog(int codePage, QWidget* parent)
    : CSmallDialog(u"CPageDialog", codePage, parent),
      m_page(AddLineEdit(kPageEdit)),
      m_pageCount(AddLineEdit(kPageCountEdit)) {
  m_pageCount->setReadOnly(true);
  AddButtons();
}

void CPageDialog::ExchangeData(bool save) {
  ExchangeText(m_page, &m_pageText, save);
  ExchangeText(m_pageCount, &m_pageCountText, save);
}

void CPageDialog::OnOK() {
  ExchangeData(true);
  if (IsIntInRange(m_pageText, 1, TextToInt(m_pageCountText))) {
    // The inherited accept() calls OnOK again, so QDialog::accept is named outright to avoid
    // endless recursion.
    QDialog::accept();
  } else {
    AfxMessageBox(Text(u"out_of_range"), MB_OK);
  }
}
