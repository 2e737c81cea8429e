/*
 * Tests the result view from the request it sends to the page it shows, with scripted server
 * replies and a host that records the links it is handed. Further tests cover the choice of the
 * shell file, the copy paths, printing and the CResultPane that wraps the view. Most tests call
 * OnInitialUpdate first, because without the shell a page is fetched but not drawn. Mouse tests
 * also show the view before they click at a point looked up by its text.
 */
#include "ui/results/search_result_view.h"

#include <QAction>
#include <QClipboard>
#include <QMimeData>
#include <QPrinter>
#include <QTest>
#include <QTextBlock>
#include <filesystem>

#include "common/error_text.h"
#include "common/file_util.h"
#include "common/status_codes.h"
#include "ui/platform/qt_text.h"
#include "ui/results/html_pane.h"
#include "ui/results/html_pane_test_points.h"
#include "ui/results/result_pane.h"
#include "ui/results/result_view_test_fixture.h"

namespace {

using Texts = std::vector<CString>;

// The head and tail that each sent request is expected to carry; the match options therefore end
// the middle part, just before the encoding.
CString Wrapped(const CString& request) { return u"=user~T@" + request + u"encoding~utf16@"; }

CString Shown(const CSearchResultView3& view) { return FromQString(view.Pane()->toPlainText().trimmed()); }

// The expressions are expected in encoded form, while the DOI goes out as given: "%41" stays
// "%41". Emptying the match options before the last request shows that they are read anew each
// time and leave no trace when empty.
TEST_F(ResultViewTest, TheFourRequestsAreExactAndEndWithTheMatchOptions) {
  m_host.matchOptions = u"context~1@match~1@";
  m_host.resultStart = 20;
  m_view.ShowSearchResults(-1, u"論語", u"");
  m_view.ShowSearchResults(7, u"", u"學");
  m_view.ShowToc(u"b1_x%41");
  m_host.matchOptions = u"";
  m_view.ShowMessages();
  EXPECT_EQ(m_fake.Script().Requests(),
            (Texts{Wrapped(u"request~ZPM_SEARCH.METADATA_LIST@language~936@start~20@number~10@expr~ikngikjo@"
                           u"classify_sikuquanshu~-1@version~0@context~1@match~1@"),
                   Wrapped(u"request~ZPM_FTR.ARTICLE_LIST@language~936@start~20@number~10@expr~@expr2~flhi@"
                           u"classify_sikuquanshu~7@version~0@context~1@match~1@"),
                   Wrapped(u"request~ZPM_TOC@doi~b1_x%41@context~1@match~1@"),
                   Wrapped(u"request~ZPM_MESSAGE.GET@language~936@")}));
}

TEST_F(ResultViewTest, ARawValueThatCouldAddParametersIsRefusedAndNothingIsSent) {
  m_view.OnInitialUpdate();
  // "@" and "~" separate parameters and values in a request, so a raw value may hold neither. The
  // last text is given its length, 4, because a null-terminated reading would stop after "B1".
  for (const CString& doi : {CString(u"B1@start~5"), CString(u"B1~"), CString(u"B1\nX"), CString(u"B1\u0000X", 4)}) {
    m_view.ShowToc(doi);
  }
  EXPECT_TRUE(m_fake.Script().Requests().empty());
  // One message for each of the four refused values.
  EXPECT_EQ(m_messages.texts, Texts(4, GetErrorText(status::kBadParameter)));
}

TEST_F(ResultViewTest, APageLandsInTheShellWithTheFontAndAFailureKeepsIt) {
  // Two replies for the same request are served in turn: the first call gets the page, the second
  // the failure.
  m_fake.Script().ScriptReply(u"ZPM_MESSAGE.GET", FixtureReply("messages.xml"));
  m_fake.Script().ScriptReply(u"ZPM_MESSAGE.GET", CFakeReply::Failure(status::kNoConnection));
  m_view.OnInitialUpdate();
  ASSERT_TRUE(m_view.ShowMessages());
  const QString html = m_view.Pane()->toHtml();
  EXPECT_TRUE(html.contains(QStringLiteral("宋体"))) << html.toStdString();
  EXPECT_TRUE(Shown(m_view).Find(u"歡迎") >= 0);
  EXPECT_TRUE(Shown(m_view).Find(u"新書<img src=http://x/>") >= 0);  // markup of the server stays text
  // The text is noted before the failing call, so the comparison proves that the old page is still
  // shown.
  const CString before = Shown(m_view);
  EXPECT_FALSE(m_view.ShowMessages());
  EXPECT_EQ(Shown(m_view), before);
  EXPECT_EQ(m_messages.texts, Texts{GetErrorText(status::kNoConnection)});
}

TEST_F(ResultViewTest, ABrokenStylesheetShowsItsMessageAndKeepsThePage) {
  const std::string program = m_temp.Join("program");
  std::filesystem::create_directories(program + "/xslt");
  // An unclosed tag, so the stylesheet cannot be parsed and the transformation fails although the
  // server's reply is good.
  std::ofstream(program + "/xslt/toc_reader.xsl") << "<xsl:stylesheet";
  m_fake.Script().ScriptReply(u"ZPM_TOC", FixtureReply("toc.xml"));
  m_view.OnInitialUpdate();
  m_view.SetResultHtml(u"<p>前頁</p>");
  // Switched only after the shell was loaded and a page shown; from here on the stylesheet path
  // leads to the broken file.
  m_host.programFolder = CString::FromUtf8(program + "/");
  m_view.ShowToc(u"b1");
  EXPECT_EQ(Shown(m_view), u"前頁");
  EXPECT_EQ(m_messages.texts, Texts{GetErrorText(status::kSystemException)});
}

TEST_F(ResultViewTest, TheUserShellIsRefreshedWhenTheProgramsIsNewerAndABadShellGivesTheBuiltInOne) {
  const CString userShell = m_host.htmlFolder + u"blank.htm";
  std::filesystem::create_directories(m_temp.Join("html"));
  ASSERT_EQ(WriteUnicodeTextFile(userShell, std::u16string_view(u"<BODY>舊</BODY>")), 1);
  // Dated back 30 years, so the program's shell is the newer one whatever the age of the source
  // tree.
  std::filesystem::last_write_time(userShell.ToUtf8(),
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 30));
  m_view.OnInitialUpdate();
  EXPECT_EQ(ReadUnicodeTextFile(userShell), ReadUnicodeTextFile(m_host.programFolder + u"data/html/blank.htm"));
  // The refreshed file must also be usable as a shell, not merely equal to the program's.
  EXPECT_FALSE(CResultShell::FromText(ReadUnicodeTextFile(userShell)).IsBuiltIn());

