/*
 * Shows keywords in a list as a worker finds them and lets the user pick one or copy them all.
 * exec() starts the worker through the channel, whose messages come back to OnMessage and are
 * split into keywords for the list. Cancel, Esc and OK with a selection end in Finish, which
 * closes the channel before the modal loop stops; exec() then joins the worker before it returns.
 */
#include "ui/jobs/match_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFont>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/gui/font_substitutions.h"
#include "ui/jobs/job_messages.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"

namespace {

constexpr int kListFontPixels = 24;
constexpr int kListFontWeight = 100;

QFont ListFont() {
  InstallFontSubstitutions();
  QFont font(ToQString(CString(CMatchDialog::kListFace)));
  font.setPixelSize(kListFontPixels);
  font.setWeight(QtFontWeight(kListFontWeight));
  return font;
}

QPushButton* AddButton(QDialogButtonBox* box, const char16_t* text, int id, QDialogButtonBox::ButtonRole role) {
  QPushButton* button = box->addButton(ToQString(CString(text)), role);
  // The numeric id becomes the object name, so findChild can look the button up by number.
  button->setObjectName(QString::number(id));
  return button;
}

}  // namespace

CMatchDialog::CMatchDialog(WorkerProc proc, CWorkItem& item, QWidget* parent)
    : QDialog(parent),
      m_list(new QListWidget(this)),
      m_proc(std::move(proc)),
      m_item(item),
      m_progress(new QProgressBar(this)),
      m_channel([this](int message, const CString& text, int position) { OnMessage(message, text, position); }) {
  setObjectName(QStringLiteral("CMatchDialog"));
  setWindowTitle(ToQString(CString(u"相近关键词")));
  m_list->setObjectName(QString::number(kList));
  m_list->setFont(ListFont());
  m_list->setMinimumSize(320, 240);
  connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnDoubleClick(); });
  m_progress->setObjectName(QString::number(kProgress));
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  auto* buttons = new QDialogButtonBox(this);
  connect(AddButton(buttons, u"复制", kCopyAll, QDialogButtonBox::ActionRole), &QPushButton::clicked, this,
          [this] { OnCopyAll(); });
  connect(AddButton(buttons, u"确定", IDOK, QDialogButtonBox::AcceptRole), &QPushButton::clicked, this,
          [this] { OnOK(); });
  connect(AddButton(buttons, u"取消", IDCANCEL, QDialogButtonBox::RejectRole), &QPushButton::clicked, this,
          [this] { reject(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addWidget(m_progress);
  layout->addWidget(buttons);
}

int CMatchDialog::exec() {
  // The worker may send before the modal loop runs; its Send then blocks until the loop delivers
  // the call.
  m_channel.Start(m_proc, m_item);
  const int result = QDialog::exec();
  // After Finish this repeats the closing harmlessly; what it adds is the wait, so the worker no
  // longer uses m_item once exec() returns.
  m_channel.CancelAndJoin();
  return result;
}

void CMatchDialog::Finish(int result) {
  // A worker still asking the connection is told to stop before the dialog goes; exec() then
  // waits for it, and the closed dialog is sent nothing more.
  if (m_channel.IsRunning()) m_item.m_cancelRequested = true;
  m_channel.Close();
  done(result);
}

void CMatchDialog::reject() { Finish(Rejected); }

void CMatchDialog::OnOK() {
  QListWidgetItem* row = m_list->currentItem();
  // A row can be current without being selected, so both are tested.
  if (row == nullptr || !row->isSelected()) {
    AfxMessageBox(u"请选择一个关键词检索");
    return;
  }
  m_keyword = FromQString(row->text());
  Finish(Accepted);
}

void CMatchDialog::OnDoubleClick() {
  const QListWidgetItem* row = m_list->currentItem();
  // Without a selected row the double click is ignored, where OnOK would show its message box.
  if (row != nullptr && row->isSelected()) OnOK();
}

void CMatchDialog::OnCopyAll() {
  CString all;
  for (int r = 0; r < m_list->count(); ++r) {
    all += FromQString(m_list->item(r)->text());
    all += u"\r\n";
  }
  // An empty list still replaces the clipboard's text, with an empty one.
  if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(ToQString(all));
}

void CMatchDialog::AddKeywords(const CString& keyword) {
  // m_keywords mirrors the rows of the list, so both must grow together here for the duplicate
  // test to hold.
  if (keyword.IsEmpty() || std::find(m_keywords.begin(), m_keywords.end(), keyword) != m_keywords.end()) return;
  m_keywords.push_back(keyword);
  m_list->addItem(ToQString(keyword));
}

void CMatchDialog::OnMessage(int message, const CString& text, int position) {
  if (message == kJobRow) {
    // For "A\r\nB" (length 4) the pieces are 0 to 1 and, from start 3, 3 to 4; start then becomes
    // 6 and the loop ends. A trailing CR LF yields one empty last piece, which AddKeywords drops.
    for (int start = 0; start <= text.GetLength();) {
      int end = text.Find(u"\r\n", start);
      if (end < 0) end = text.GetLength();
      AddKeywords(text.Mid(start, end - start));
      start = end + 2;
    }
    m_progress->setValue(position);
  } else if (message == kJobDone) {
    m_progress->setValue(100);
  }
}
