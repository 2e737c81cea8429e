// CLogDialog: the entries of a store update log. m_logXml is the log's XML text, whose "item"
// elements carry the attributes event, time, title and subject; each becomes a row. A text
// that does not load shows the column headings and no rows. User-interface thread.
#pragma once

#include "ui/dialogs/small_dialog.h"

class QTableWidget;

class CLogDialog : public CSmallDialog {
 public:
  static constexpr int kList = 1004;

  explicit CLogDialog(int codePage, QWidget* parent = nullptr);

  // Adds the four columns when the list has none yet, then fills the list from m_logXml.
  void OnInitDialog() override;
  // Replaces the rows with the items of m_logXml.
  void LoadItems();

  CString m_logXml;
  QTableWidget* m_list;

 protected:
  void ExchangeData(bool) override {}
};
