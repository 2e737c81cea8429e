/*
 * Keeps a modal dialog open over a worker and shows its progress. exec() starts the worker, and
 * OnMessage turns each message it receives into text and a bar position until kJobDone accepts the
 * dialog. The stop button sets the item's cancel flag and leaves the closing to that last message.
 */
#include "ui/jobs/progress_dialog.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/jobs/job_messages.h"
#include "ui/jobs/progress_text.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"

CProgressDialog::CProgressDialog(WorkerProc proc, CWorkItem& item, QWidget* parent)
    : QDialog(parent),
      m_proc(std::move(proc)),
      m_item(item),
      m_textBox(new QPlainTextEdit(this)),
      m_progress(new QProgressBar(this)),
      m_stop(new QPushButton(ToQString(CString(u"取消")), this)),
      m_channel([this](int message, const CString& text, int position) { OnMessage(message, text, position); }) {
  setObjectName(QStringLiteral("CProgressDialog"));
  setWindowTitle(ToQString(CString(kMessageTitle)));
  m_textBox->setObjectName(QString::number(kText));
  m_textBox->setReadOnly(true);
  m_textBox->setMinimumSize(420, 60);
  m_progress->setObjectName(QString::number(kProgress));
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_stop->setObjectName(QString::number(kStop));
  // Keeps Enter from pressing the stop button by accident.
  m_stop->setAutoDefault(false);
  connect(m_stop, &QPushButton::clicked, this, [this] { OnStop(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_textBox);
  layout->addWidget(m_progress);
  layout->addWidget(m_stop, 0, Qt::AlignRight);
}

void CProgressDialog::SetStopEnabled(bool enabled) { m_stop->setEnabled(enabled); }

int CProgressDialog::exec() {
  m_channel.Start(m_proc, m_item);
  const int result = QDialog::exec();
  // accept() runs while the worker is still inside its last Send, so the thread may have work left
  // and must be joined before m_item is released to the caller.
  m_channel.Close();
  m_channel.Join();
  return result;
}

void CProgressDialog::reject() {
  // Only the worker's last message ends the dialog.
  if (!m_channel.IsRunning()) QDialog::reject();
}

void CProgressDialog::OnStop() {
  // OnStop can be called without a click, so the disabled state is checked here as well.
  if (m_stop->isEnabled()) m_item.m_cancelRequested = true;
}

void CProgressDialog::OnMessage(int message, const CString& text, int position) {
  switch (message) {
    case kJobRow:
    case kJobLoggedText:
      // The log keeps the text as it was sent; the box gets the form made by ShowRow.
      m_log += text;
      m_text = ShowRow(text);
      break;
    case kJobStatus: m_text = BracketFields(text); break;
    case kJobDone:
      m_text = text;
      // Set here because the return skips the shared lines below, which also leaves the bar at its
      // previous position.
      m_textBox->setPlainText(ToQString(m_text));
      accept();
      return;
    default: return;
  }
  m_progress->setValue(position);
  m_textBox->setPlainText(ToQString(m_text));
}
