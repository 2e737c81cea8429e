// The result view over the real offline stack: books written by the book tool and imported into
// a store, searched by title and by a phrase of the Analects, shown through the program's own
// stylesheets, and a click on a hit handing its link on.
#include <gtest/gtest.h>

#include <QPrinter>
#include <QTest>

#include "platform/gui/gui_application.h"
#include "service/local/store_files.h"
#include "tests/end_to_end/offline_store_folder.h"
#include "tests/support/command_output.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"
#include "ui/results/html_pane.h"
#include "ui/results/result_view_test_fixture.h"
#include "ui/search/search_condition.h"

namespace {

// Each test gets its own store with five imported books, a logged-in reader and a visible view.
// Messages are recorded rather than shown, so a test can demand that a search raised none.
class ResultViewOfflineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt needs the application object before the first widget is made.
    EnsureGuiApplication();
    orvi::test::StartOfflineConnection(m_root, &m_connection);
    // A fatal failure inside a helper leaves only that helper, so SetUp has to stop by itself.
    // TearDown still runs afterwards and copes with the empty pointers.
    if (HasFatalFailure()) return;
    for (const char* book : {"lunyu", "mengzi", "daxue", "zhongyong", "shijing"}) {
      // A book goes in by way of the cache: the upload fills in the transfer and file numbers, and
      // the import names the package by them.
      const std::string bytes = orvi::test::FixtureBookPackage(m_root, book, PackageFormat::kContainer);
      int transfer = 0;
      int file = 0;
      orvi::test::UploadToCache(*m_connection, bytes, kCacheKindContainer, &transfer, &file);
      ASSERT_EQ(m_connection->ImportPackage(transfer, kCacheKindContainer, file, 1), 0) << book;
    }
    int tokenLength = 0;
    CString token;
    ASSERT_GT(m_connection->Login(u"reader", u"secret", CLocalConnection::kProductName, 0, 201, 1006028, tokenLength,
                                  token, u""),
              0);
    // The view asks the host for these values, so they are set before it is made and updated.
    m_host.programFolder = CString::FromUtf8(orvi::test::SourceDir() + "/");
    m_host.htmlFolder = Path("user/html/");
    m_host.scheme = u"PMWT";
    m_view = std::make_unique<CSearchResultView3>(m_host);
    m_view->resize(700, 500);
    m_view->OnInitialUpdate();
    m_view->show();
  }
  void TearDown() override {
    // The view goes before the connection, so it never outlives the data it was filled from.
    m_view.reset();
    m_connection.reset();
    orvi::test::ClearOfflineStart();
  }

  CString Path(const char* name) const { return CString::FromUtf8(m_root.Join(name)); }
  // Clicks the first occurrence of text in the pane.
  void Click(const QString& text) {
    HtmlPane& pane = *m_view->Pane();
    const QTextCursor found = pane.document()->find(text);
    // This assertion ends only Click; the caller notices through the list of links, which then
    // stays unchanged.
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor at(pane.document());
    // One character into the match, the cursor rectangle lies at the right edge of the first
    // character. Moving two pixels left puts the click on that character, inside the link. The
    // rectangle is in viewport coordinates, so the viewport gets the click.
    at.setPosition(found.selectionStart() + 1);
    QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, pane.cursorRect(at).center() - QPoint(2, 0));
  }
  CString Shown() const { return FromQString(m_view->Pane()->toPlainText()); }
  QString Html() const { return m_view->Pane()->toHtml(); }

  orvi::test::TempFolder m_root;
  std::unique_ptr<CLocalConnection> m_connection;
  RecordedMessages m_messages;
  RecordingResultHost m_host;
  std::unique_ptr<CSearchResultView3> m_view;
};

