// The reader offline end to end on the real stack: a small library made by the set-up tool from
// the committed excerpt of chinese-poetry, then the reader's own shell and application object
// started offline on it, with the repository as the program folder. The window, a chapter of the
// Analects opened and drawn (against tests/end_to_end/testdata/, tests/support/reference_image.h),
// the location pane, paging through the page table with the table asked for once per book (the
// server's request log counts), the pages' starts against the server's own hit positions, failed
// and damaged page replies, the reading history and the exit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "common/letter_hex.h"
#include "common/status_codes.h"
#include "tests/end_to_end/offline_store_folder.h"
#include "tests/end_to_end/reader_offline_fixture.h"
#include "tests/support/reference_image.h"
#include "tests/support/test_paths.h"
#include "tools/book_package/book_pages.h"
#include "tools/sample_library/sample_books.h"
#include "ui/dialogs/splash_window.h"
#include "ui/frame/main_frame.h"
#include "ui/frame/reader_shell.h"
#include "ui/frame/reader_view_pane.h"
#include "ui/history/history_list.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/qt_text.h"
#include "ui/views/orvi_base_view.h"
#include "ui/views/reader_view.h"

namespace {

namespace fs = std::filesystem;

constexpr char16_t kTitle[] = u"論語//学而篇";
constexpr char16_t kPageInfoLogged[] = u"\tZPM_DATA\t@doi=lunyu/__PAGE_INFO";

// What the document keeps of the page it shows.
struct CDocumentFields {
  const CDocumentPage* page;
  CString docKey, anchor, statusText, currentDoi, currentPage, matchKey;
  size_t hitCount;
  int tableCount;
  ScrollRequest scrollRequest;

  static CDocumentFields Of(const COrviReaderDoc& doc) {
    return {doc.GetPage(),         doc.GetDocKey(),      doc.GetAnchor(),
            doc.GetStatusText(),   doc.GetCurrentDoi(),  doc.GetCurrentPage(),
            doc.GetMatchKey(),     doc.GetHits().size(), doc.GetPageTable().GetCount(),
            doc.GetScrollRequest()};
  }
  bool operator==(const CDocumentFields&) const = default;
};

class ReaderEndToEndTest : public orvi::test::ReaderOfflineTest {
 protected:
  // How often the server was asked for the Analects' page table, by its request logs.
  int PageTableRequests() const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(m_root.Join("data/log"))) {
      if (entry.path().filename().string().rfind("OrviRequest-", 0) != 0) continue;
      for (const CString& line : orvi::test::LogLines(entry.path().string())) count += line.Find(kPageInfoLogged) >= 0;
    }
    return count;
  }

  // The server's hit ranges of text in the chapter, as the document asks for them.
  static CHitList ServerHits(const CString& chapter, const CString& text) {
    CDataSource* connection = CDataSource::CurrentInstance();
    int kind = 0;
    int length = 0;
    CString contentType;
    std::unique_ptr<BYTE[]> buffer;
    const CString request = u"user~" + connection->GetSessionToken() + u"@request~ZPM_DOCUMENT_MATCH@doi~" + chapter +
                            u"@expr2~" + EncodeLetterHex(text) + u"@";
    EXPECT_EQ(connection->SendRequest(request, kind, contentType, length, buffer), 0);
    CHitList hits;
    EXPECT_TRUE(HitListFromBlob(&hits, buffer.get(), static_cast<size_t>(length)));
    return hits;
  }

  // Imports a book "damaged" whose one page is not page XML, through the reader's connection.
  void ImportBookWithADamagedPage() {
    const CSampleBook& analects = SampleBooks().front();
    CBookPackage book;
    book.doi = u"damaged";
    book.metadataXml = MakeBookMetadataXml({u"damaged", u"壞書", u"", analects.classPath, u"damaged"});
    AddPagedChapters(&book, {{u"壞", {u"一二三"}}});
    for (CBookResource& resource : book.resources) {
      if (resource.name == u"c1:p1") resource.bytes = TextEntryBytes(u"<page><block type=\"vtext\"");
    }
    CString problem;
    ASSERT_EQ(ImportBookAsEbooks(*CDataSource::CurrentInstance(), std::move(book), &problem), 0) << problem.ToUtf8();
  }
};

