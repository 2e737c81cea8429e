// The print command: the result page through its view, a book page requested again and laid out
// in a holder of its own (plain mode), so the screen's page, the views and the markers store stay
// as they were.
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "common/error_text.h"
#include "common/status_codes.h"
#include "page/page_print.h"
#include "service/client/data_source.h"
#include "ui/frame/main_frame.h"
#include "ui/platform/command_state.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"

namespace {

constexpr char16_t kTestAccountCannotPrint[] = u"测试用户不能打印";
constexpr char16_t kPrinterNotUsable[] = u"請確認您選擇的打印機是否可用！";

bool RunStandardPrintDialog(QPrinter* printer, QWidget* parent) {
  QPrintDialog dialog(printer, parent);
  dialog.setMinMax(1, 1);
  dialog.setFromTo(1, 1);
  dialog.setPrintRange(QAbstractPrintDialog::PageRange);
  return dialog.exec() == QDialog::Accepted;
}

// The key names its page when it holds ":" after its first character.
CString PrintedDoiField(const CString& key, const CString& page) {
  const int colon = key.Find(u':');
  return colon > 0 ? key : key + u":" + page;
}

}  // namespace

bool CMainFrame::ProbePrinter(const QPrinter& printer) {
  if (printer.outputFormat() == QPrinter::PdfFormat) return !printer.outputFileName().isEmpty();
  return printer.isValid() && !QPrinterInfo::printerInfo(printer.printerName()).isNull();
}

void CMainFrame::OnPrintPage() {
  if (m_app.IsTestAccount()) {
    AfxMessageBox(kTestAccountCannotPrint);
    return;
  }
  if (GetActiveTabKind() == kTabKindResult) {
    m_results->PrintPage();
    return;
  }
  if (!m_doc->HasPage()) return;

  const CString request = PageRequestText(PrintedDoiField(m_doc->GetDocKey(), m_doc->GetCurrentPage()),
                                          FulltextExpression(), DefaultVersion());
  CPagePrintJob job;
  const int status = CDataSource::SendUserRequest(request, job.contentType, job.xml);
  if (status != status::kOk) {
    AfxMessageBox(GetErrorText(status));
    return;
  }
  if (job.xml.IsEmpty()) return;

  const CPageTable& table = m_doc->GetPageTable();
  const int index = table.FindPageIndex(m_doc->GetCurrentPage());
  job.hits = m_doc->GetHits();
  job.title = m_doc->GetStatusText();
  job.location = m_doc->GetDocKey();
  job.connection = m_app.GetDataSource();
  job.pageNumber = index >= 0 ? index + 1 : 0;
  job.pageCount = table.GetCount();
  job.pass = GetActiveTabKind() == kTabKindHorizontalText ? 1 : 3;
  job.docName = m_doc->GetStatusText();

  QPrinter printer(QPrinter::HighResolution);
  printer.setFromTo(1, 1);
  const bool accepted = m_printDialog ? m_printDialog(&printer) : RunStandardPrintDialog(&printer, this);
  if (!accepted) return;
  if (!ProbePrinter(printer)) {
    AfxMessageBox(kPrinterNotUsable);
    return;
  }
  job.first = 1;
  job.last = 1;
  switch (PrintPageReply(job, &printer)) {
    case PagePrintResult::kPrinted: break;
    case PagePrintResult::kNoPage: AfxMessageBox(GetErrorText(status::kSystemException)); break;
    case PagePrintResult::kPrinterFailed: AfxMessageBox(kPrinterNotUsable); break;
  }
}
