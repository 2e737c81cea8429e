// CEbookFileDialog: the choice of e-book files for the import, "选择电子书": a folder, its
// ".okb" files (case ignored, sorted) to select from, and whether a book already in the store
// is replaced. User-interface thread.
#pragma once

#include <QDialog>
#include <vector>

#include "platform/cstring.h"

class CUiTexts;
class QCheckBox;
class QLineEdit;
class QListWidget;

class CEbookFileDialog : public QDialog {
 public:
  CEbookFileDialog(const CUiTexts& texts, QWidget* parent = nullptr);

  // Filled by OK: the folder joined to each selected name, in list order.
  std::vector<CString> m_paths;
  bool m_overwrite = false;

  QLineEdit* FolderEdit() const { return m_folder; }
  QListWidget* FileList() const { return m_files; }
  QCheckBox* OverwriteBox() const { return m_overwriteBox; }

  void accept() override;

 private:
  void OnFolderChanged();
  void OnBrowse();

  const CUiTexts& m_texts;
  QLineEdit* m_folder;
  QListWidget* m_files;
  QCheckBox* m_overwriteBox;
};
