/*
 * Builds the frame the small dialogs share and moves their data. A derived constructor adds its
 * rows and then the buttons; showing the dialog fills the controls through ExchangeData, and OK
 * runs it the other way before closing.
 */
#include "ui/dialogs/small_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "ui/platform/qt_text.h"
#include "ui/platform/resource_file.h"

CSmallDialog::CSmallDialog(std::u16string_view dialogClass, int codePage, QWidget* parent)
    : QDialog(parent), m_layout(new QVBoxLayout(this)), m_rows(new QFormLayout()) {
  // The texts must be loaded first, since the caption here and the labels added later are looked
  // up in them.
  m_texts.Load(ResourceFilePath(kDialogsFileName), dialogClass, codePage);
  setWindowTitle(ToQString(Text(u"caption")));
  m_layout->addLayout(m_rows);
}

// This waits until the dialog is shown because ExchangeData belongs to the derived class and the
// caller sets the members after construction.
void CSmallDialog::OnInitDialog() { ExchangeData(false); }

void CSmallDialog::OnOK() {
  ExchangeData(true);
  QDialog::accept();
}

QLineEdit* CSmallDialog::AddLineEdit(int id) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(QString::number(id));
  // The label is found by the id as decimal text, so control 1044 takes the text "1044".
  m_rows->addRow(ToQString(Text(QString::number(id).toStdU16String())), edit);
  return edit;
}

void CSmallDialog::ExchangeText(QLineEdit* edit, CString* member, bool save) {
  if (save) {
    *member = FromQString(edit->text());
  } else {
    edit->setText(ToQString(*member));
  }
}

void CSmallDialog::AddButtons() {
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(ToQString(Text(u"1")), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton(ToQString(Text(u"2")), QDialogButtonBox::RejectRole);
  ok->setObjectName(QStringLiteral("1"));
  cancel->setObjectName(QStringLiteral("2"));
  ok->setDefault(true);
  // accept is virtual and leads to OnOK, so a derived dialog's own check runs before it closes.
  connect(buttons, &QDialogButtonBox::accepted, this, &CSmallDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CSmallDialog::reject);
  m_layout->addWidget(buttons);
}

void CSmallDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show event comes from the window system, as when a minimised window is restored;
  // filling the controls then would overwrite what the user has typed.
  if (!event->spontaneous()) OnInitDialog();
}
