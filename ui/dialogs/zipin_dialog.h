// CZipinDialog: the choices of the word frequency command, "字频统计": whether only the books of
// the class chosen in the library tree are counted (1 at first), and the text file the counts go
// to. OK with an empty path shows "请选择文件保存字频信息" and the dialog stays open. The
// browse button picks the file through a save dialog that asks before overwriting.
// User-interface thread.
#pragma once

#include <functional>

#include "ui/dialogs/small_dialog.h"

class QCheckBox;

// Asks for the file to save to, starting at proposed; empty when cancelled.
using SaveFileChooser = std::function<CString(const CString& proposed)>;

class CZipinDialog : public CSmallDialog {
 public:
  static constexpr int kLimitToClassBox = 1035;
  static constexpr int kOutputPathEdit = 1042;
  static constexpr int kBrowseButton = 1005;

  explicit CZipinDialog(int codePage, QWidget* parent = nullptr);

  void OnOK() override;
  void OnBnClickedBrowse();
  // Tests put in one that answers without a modal dialog.
  void SetSaveFileChooser(SaveFileChooser chooser) { m_chooseFile = std::move(chooser); }

  int m_limitToClass = 1;
  CString m_outputPath;

 protected:
  void ExchangeData(bool save) override;

 private:
  CString RunSaveFileDialog(const CString& proposed);

  QCheckBox* m_limitBox;
  QLineEdit* m_pathEdit;
  SaveFileChooser m_chooseFile;
};
