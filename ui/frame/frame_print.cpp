// The print commands: the result page through its view, a book page requested again and laid
// out in a holder of its own (plain mode), so the screen's page, the views and the markers store
// stay as they were. The views' print, direct print and print preview take the same way: the
// screen's drawing would print the page at the screen's zoom, with its selection and markers.
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "common/status_codes.h"
#include "page/page_print.h"
#include "service/client/data_source.h"
#include "ui/frame/location_text.h"
#include "ui/frame/main_frame.h"
#include "ui/platform/command_state.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"
#include "ui/platform/shown_error_text.h"

namespace {

constexpr char16_t kTestAccountCannotPrint[] = u"测试用户不能打印";
constexpr char16_t kPrinterNotUsable[] = u"請確認您選擇的打印機是否可用！";

bool RunStandardPrintDialog(QPrinter* printer, bool onePage, QWidget* parent) {
  QPrintDialog dialog(printer, parent);
  if (onePage) {
    dialog.setMinMax(1, 1);
    dialog.setFromTo(1, 1);
    dialog.setPrintRange(QAbstractPrintDialog::PageRange);
  }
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

bool CMainFrame::RunPrint(PrintChoice choice, bool onePage, QPrinter* printer,
                          const std::function<void(QPrinter*)>& draw) {
  if (choice == PrintChoice::kPreview) {
    QPrintPreviewDialog preview(printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, draw);
    preview.exec();
    return true;
  }
  if (choice == PrintChoice::kDefaultPrinter) {
    if (m_defaultPrinter) m_defaultPrinter(printer);
  } else if (!(m_printDialog ? m_printDialog(printer) : RunStandardPrintDialog(printer, onePage, this))) {
    return false;
  }
  if (!ProbePrinter(*printer)) {
    AfxMessageBox(kPrinterNotUsable);
    return false;
  }
  draw(printer);
  return true;
}

void CMainFrame::OnPrintPage(PrintChoice choice) {
  if (m_app.IsTestAccount()) {
    AfxMessageBox(kTestAccountCannotPrint);
    return;
  }
  if (GetActiveTabKind() == TabKind::kResult) {
    // The result view prints whether or not a book page is open.
    QPrinter printer(QPrinter::HighResolution);
    RunPrint(choice, false, &printer, [this](QPrinter* target) { m_results->PrintPage(target); });
    return;
  }
  if (!m_doc->HasPage()) return;

  const CString request = PageRequestText(PrintedDoiField(m_doc->GetDocKey(), m_doc->GetCurrentPage()),
                                          FulltextExpression(), DefaultVersion());
  CPagePrintJob job;
  const int status = CDataSource::SendUserRequest(request, job.contentType, job.xml);
  if (status != status::kOk) {
    AfxMessageBox(GetShownErrorText(m_app.GetUiTexts(), status));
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
  job.pass = GetActiveTabKind() == TabKind::kPagePicture ? kPassPicture : kViewPassWithPictures;
  job.docName = ShownLocationText(m_doc->GetStatusText());

  QPrinter printer(QPrinter::HighResolution);
  printer.setFromTo(1, 1);
  job.first = 1;
  job.last = 1;
  PagePrintResult printed = PagePrintResult::kPrinted;
  if (!RunPrint(choice, true, &printer,
                [&job, &printed](QPrinter* target) { printed = PrintPageReply(job, target); })) {
    return;
  }
  switch (printed) {
    case PagePrintResult::kPrinted: break;
    case PagePrintResult::kNoPage:
      AfxMessageBox(GetShownErrorText(m_app.GetUiTexts(), status::kSystemException));
      break;
    case PagePrintResult::kPrinterFailed: AfxMessageBox(kPrinterNotUsable); break;
  }
}
