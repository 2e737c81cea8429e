/*
 * Compresses the store in two halves: a command on the user-interface thread and a worker that
 * runs under its progress dialog. The command decides from the redundancy whether to ask at all,
 * and only a yes leads on to clearing the page and starting the worker. The worker gathers
 * failures as table rows in the work item's text, and the command reads that text once the dialog
 * has closed. An empty text means there is nothing to report.
 */
#include "ui/jobs/compress_store.h"

#include "common/error_text.h"
#include "service/client/data_source.h"
#include "ui/jobs/elapsed_text.h"
#include "ui/jobs/job_channel.h"
#include "ui/jobs/job_messages.h"
#include "ui/jobs/progress_dialog.h"
#include "ui/jobs/progress_text.h"
#include "ui/jobs/result_dialog.h"
#include "ui/jobs/store_change_check.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/ui_text.h"

namespace {

constexpr int kNoNeedBelow = 5;  // tenths
constexpr int kAllDatabases = 1;

CString StepName(int step) {
  CString name;
  name.Format(u"%d", step);
  return name;
}

}  // namespace

// The redundancy is in tenths, so 123 is shown as 12.3 and 5 as 0.5.
CString CompressQuestion(int redundancy) {
  CString question;
  question.Format(u"书库的冗余度是%d.%d（冗余度小于5，一般无需压缩），您确定要压缩书库吗？", redundancy / 10,
                  redundancy % 10);
  return question;
}

unsigned CompressStoreProc(CWorkItem& item, CDataSource& connection, const CString& titleRow,
                           const CString& notSavedName) {
  const auto start = std::chrono::steady_clock::now();
  CString failures;
  const int count = connection.BeginCompact();
  // A negative count is itself an error status. It becomes row 0, the loop then runs no step, and
  // the flush and the last message still follow.
  if (count < 0) failures += MakeReportRow(StepName(0), GetErrorText(count));
  for (int i = 0; i < count; ++i) {
    item.m_notify->Send(kJobStatus, CString(), UnitPosition(i, count));
    const int status = connection.CompactStep();
    // Steps are named from 1, which leaves 0 to a failed start. A failed step does not end the
    // loop.
    if (status != 0) failures += MakeReportRow(StepName(i + 1), GetErrorText(status));
  }
  if (const int flushed = connection.FlushAllWithStatus(kAllDatabases); flushed != 0) {
    failures += MakeReportRow(notSavedName, GetErrorText(flushed));
  }
  if (!failures.IsEmpty()) item.m_jobText = u"<table>" + titleRow + failures + u"</table>";
  item.m_notify->Send(kJobDone, NeedTimeText(start), 100);
  return 1;
}

void CompressStore(const CCompressStoreHost& host) {
  if (host.connection == nullptr || !StoreMayChange(*host.connection, *host.texts)) return;
  const int redundancy = host.connection->GetRedundancy();
  if (redundancy < kNoNeedBelow) {
    AfxMessageBox(u"您的书库已是最佳状态，无需压缩！", MB_OK | MB_ICONINFORMATION);
    return;
  }
  if (AfxMessageBox(CompressQuestion(redundancy), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  // Cleared only after both early returns, so a refusal leaves the page as it was.
  host.clearPage();
  const CString titleRow =
      MakeReportRow(host.texts->GetUiText(u"compact_package"), host.texts->GetUiText(u"compact_reason"));
  // Declared before the dialog and outliving it, because the worker writes its report here.
  CWorkItem item;
  CDataSource& connection = *host.connection;
  const CString notSaved = host.texts->GetUiText(u"store_not_saved");
  CProgressDialog progress([&connection, &titleRow, &notSaved](
                               CWorkItem& work) { return CompressStoreProc(work, connection, titleRow, notSaved); },
                           item, host.parent);
  progress.SetStopEnabled(false);
  progress.exec();
  host.rebuildTree();
  if (item.m_jobText.IsEmpty()) return;
  CResultDialog report(host.parent);
  report.m_tableXml = item.m_jobText;
  report.exec();
}