  // A user copy newer than the program's stays; without "DispResult" the built-in shell serves.
  ASSERT_EQ(WriteUnicodeTextFile(userShell, std::u16string_view(u"<BODY>舊</BODY>")), 1);
  m_view.OnInitialUpdate();
  EXPECT_EQ(ReadUnicodeTextFile(userShell), u"<BODY>舊</BODY>");
  m_view.SetResultHtml(u"<p>頁</p>");
  EXPECT_EQ(Shown(m_view), u"頁");
  EXPECT_TRUE(CResultShell::FromText(u"<BODY>舊</BODY>").IsBuiltIn());
}

// Checks the shell file shipped in the source tree itself, since the view can put a page into it
// only if the result element is there.
TEST(ResultShellTest, TheProgramsShellIsUtf16WithOneDispResultAndALowerCaseBody) {
  const std::string path = orvi::test::SourceDir() + "/data/html/blank.htm";
  std::ifstream file(path, std::ios::binary);
  char bom[2] = {};
  file.read(bom, 2);
  // FF FE is the byte order mark of little-endian UTF-16.
  EXPECT_EQ(static_cast<unsigned char>(bom[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(bom[1]), 0xFE);
  const CString text = ReadUnicodeTextFile(CString::FromUtf8(path));
  EXPECT_GE(text.Find(u"<body"), 0);
  const int id = text.Find(u"id=\"DispResult\"");
  ASSERT_GE(id, 0);
  // The quoted name begins at id + 4, so a search from id + 5 cannot find the same occurrence
  // again and any hit would be a second one.
  EXPECT_EQ(text.Find(u"DispResult", id + 5), -1);
  // "<div " is five characters long, so the filled element must begin five before the "id" found
  // above.
  EXPECT_EQ(CResultShell::FromText(text).Page(u"<p>X</p>").Find(u"<div id=\"DispResult\"><p>X</p></div>"), id - 5);
}

// The links reach the host exactly as the page has them, with the slash and brackets untouched.
// The host here only records them, so the first tick click changes nothing by itself.
TEST_F(ResultViewTest, AClickHandsTheRawHrefToTheHostAndTickedBooksShowTheirUntickLink) {
  m_fake.Script().ScriptReply(u"ZPM_FTR.ARTICLE_LIST", FixtureReply("article_list.xml"));
  m_view.OnInitialUpdate();
  m_view.show();
  m_view.ShowSearchResults(-1, u"", u"學而");
  HtmlPane& pane = *m_view.Pane();
  QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, PointOf(pane, QStringLiteral("學而第一")));
  QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, PointOf(pane, QString(QChar(0x2610))));
  EXPECT_EQ(m_host.links, (Texts{u"ORVI://b1/c[1],2", u"SELECT://b1/"}));

  // The ticked book is "B1" while the page says "b1": the comparison ignores case, and the untick
  // link keeps the page's spelling.
  m_host.selected = {u"B1"};
  // Redraws from the kept fragment, so no further reply has to be scripted.
  m_view.RefreshSelection();
  m_host.links.clear();
  QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, PointOf(pane, QString(QChar(0x2611))));
  EXPECT_EQ(m_host.links, Texts{u"DSELECT://b1/"});
}

