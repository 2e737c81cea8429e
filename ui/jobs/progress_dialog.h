// CProgressDialog: the modal dialog over a long job. exec() starts the worker, shows its
// messages and returns after the worker's last one, with the worker joined. Esc and the close
// box are ignored while the worker runs; the stop button only asks the worker to stop.
// User-interface thread.
#pragma once

#include <QDialog>

#include "platform/cstring.h"
#include "ui/jobs/job_channel.h"

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class CProgressDialog : public QDialog {
 public:
  static constexpr int kText = 1007;
  static constexpr int kProgress = 1008;
  static constexpr int kStop = 1005;

  CProgressDialog(WorkerProc proc, CWorkItem& item, QWidget* parent = nullptr);

  // A job that cannot stop gets a disabled stop button.
  void SetStopEnabled(bool enabled);

  int exec() override;
  void reject() override;
  void OnStop();

  // The text shown, and every text of kJobRow and kJobLoggedText in arrival order.
  CString m_text;
  CString m_log;

 private:
  void OnMessage(int message, const CString& text, int position);

  WorkerProc m_proc;
  CWorkItem& m_item;
  QPlainTextEdit* m_textBox;
  QProgressBar* m_progress;
  QPushButton* m_stop;
  CJobChannel m_channel;
};
