// CPrinterDC: a device context over a QPrinter (a real printer or a PDF file), with GDI's
// document calls. Logical units start as the printer's device pixels; HORZRES and VERTRES are
// the printable area. User-interface thread only.
#pragma once

#include <QPrinter>

#include "platform/gui/device_context.h"

class CPrinterDC : public CDC {
 public:
  // printer is not owned and must outlive the context.
  explicit CPrinterDC(QPrinter* printer);
  ~CPrinterDC() override;

  // Starts the document (the printer's file or job gets docName as its title); > 0 on success,
  // <= 0 when the printer cannot be opened or a document is open.
  int StartDoc(const CString& docName);
  // Starts the next page: drawing goes to it until EndPage. > 0 on success, <= 0 outside a
  // document or inside a page.
  int StartPage();
  int EndPage();
  // Ends and writes the document; > 0 on success. A page still open is ended first.
  int EndDoc();

  bool IsPrinting() const override { return true; }
  int GetDeviceCaps(int index) const override;

 private:
  QPrinter* m_printer;
  QPainter m_printerPainter;
  bool m_inDoc = false;
  bool m_inPage = false;
  int m_pages = 0;
};