// Both an outside address and a relative file name are offered to the host, and the pane itself
// loads neither: its HTML and its empty source stay the same.
TEST_F(ResultViewTest, AnUnknownLinkNavigatesNowhere) {
  m_view.OnInitialUpdate();
  m_view.show();
  m_view.SetResultHtml(u"<p><a href=\"http://example.com/\">外</a> <a href=\"blank.htm\">殼</a></p>");
  HtmlPane& pane = *m_view.Pane();
  const QString before = pane.toHtml();
  QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, PointOf(pane, QStringLiteral("外")));
  QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, PointOf(pane, QStringLiteral("殼")));
  EXPECT_EQ(m_host.links, (Texts{u"http://example.com/", u"blank.htm"}));
  EXPECT_EQ(pane.toHtml(), before);
  EXPECT_TRUE(pane.source().isEmpty());
}

TEST_F(ResultViewTest, TheSelectionComesBackWithCrLfAndThePanesOwnCopyPathsCarryNothing) {
  m_view.OnInitialUpdate();
  m_view.show();
  m_view.SetResultHtml(u"<p>學而</p><p>為政</p>");
  HtmlPane& pane = *m_view.Pane();
  QTextCursor selection = pane.document()->find(QStringLiteral("學而"));
  // The found cursor has its anchor at the start of the first word, so moving the position to the
  // end of the second selects across the paragraph break. That break is what comes back as "\r\n".
  selection.setPosition(pane.document()->find(QStringLiteral("為政")).selectionEnd(), QTextCursor::KeepAnchor);
  pane.setTextCursor(selection);
  EXPECT_EQ(m_view.GetSelectedText(), u"學而\r\n為政");
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  QTest::keyClick(&pane, Qt::Key_C, Qt::ControlModifier);
  // The key press must leave the clipboard wholly unchanged, whereas the direct copy() below need
  // only keep the page's text out of it.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
  pane.copy();
  EXPECT_FALSE(QGuiApplication::clipboard()->text().contains(QStringLiteral("學而")));
  // Some platforms have a second clipboard that is filled by selecting alone; where it exists it
  // must stay empty too.
  if (QGuiApplication::clipboard()->supportsSelection()) {
    EXPECT_TRUE(QGuiApplication::clipboard()->text(QClipboard::Selection).isEmpty());
  }
}

// The test never loads the shell, so finding the page's text proves that CResultPane has done so.
// Two requests for two pages show that nothing is fetched twice.
TEST_F(ResultViewTest, TheFramesPaneShowsThroughTheView) {
  m_fake.Script().ScriptReply(u"ZPM_SEARCH.METADATA_LIST", FixtureReply("metadata_list.xml"));
  m_fake.Script().ScriptReply(u"ZPM_MESSAGE.GET", FixtureReply("messages.xml"));
  QWidget tabs;
  auto pane = std::make_unique<CResultPane>(m_host, &tabs);
  EXPECT_EQ(pane->Widget()->parentWidget(), &tabs);
  pane->ShowMessages();
  EXPECT_GE(FromQString(pane->View().Pane()->toPlainText()).Find(u"歡迎"), 0);
  pane->ShowSearchResult(-1, u"論語", u"");
  EXPECT_GE(FromQString(pane->View().Pane()->toPlainText()).Find(u"孔子"), 0);
  EXPECT_EQ(m_fake.Script().Requests().size(), 2u);
  pane.reset();
  // The view is a child of the tab widget, yet destroying the pane removes it at once rather than
  // leaving it to its parent.
  EXPECT_TRUE(tabs.findChildren<CSearchResultView3*>().isEmpty());
}

// Text is selected and the pane has the focus, so the pane could have taken the key for itself;
// the count of 1 shows that the window's action got it.
TEST_F(ResultViewTest, TheCopyKeyReachesTheWindowsCopyCommand) {
  QWidget window;
  CResultPane pane(m_host, &window);
  int copies = 0;
  QAction copy(&window);
  copy.setShortcut(QKeySequence::Copy);
  QObject::connect(&copy, &QAction::triggered, [&] { ++copies; });
  window.addAction(&copy);
  window.show();
  window.activateWindow();
  // Window shortcuts need an active window, so the test stops here if activation does not come.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  pane.View().SetResultHtml(u"<p>學而</p>");
  pane.View().Pane()->selectAll();
  pane.View().Pane()->setFocus();
  QTest::keyClick(pane.View().Pane(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(copies, 1);
}

TEST_F(ResultViewTest, TheShownPagePrintsOnOnePage) {
  m_view.OnInitialUpdate();
  m_view.SetResultHtml(u"<p>學而時習之</p>");
  const std::string path = m_temp.Join("page.pdf");
  {
    // The inner block destroys the printer before the file is read, so the PDF is complete by
    // then.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path));
    m_view.PrintPage(&printer);
  }
  std::ifstream file(path, std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
  // The page tree of a PDF states its number of pages in this entry.
  EXPECT_NE(pdf.find("/Count 1"), std::string::npos);
}

}  // namespace