TEST_F(ReaderEndToEndTest, ReadsTheAnalectsOffline) {
  CReaderShell shell;
  COrviReaderApp app(StartMode::kOffline, &shell);
  ASSERT_TRUE(app.InitInstance()) << (m_messages.empty() ? "" : m_messages[0].ToUtf8());
  CMainFrame* frame = shell.Frame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_TRUE(frame->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("栖文阅读器"));
  EXPECT_EQ(frame->GetMenuResourceId(), 148);  // offline, Simplified Chinese
  EXPECT_EQ(frame->menuBar()->actions().size(), 6);
  CSplashWnd::PreTranslateAppMessage();

  COrviReaderDoc& doc = *frame->GetReaderDoc();
  auto* pane = dynamic_cast<CReaderViewPane*>(frame->GetTabView());
  ASSERT_NE(pane, nullptr);
  COrviBaseView* vertical = pane->View()->GetPageView(1);
  ASSERT_NE(vertical, nullptr);
  QLabel* location = frame->StatusPane(kLocationPaneId);
  const auto shown = [&] {
    QTest::qWait(50);  // the re-application after the load, then the paint
    return orvi::test::UpperPart(vertical->viewport()->grab().toImage());
  };

  // The chapter's first page, vertical, in tab 1.
  ASSERT_EQ(doc.OpenLocation(kTitle, u"lunyu/c1", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
  const QImage firstPage = shown();
  EXPECT_EQ(frame->GetTabView()->GetActiveIndex(), 1);
  EXPECT_EQ(frame->GetActiveTabKind(), TabKind::kVerticalText);
  EXPECT_EQ(doc.GetCurrentPage(), CString(u"p1"));
  EXPECT_EQ(location->text(), QStringLiteral("論語/学而篇 第1页"));
  orvi::test::ExpectMatchesReference(firstPage, orvi::test::SourceDir() + "/tests/end_to_end/testdata/lunyu_c1_p1.png");

  // The table of the book: four pages of the first chapter, then the other chapters'; each page starts
  // where the server's hit ranges count its first character.
  const CPageTable& table = doc.GetPageTable();
  ASSERT_EQ(table.GetCount(), 75);
  EXPECT_EQ(table.FirstPageOfChapter(u"c2"), CString(u"p5"));
  for (const auto& [text, page] :
       std::vector<std::pair<CString, int>>{{u"学而时习", 0}, {u"使民以时", 1}, {u"慎终追远", 1}, {u"贫而无谄", 3}}) {
    const CHitList hits = ServerHits(u"lunyu/c1", text);
    ASSERT_EQ(hits.size(), 1u) << text.ToUtf8();
    EXPECT_EQ(table.FindPageByChapterPos(u"c1", hits.front().pos), page) << text.ToUtf8();
  }

  // Next page walks the table into the second chapter and back, the table asked for once.
  for (const char16_t* page : {u"p2", u"p3", u"p4", u"p5"}) {
    frame->Router().Dispatch(ID_NEXT_PAGE);
    EXPECT_EQ(doc.GetCurrentPage(), CString(page));
  }
  EXPECT_EQ(doc.GetDocKey(), CString(u"lunyu/c2"));
  EXPECT_NE(location->text().indexOf(QStringLiteral(" 第5页")), -1) << location->text().toStdString();
  for (const char16_t* page : {u"p4", u"p3", u"p2", u"p1"}) {
    frame->Router().Dispatch(ID_PREV_PAGE);
    EXPECT_EQ(doc.GetCurrentPage(), CString(page));
  }
  frame->Router().Dispatch(ID_PREV_PAGE);  // nothing before the first page
  EXPECT_EQ(doc.GetCurrentPage(), CString(u"p1"));
  ASSERT_EQ(doc.OpenLocation(kTitle, u"lunyu/c1", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
  EXPECT_EQ(PageTableRequests(), 1);
  ASSERT_TRUE(m_messages.empty()) << m_messages[0].ToUtf8();

  // A page the server refuses, and a page of another book that is not page XML: the message,
  // the status, and the page and every field of the document as they were.
  ImportBookWithADamagedPage();
  const CDocumentFields before = CDocumentFields::Of(doc);
  const QImage pageBefore = shown();
  for (const char16_t* failing : {u"lunyu/c1:p99", u"damaged/c1"}) {
    m_messages.clear();
    EXPECT_NE(doc.OpenLocation(u"x", failing, ScrollRequest::kRestore, MatchOperation::kFirst), 0)
        << CString(failing).ToUtf8();
    EXPECT_EQ(m_messages.size(), 1u) << CString(failing).ToUtf8();
    EXPECT_TRUE(CDocumentFields::Of(doc) == before) << CString(failing).ToUtf8();
    EXPECT_EQ(shown(), pageBefore) << CString(failing).ToUtf8();
    EXPECT_EQ(location->text(), QStringLiteral("論語/学而篇 第1页"));
  }

  // Every place read is in the reading history once.
  const CHistoryList& reading = *CHistoryList::GetInstance(kReadingHistory);
  EXPECT_GE(reading.FindByCondition(u"lunyu/c1"), 0);
  EXPECT_GE(reading.FindByCondition(u"lunyu/c2:p5"), 0);
  EXPECT_EQ(reading.FindByCondition(u"damaged/c1"), -1);
  EXPECT_EQ(reading.Items().size(), 6u);  // lunyu/c1 and pages 2 to 5, opened twice or more

  // The exit closes the window before it releases what the shown page uses.
  EXPECT_EQ(app.ExitInstance(), 0);
  EXPECT_EQ(shell.Frame(), nullptr);
}

}  // namespace
