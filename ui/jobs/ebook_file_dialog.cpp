/*
 * Lets the user pick e-book files from one folder. The folder field drives everything: typing in
 * it or browsing changes its text, and each change lists the folder again. Nothing reaches the
 * public results until OK is accepted with a selection, so callers read them after the dialog has
 * closed with Accepted.
 */
#include "ui/jobs/ebook_file_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ui/jobs/import_ebooks.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"
#include "ui/platform/ui_text.h"

namespace {

constexpr int kBrowseTitle = 1000007;
constexpr int kNothingSelected = 1100017;

// Gives "/books/" for both "/books" and "/books/", so a file name can be appended directly.
CString WithSeparator(const CString& folder) { return folder.EndsWith(u"/") ? folder : folder + u"/"; }

}  // namespace

CEbookFileDialog::CEbookFileDialog(const CUiTexts& texts, QWidget* parent)
    : QDialog(parent),
      m_texts(texts),
      m_folder(new QLineEdit(this)),
      m_files(new QListWidget(this)),
      m_overwriteBox(new QCheckBox(ToQString(texts.GetUiText(u"ebook_overwrite")), this)) {
  setWindowTitle(QStringLiteral("选择电子书"));
  m_files->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* browse = new QPushButton(QStringLiteral("..."), this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(ToQString(texts.GetUiText(u"ebook_folder")), this), 0, 0);
  layout->addWidget(m_folder, 0, 1);
  layout->addWidget(browse, 0, 2);
  layout->addWidget(m_files, 1, 0, 1, 3);
  layout->addWidget(m_overwriteBox, 2, 0, 1, 3);
  layout->addWidget(buttons, 3, 0, 1, 3);
  connect(m_folder, &QLineEdit::textChanged, this, [this] { OnFolderChanged(); });
  connect(browse, &QPushButton::clicked, this, [this] { OnBrowse(); });
  // accept is virtual, so OK reaches the override below with its check of the selection.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// Runs on each change of the text, so a half-typed path is listed too. Clearing the list also
// drops the selection made in the former folder.
void CEbookFileDialog::OnFolderChanged() {
  m_files->clear();
  for (const CString& name : ListEbookNames(FromQString(m_folder->text()))) m_files->addItem(ToQString(name));
}

void CEbookFileDialog::OnBrowse() {
  // Qt's own dialog, whose dates the application shows in the interface language.
  const QString folder =
      QFileDialog::getExistingDirectory(this, ToQString(m_texts.GetUiTextById(kBrowseTitle)), m_folder->text(),
                                        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  // An empty result means the choice was cancelled, and the folder stays. Otherwise setting the
  // text fires textChanged, which refills the list.
  if (!folder.isEmpty()) m_folder->setText(folder);
}

void CEbookFileDialog::accept() {
  if (m_files->selectedItems().isEmpty()) {
    AfxMessageBox(m_texts.GetUiTextById(kNothingSelected), MB_OK | MB_ICONINFORMATION);
    // Returns without calling the base class, which keeps the dialog open for another try.
    return;
  }
  m_paths.clear();
  const CString folder = WithSeparator(FromQString(m_folder->text()));
  // Walks the rows instead of selectedItems, so the paths come in list order whatever the order of
  // the clicks.
  for (int row = 0; row < m_files->count(); ++row) {
    if (m_files->item(row)->isSelected()) m_paths.push_back(folder + FromQString(m_files->item(row)->text()));
  }
  m_overwrite = m_overwriteBox->isChecked();
  QDialog::accept();
}
