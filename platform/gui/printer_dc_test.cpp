/*
 * Prints a two-page PDF through the printer context into a temporary folder, then reads the file
 * back to check its page count and text. StartPage is also tried outside a document and inside an
 * open page, where it must refuse.
 */
#include "platform/gui/printer_dc.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/gui/gui_application.h"
#include "tests/support/command_output.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::CommandOutput;

TEST(PrinterDC, PrintsOnePdfPagePerStartPageWithItsText) {
  EnsureGuiApplication();
  orvi::test::TempFolder folder;
  const std::string path = folder.Join("out.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(path));
  CPrinterDC dc(&printer);
  EXPECT_TRUE(dc.IsPrinting());
  EXPECT_LE(dc.StartPage(), 0);  // outside a document
  ASSERT_GT(dc.StartDoc(u"book"), 0);
  // The printable width in device pixels. Font height and positions are fractions of it, so the
  // layout keeps its proportions whatever the printer's resolution.
  const int width = dc.GetDeviceCaps(HORZRES);
  EXPECT_GT(width, 1000);
  CFont font;
  font.CreateFont(width / 20, 0, 0, 0, FW_THIN, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"宋体");
  for (const char16_t* caption : {u"第1页/共2页 子曰而人己无言", u"第2页/共2页"}) {
    ASSERT_GT(dc.StartPage(), 0);
    EXPECT_LE(dc.StartPage(), 0);  // already in a page
    RECT box;
    EXPECT_EQ(dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_EQ(box.right, width);
    dc.SelectObject(font);
    dc.TextOut(width / 10, width / 10, caption);
    dc.Rectangle(0, 0, width / 2, width / 2);
    ASSERT_GT(dc.EndPage(), 0);
  }
  ASSERT_GT(dc.EndDoc(), 0);

  // The file can be read only after EndDoc, which ends the painter and then rewrites the radicals
  // in the text maps.
  EXPECT_EQ(orvi::test::PdfPageCount(path), 2);
  const std::string text = CommandOutput("pdftotext '" + path + "' -");
  // Noto CJK draws 页, 子, 曰 ... with the glyphs it shares with radicals (U+2EDA, U+2F26 ...):
  // the text layer names the ideographs.
  EXPECT_NE(text.find(CString(u"第1页/共2页 子曰而人己无言").ToUtf8()), std::string::npos) << text;
  EXPECT_NE(text.find(CString(u"第2页/共2页").ToUtf8()), std::string::npos) << text;
}

}  // namespace
