// CMatchDialog: the similar-keywords job. exec() starts the worker, whose kJobRow texts are
// keywords separated by CR LF; each new keyword joins the end of the list once. The dialog
// stays open after the worker's last message; closing it while the worker runs cancels the
// job and waits for the worker. OK takes the selected keyword. User-interface thread.
#pragma once

#include <QDialog>
#include <vector>

#include "platform/cstring.h"
#include "ui/jobs/job_channel.h"

class QListWidget;
class QProgressBar;

class CMatchDialog : public QDialog {
 public:
  static constexpr int kProgress = 1015;
  static constexpr int kList = 1014;
  static constexpr int kCopyAll = 3;
  // The list's face; the font-substitution table maps it to a Kai face.
  static constexpr char16_t kListFace[] = u"FZKai-Z03";

  CMatchDialog(WorkerProc proc, CWorkItem& item, QWidget* parent = nullptr);

  int exec() override;
  void reject() override;
  void OnOK();
  void accept() override { OnOK(); }
  void OnDoubleClick();
  void OnCopyAll();
  // Adds keyword at the end unless it is empty or listed already.
  void AddKeywords(const CString& keyword);
  bool IsWorkerRunning() const { return m_channel.IsRunning(); }

  CString m_keyword;
  std::vector<CString> m_keywords;
  QListWidget* m_list;

 private:
  void OnMessage(int message, const CString& text, int position);
  void Finish(int result);

  WorkerProc m_proc;
  CWorkItem& m_item;
  QProgressBar* m_progress;
  CJobChannel m_channel;
};
