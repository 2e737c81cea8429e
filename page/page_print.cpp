/*
 * Prints a page reply by laying it out in a temporary holder, checking the sheet range, and only
 * then starting the document, fitting the zoom to the device and drawing.
 */
#include "page/page_print.h"

#include <algorithm>

#include "page/page_element.h"
#include "page/page_holder.h"
#include "page/page_root.h"
#include "platform/gui/printer_dc.h"

namespace {

constexpr double kPrintFill = 0.95;
// The same bounds as in page_root.cpp, where SetZoom ignores a value outside them.
constexpr double kMinZoom = 0.05;
constexpr double kMaxZoom = 30.0;
// A match operation that moves nowhere: a printed page shows no selection.

}  // namespace

double FitPrintZoom(SIZE page, int32_t width, int32_t height) {
  if (page.cx <= 0 || page.cy <= 0 || width <= 0 || height <= 0) {
    return 1.0;
  }
  // A 400 x 300 page on 4000 x 6000 gives min(10, 20) = 10, and 9.5 after the margin.
  const double zoom = std::min(static_cast<double>(width) / page.cx, static_cast<double>(height) / page.cy);
  return std::clamp(zoom * kPrintFill, kMinZoom, kMaxZoom);
}

PagePrintResult PrintPageReply(const CPagePrintJob& job, QPrinter* printer) {
  // Plain mode and no markers store: the printed page touches nothing of the screen's.
  CPageHolder holder(nullptr);
  // LoadPage must succeed before GetPage is asked for its sheets. On one sheet, 1 to 9 becomes 1
  // to 1, while 2 to 2 becomes the empty 2 to 1.
  if (holder.LoadPage(job.xml, job.contentType, job.hits, MatchOperation::kNone, job.title, job.location,
                      job.connection, job.pageNumber, job.pageCount, true) == 0 ||
      std::max(job.first, 1) > std::min(job.last, holder.GetPage()->GetChildCount())) {
    return PagePrintResult::kNoPage;
  }
  CPrinterDC dc(printer);
  if (dc.StartDoc(job.docName) <= 0) {
    return PagePrintResult::kPrinterFailed;
  }
  holder.SetZoom(FitPrintZoom(holder.GetPageSize(true), dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES)));
  holder.Print(&dc, job.pass, kDrawArrangementA | kDrawPrinting, job.first, job.last);
  return dc.EndDoc() > 0 ? PagePrintResult::kPrinted : PagePrintResult::kPrinterFailed;
}
