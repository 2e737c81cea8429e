// CBookFilterDialog: limits a full-text search to books by title and creator. m_abstract has no
// control and stays empty, so taking the filter clears the abstract. User-interface thread.
#pragma once

#include "ui/dialogs/small_dialog.h"

class CBookFilterDialog : public CSmallDialog {
 public:
  static constexpr int kTitleEdit = 1000;
  static constexpr int kCreatorEdit = 1001;

  explicit CBookFilterDialog(int codePage, QWidget* parent = nullptr);

  CString m_title;
  CString m_creator;
  CString m_abstract;

 protected:
  void ExchangeData(bool save) override;

 private:
  QLineEdit* m_titleEdit;
  QLineEdit* m_creatorEdit;
};
