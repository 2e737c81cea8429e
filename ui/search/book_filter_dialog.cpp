/*
 * Sets up the filter's two line edits and buttons, and moves both texts between controls and
 * members in the direction "save" gives.
 */
#include "ui/search/book_filter_dialog.h"

CBookFilterDialog::CBookFilterDialog(int codePage, QWidget* parent)
    : CSmallDialog(u"CBookFilterDialog", codePage, parent),
      m_titleEdit(AddLineEdit(kTitleEdit)),
      m_creatorEdit(AddLineEdit(kCreatorEdit)) {
  AddButtons();
}

void CBookFilterDialog::ExchangeData(bool save) {
  ExchangeText(m_titleEdit, &m_title, save);
  ExchangeText(m_creatorEdit, &m_creator, save);
}
