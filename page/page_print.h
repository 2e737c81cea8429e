// Printing a book page: the page reply is laid out again in a page holder of its own (plain
// mode: no bookmarks, the screen's holder and the markers store are not touched), fitted to the
// printable area with a 5 % margin and drawn straight onto the printer, one printer page per
// sheet, with the printed caption. User-interface thread only.
#pragma once

#include <QPrinter>
#include <cstdint>

#include "page/draw_support.h"
#include "platform/cstring.h"
#include "platform/gui/gdi_types.h"
#include "storage/fulltext/hit_list.h"

class CDataSource;

// What the print command gives: the reply and the values the document gave the screen's page,
// the view pass the sheets are drawn with (as CPageRoot::Draw takes it), the sheet range
// (1-based) and the print job's name.
struct CPagePrintJob {
  CString xml;
  CString contentType;
  CHitList hits;
  CString title;
  CString location;
  CDataSource* connection = nullptr;
  int32_t pageNumber = 0;
  int32_t pageCount = 0;
  int32_t pass = kViewPassWithPictures;
  int32_t first = 1;
  int32_t last = 1;
  CString docName;
};

enum class PagePrintResult { kPrinted, kNoPage, kPrinterFailed };

// The zoom that fits a page of that size into the printable width x height, less 5 %; kept
// within the page's zoom range. 1 for an empty page or area.
double FitPrintZoom(SIZE page, int32_t width, int32_t height);
// Prints the job on the printer (not owned). kNoPage when the reply gives no page or the range
// holds no sheet (the printer is not started), kPrinterFailed when the printer cannot start or
// finish the document.
PagePrintResult PrintPageReply(const CPagePrintJob& job, QPrinter* printer);