TEST_F(ResultViewOfflineTest, ACatalogueAndAFullTextSearchShowTheirPagesAndAHitsLinkOpensItsChapter) {
  CSearchCondition condition;
  condition.m_title = u"論語";
  // With the full-text expression empty, SearchResultsRequest chooses the catalogue page; the
  // second search below fills that slot instead and gets the hit list.
  m_view->ShowSearchResults(-1, condition.BuildBibliographicExpression(), u"");
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(m_messages.texts.empty()) << m_messages.texts.front().ToUtf8();
  EXPECT_GE(Shown().Find(u"孔子弟子及再傳弟子"), 0) << Shown().ToUtf8();
  // The link targets are not in the plain text, so they are looked for in the HTML.
  EXPECT_TRUE(Html().contains(QStringLiteral("SELECT://lunyu/"))) << Html().toStdString();
  EXPECT_FALSE(Html().contains(QStringLiteral("mengzi")));

  // A fresh condition drops the title, which would otherwise stay set beside the keyword.
  condition = CSearchCondition();
  condition.m_keyword = u"學而時習之";
  m_view->ShowSearchResults(-1, u"", condition.BuildFulltextExpression());
  EXPECT_TRUE(m_messages.texts.empty()) << m_messages.texts.front().ToUtf8();
  ASSERT_GE(Shown().Find(u"學而第一"), 0) << Shown().ToUtf8();
  Click(QStringLiteral("學而第一"));
  // Fatal, because the next line reads the first element.
  ASSERT_EQ(m_host.links.size(), 1u);
  const std::optional<CResultLink> link = ParseResultLink(m_host.links[0]);
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->verb, u"ORVI");
  EXPECT_EQ(link->argument, u"LUNYU/C1");

  // The upper-cased DOI finds the book stored under "lunyu" (this store's contents reply holds
  // the book's record only).
  m_view->ShowToc(link->argument.Left(link->argument.Find(u'/')));
  EXPECT_TRUE(m_messages.texts.empty());
  EXPECT_EQ(Shown().Trim(), u"論語");
}

TEST_F(ResultViewOfflineTest, TheHeadingJoinsTheClassPathWithSlashesAsTheRowsDo) {
  CSearchCondition condition;
  condition.m_keyword = u"君子";
  m_view->ShowSearchResults(12, u"", condition.BuildFulltextExpression());  // 經部/詩類
  EXPECT_TRUE(m_messages.texts.empty()) << m_messages.texts.front().ToUtf8();
  EXPECT_GE(Shown().Find(u"經部/詩類"), 0) << Shown().ToUtf8();
  EXPECT_EQ(Shown().Find(u"\\"), -1) << Shown().ToUtf8();
}

TEST_F(ResultViewOfflineTest, TheNextLinkOfAFullTextPageShowsTheSecondPage) {
  CSearchCondition condition;
  condition.m_keyword = u"曰";
  const CString expr2 = condition.BuildFulltextExpression();
  m_view->ShowSearchResults(-1, u"", expr2);
  ASSERT_TRUE(Html().contains(QStringLiteral("NAVIGATE://NEXT"))) << Shown().ToUtf8();
  EXPECT_GE(Shown().Find(u"1. "), 0);
  // The first page ends with record 10, so "11. " may appear only after the step to the next page.
  EXPECT_EQ(Shown().Find(u"11. "), -1);
  Click(QStringLiteral(">"));
  ASSERT_EQ(m_host.links, std::vector<CString>{u"NAVIGATE://NEXT"});
  // The host only records the link, so the test does the frame's part: NEXT takes the start from 0
  // to 10, and the repeated search with the same expression then begins at record 11.
  m_host.resultStart = NavigateResultStart(ParseResultLink(m_host.links[0])->argument, m_host.resultStart);
  m_view->ShowSearchResults(-1, u"", expr2);
  EXPECT_GE(Shown().Find(u"11. "), 0) << Shown().ToUtf8();
  EXPECT_TRUE(Html().contains(QStringLiteral("NAVIGATE://PREV")));
  EXPECT_TRUE(m_messages.texts.empty());
}

TEST_F(ResultViewOfflineTest, TheShownPagePrintsToAPdfWithItsText) {
  CSearchCondition condition;
  condition.m_keyword = u"學而時習之";
  m_view->ShowSearchResults(-1, u"", condition.BuildFulltextExpression());
  ASSERT_GE(Shown().Find(u"學而第一"), 0) << Shown().ToUtf8();
  const std::string pdf = m_root.Join("results.pdf");
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  m_view->PrintPage(&printer);
  EXPECT_EQ(orvi::test::PdfPageCount(pdf), 1);
  // Reading the text back from the file shows that the page was printed with its characters, which
  // the page count alone would not.
  const std::string text = orvi::test::CommandOutput("pdftotext '" + pdf + "' -");
  EXPECT_NE(text.find(CString(u"論語").ToUtf8()), std::string::npos) << text;
  EXPECT_NE(text.find(CString(u"學而第一").ToUtf8()), std::string::npos) << text;
}

}  // namespace
