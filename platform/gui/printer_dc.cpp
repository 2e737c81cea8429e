#include "platform/gui/printer_dc.h"

#include "platform/gui/pdf_text_map.h"

CPrinterDC::CPrinterDC(QPrinter* printer) : m_printer(printer) {}

CPrinterDC::~CPrinterDC() {
  if (m_inDoc) EndDoc();
}

int CPrinterDC::StartDoc(const CString& docName) {
  if (m_inDoc || m_printer == nullptr) return -1;
  m_printer->setDocName(QString::fromUtf16(docName.GetString(), docName.GetLength()));
  m_inDoc = true;
  m_pages = 0;
  return 1;
}

int CPrinterDC::StartPage() {
  if (!m_inDoc || m_inPage) return -1;
  // The painter opens the document with its first page; every later page is a new one.
  if (m_pages == 0) {
    if (!m_printerPainter.begin(m_printer)) return -1;
  } else if (!m_printer->newPage()) {
    return -1;
  }
  ++m_pages;
  m_inPage = true;
  const QRect page = m_printer->pageLayout().paintRectPixels(m_printer->resolution());
  BindPainter(&m_printerPainter, RECT{0, 0, page.width(), page.height()});
  return 1;
}

int CPrinterDC::EndPage() {
  if (!m_inPage) return -1;
  m_inPage = false;
  Detach();
  return 1;
}

int CPrinterDC::EndDoc() {
  if (!m_inDoc) return -1;
  if (m_inPage) EndPage();
  m_inDoc = false;
  if (m_pages == 0) return -1;  // Qt writes no document without a page
  if (!m_printerPainter.end()) return -1;
  // A text map that cannot be rewritten leaves a whole PDF whose text names some radicals.
  PreferIdeographsInPrintedPdf(*m_printer);
  return 1;
}

int CPrinterDC::GetDeviceCaps(int index) const {
  if (m_printer == nullptr) return 0;
  const QRect page = m_printer->pageLayout().paintRectPixels(m_printer->resolution());
  switch (index) {
    case HORZRES: return page.width();
    case VERTRES: return page.height();
    case BITSPIXEL: return 24;
    case LOGPIXELSX:
    case LOGPIXELSY: return m_printer->resolution();
    default: return 0;
  }
}
