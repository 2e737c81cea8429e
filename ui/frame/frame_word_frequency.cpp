// The word frequency command: the books of the current catalogue search, in the class chosen in
// the library tree when the user limits it so, counted character by character under a progress
// dialog, and the counts saved to the file the user chose.
#include <optional>
#include <vector>

#include "service/client/data_source.h"
#include "ui/dialogs/zipin_dialog.h"
#include "ui/frame/main_frame.h"
#include "ui/jobs/progress_dialog.h"
#include "ui/jobs/word_frequency.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/shown_error_text.h"
#include "ui/results/copy_quota.h"
#include "ui/search/search_condition.h"

namespace {

constexpr int kCancelled = 1100003;
constexpr int kWholeLibrary = 0;

}  // namespace

void CMainFrame::OnWordFrequency() {
  if (m_app.IsTestAccount()) {
    AfxMessageBox(kTestAccountCopyText);
    return;
  }
  CDataSource* connection = m_app.GetDataSource();
  if (connection == nullptr) return;
  CZipinDialog choice(m_app.GetCodePage(), this);
  if (choice.exec() != QDialog::Accepted) return;

  const int classId = choice.m_limitToClass != 0 ? m_app.GetCurrentClassId() : kWholeLibrary;
  CString request;
  CString reply;
  int status = BuildBookListRequest(&request, connection->GetSessionToken(),
                                    m_app.GetSearchCondition().BuildBibliographicExpression(),
                                    m_app.GetClassifyScheme(), classId);
  if (status == 0) status = CDataSource::Request(request, reply);
  if (status != 0) {
    AfxMessageBox(GetShownErrorText(m_app.GetUiTexts(), status), MB_OK | MB_ICONERROR);
    return;
  }
  std::optional<std::vector<CString>> dois = DoisOfBookList(reply);
  if (!dois) return;

  CWorkItem item;
  item.m_itemTexts = std::move(*dois);
  std::vector<CString> incomplete;
  const CString version = m_app.GetDefaultVersion();
  const CString cancelled = UiText(kCancelled);
  CProgressDialog progress([&version, &cancelled, &incomplete](
                               CWorkItem& work) { return WordFrequencyProc(work, version, cancelled, incomplete); },
                           item, this);
  progress.exec();
  SaveWordFrequency(choice.m_outputPath, item.m_jobText, incomplete);
}
