// CResultDialog: a small table given as XML ("//table/row", each of "field" cells; the first
// row titles the columns) in a list whose columns sort on a header click. One sort direction
// is shared by every result dialog of the process and turns at each click, so the first click
// sorts ascending. User-interface thread.
#pragma once

#include <QDialog>

#include "platform/cstring.h"

class QTableWidget;

class CResultDialog : public QDialog {
 public:
  static constexpr int kList = 1066;

  explicit CResultDialog(QWidget* parent = nullptr);

  // Fills the list from m_tableXml: false, with the list empty, when the XML does not load.
  bool OnInitDialog();
  void OnColumnClick(int column);

  CString m_tableXml;
  QTableWidget* m_list;

 protected:
  void showEvent(QShowEvent* event) override;
};
