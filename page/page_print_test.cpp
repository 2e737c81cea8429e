/*
 * Tests the print zoom as plain arithmetic and the printing itself by writing a PDF and reading
 * its text and page count back. The fixture gives each test its own folder and a printer that
 * writes there. One test keeps a screen page open beside the print job, to show that neither its
 * state nor its link to the markers store changes.
 */
#include "page/page_print.h"

#include <gtest/gtest.h>

#include <QString>
#include <memory>
#include <string>

#include "page/marker_store.h"
#include "page/page_element.h"
#include "page/page_holder.h"
#include "page/page_root.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/printer_dc.h"
#include "tests/support/command_output.h"
#include "tests/support/test_paths.h"

namespace {

// One sheet with a single column of four characters, the last two marked as a match, so loading
// with kFirst selects those two.
constexpr char16_t kPageXml[] =
    u"<page width='400' height='300' no='12'><block type='vtext' no='1' pos='200,20,380,280'>"
    u"<row no='1' pos='340,20,380,280'><segment type='B' pos='345,20,375,280'><__offset value='100'/>"
    u"天地<match>玄黃</match></segment></row></block></page>";
constexpr char16_t kLocation[] = u"BK01/chap:5";

// The PDF's text, as pdftotext reads it.
std::string PdfText(const std::string& path) { return orvi::test::CommandOutput("pdftotext '" + path + "' -"); }

TEST(PagePrintTest, FitsThePageBySmallerRatioLessFivePercent) {
  // The first row gives min(2, 20) x 0.95 = 1.9. The 100000 wide page gives 0.001 x 0.95, which is
  // raised to 0.05, and a zero in the page or the area gives 1.
  const struct {
    SIZE page;
    int32_t width;
    int32_t height;
    double zoom;
  } cases[] = {
      {{1000, 100}, 2000, 2000, 1.9},                                  // wide: the width decides
      {{100, 1000}, 2000, 2000, 1.9},                                  // tall: the height decides
      {{400, 300}, 4000, 6000, 9.5},  {{100000, 10}, 100, 100, 0.05},  // kept within the zoom range
      {{0, 300}, 4000, 6000, 1.0},    {{400, 300}, 0, 6000, 1.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(FitPrintZoom(c.page, c.width, c.height), c.zoom);
}

// A PDF printer writing into a folder of its own.
class PagePrintToPdfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureGuiApplication();
    m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    m_printer->setOutputFormat(QPrinter::PdfFormat);
    m_printer->setOutputFileName(QString::fromStdString(m_path));
  }

  orvi::test::TempFolder m_folder;
  // Must stay below m_folder: members are initialised in the order they are declared, and this one
  // calls Join on the folder.
  const std::string m_path = m_folder.Join("page.pdf");
  std::unique_ptr<QPrinter> m_printer;  // made once the application exists
};

TEST_F(PagePrintToPdfTest, PrintsOnePdfPagePerSheetWithTheCaptionAndLeavesTheScreenAsItWas) {
  CMarkerStore store;
  store.Load(u"/nonexistent/reader_mark.xml");
  CPageHolder screen(&store);
  ASSERT_EQ(screen.LoadPage(kPageXml, u"text/xml", CHitList{}, MatchOperation::kFirst, u"library//BK01/chap/5",
                            kLocation, nullptr, 5, 7, false),
            1);
  screen.SetZoom(2.0);

  CPagePrintJob job;
  job.xml = kPageXml;
  job.contentType = u"text/xml";
  job.title = u"library//論語/1/學而";
  job.location = kLocation;
  job.pageNumber = 5;
  job.pageCount = 7;
  job.last = 9;  // lowered to the one sheet
  job.docName = u"BK01 第5页";
  ASSERT_EQ(PrintPageReply(job, m_printer.get()), PagePrintResult::kPrinted);

  EXPECT_EQ(orvi::test::PdfPageCount(m_path), 1);
  const std::string text = PdfText(m_path);
  EXPECT_NE(text.find("論語 學而 共7页"), std::string::npos) << text;
  // The column runs downwards, so pdftotext puts each character on a line of its own.
  EXPECT_NE(text.find("天\n地\n玄\n黃"), std::string::npos) << text;

  // The screen's page keeps its zoom and selection, and the store still shows it.
  EXPECT_DOUBLE_EQ(screen.GetPage()->GetZoom(), 2.0);
  // Still the match chosen when the screen's page was loaded; the print job loads its own holder
  // with kNone.
  EXPECT_EQ(screen.GetSelectedText(true, false), u"玄黃");
  // 12 is the page number in the XML. The new marker becoming the screen's single selected element
  // shows that the store still reaches that page.
  ASSERT_EQ(store.AddMarker(u"12", 350, 30, u"甲", 0), 1);
  ASSERT_NE(screen.GetPage()->GetSingleSelected(), nullptr);
  EXPECT_EQ(screen.GetPage()->GetSingleSelected()->GetType(), kElementMarker);
}

TEST_F(PagePrintToPdfTest, AReplyWithoutAPageOrASheetInTheRangePrintsNothing) {
  CPagePrintJob job;
  job.xml = u"<page>";
  EXPECT_EQ(PrintPageReply(job, m_printer.get()), PagePrintResult::kNoPage);
  job.xml = kPageXml;
  job.first = 2;  // the page has one sheet
  EXPECT_EQ(PrintPageReply(job, m_printer.get()), PagePrintResult::kNoPage);
  // Both jobs fail before StartDoc, so no PDF has been written.
  EXPECT_EQ(orvi::test::PdfPageCount(m_path), -1);
}

TEST_F(PagePrintToPdfTest, AViewDrawnOnAPrinterDrawsStraightOntoIt) {
  CPageHolder holder(nullptr);
  ASSERT_EQ(holder.LoadPage(kPageXml, u"", CHitList{}, MatchOperation::kFirst, u"", kLocation, nullptr, 5, 7, false),
            1);
  CPrinterDC dc(m_printer.get());
  ASSERT_GT(dc.StartDoc(u"view"), 0);
  // The page is started here because Draw is called directly, whereas PrintPageReply leaves the
  // printer pages to Print.
  ASSERT_GT(dc.StartPage(), 0);
  EXPECT_EQ(holder.Draw(&dc, 2, kDrawArrangementA), 1);
  ASSERT_GT(dc.EndDoc(), 0);
  EXPECT_NE(PdfText(m_path).find("天\n地\n玄\n黃"), std::string::npos) << PdfText(m_path);
}

}  // namespace
