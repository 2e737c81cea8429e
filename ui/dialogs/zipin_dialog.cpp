/*
 * Builds the word frequency dialog and moves its two choices between controls and fields through
 * ExchangeData. OK and browse both save the controls first, then work on the fields. Browse asks
 * m_chooseFile, which runs the Qt save dialog unless another chooser was set.
 */
#include "ui/dialogs/zipin_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"

namespace {

constexpr char16_t kProposedName[] = u"result.txt";

}  // namespace

CZipinDialog::CZipinDialog(int codePage, QWidget* parent)
    : CSmallDialog(u"CZipinDialog", codePage, parent),
      m_limitBox(new QCheckBox(ToQString(Text(u"1035")), this)),
      m_pathEdit(new QLineEdit(this)),
      m_chooseFile([this](const CString& proposed) { return RunSaveFileDialog(proposed); }) {
  // The object names are the control ids in decimal, by which the controls can be found from
  // outside.
  m_limitBox->setObjectName(QString::number(kLimitToClassBox));
  m_pathEdit->setObjectName(QString::number(kOutputPathEdit));
  auto* browse = new QPushButton(ToQString(Text(u"1005")), this);
  browse->setObjectName(QString::number(kBrowseButton));
  connect(browse, &QPushButton::clicked, this, [this] { OnBnClickedBrowse(); });
  auto* group = new QGroupBox(ToQString(Text(u"group")), this);
  auto* row = new QHBoxLayout(group);
  row->addWidget(m_pathEdit);
  row->addWidget(browse);
  m_layout->addWidget(m_limitBox);
  m_layout->addWidget(group);
  AddButtons();
}

void CZipinDialog::ExchangeData(bool save) {
  if (save) {
    m_limitToClass = m_limitBox->isChecked() ? 1 : 0;
  } else {
    m_limitBox->setChecked(m_limitToClass != 0);
  }
  ExchangeText(m_pathEdit, &m_outputPath, save);
}

void CZipinDialog::OnOK() {
  ExchangeData(true);
  if (m_outputPath.IsEmpty()) {
    AfxMessageBox(Text(u"choose_file"), MB_OK);
    return;
  }
  QDialog::accept();
}

void CZipinDialog::OnBnClickedBrowse() {
  // Saves the check box as well as the path, because ExchangeData(false) below writes both back
  // and would otherwise undo a change the user just made.
  ExchangeData(true);
  const CString proposed = m_outputPath.IsEmpty() ? FromQString(QDir::home().filePath(ToQString(kProposedName)))
                                                  : m_outputPath;
  const CString chosen = m_chooseFile(proposed);
  // An empty answer means cancelled: the path in the edit stays.
  if (chosen.IsEmpty()) return;
  m_outputPath = chosen;
  ExchangeData(false);
}

CString CZipinDialog::RunSaveFileDialog(const CString& proposed) {
  // The main window is the parent, as the command's other boxes have it.
  QFileDialog dialog(parentWidget(), ToQString(Text(u"choose_file")), QString(), ToQString(Text(u"filter")));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog);  // whose dates follow the interface language
  // A name typed without an extension gets one: "counts" becomes "counts.txt".
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.selectFile(ToQString(proposed));
  // Both cases return the empty text that OnBnClickedBrowse takes as cancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return CString();
  return FromQString(dialog.selectedFiles().front());
}
