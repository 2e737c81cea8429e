// The result view, the search commands, copy and the history items joined in the real frame,
// over the fake connection.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "service/client/data_source.h"
#include "ui/frame/frame_results_host.h"
#include "ui/frame/frame_search_host.h"
#include "ui/frame/frame_test_fixture.h"
#include "ui/history/history_list.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/fake_data_source.h"
#include "ui/results/copy_quota.h"
#include "ui/results/html_pane.h"
#include "ui/results/html_pane_test_points.h"
#include "ui/results/result_pane.h"
#include "ui/search/search_condition.h"

namespace {

using Texts = std::vector<CString>;

// Adds the leading user field and the closing encoding field, so the expected strings below spell
// out just the part that differs.
CString Wrapped(const CString& request) { return u"=user~T@" + request + u"encoding~utf16@"; }

// Puts the real result view into a frame whose tree and reader stay recording fakes: requests are
// read from the scripted connection, calls from the log.
class FrameSearchTest : public FrameTest {
 protected:
  void SetUp() override {
    LogInToOneClassLibrary(m_fake);
    // The list is a shared instance that outlives a test, so it is emptied here and in TearDown;
    // otherwise the count of 2 checked below would depend on the tests run before.
    CHistoryList::GetInstance(kSearchHistory)->Clear();
    m_app.copyTimeLimit = 2;
    CFramePictures pictures;
    CString missing;
    ASSERT_TRUE(LoadFramePictures(m_app.programFolder, kToolbarButtonCount, &pictures, &missing));
    CFramePaneFactory panes = RecordingPanes();
    panes.makeResults = MakeFrameResultView;
    m_frame = std::make_unique<CMainFrame>(m_app, panes);
    ASSERT_TRUE(m_frame->Create(pictures));
  }
  void TearDown() override { CHistoryList::GetInstance(kSearchHistory)->Clear(); }

  // Runs command with its condition dialog answered OK from the event loop.
  void RunAccepted(int command) {
    // Dispatch does not return while the modal dialog is open, so the acceptance is queued first
    // and runs inside the dialog's own event loop.
    QTimer::singleShot(0, [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
    });
    EXPECT_TRUE(m_frame->Router().Dispatch(command));
  }
  // Picks the page requests of both search kinds out of everything sent and keeps their order, so
  // front and back are the first and the last search.
  std::vector<CString> SearchRequests() {
    std::vector<CString> found;
    for (const CString& request : m_fake.Script().Requests()) {
      const bool page = request.Find(u"ZPM_SEARCH.METADATA_LIST@") >= 0 || request.Find(u"ZPM_FTR.ARTICLE_LIST@") >= 0;
      if (page) found.push_back(request);
    }
    return found;
  }
  // Needs the real pane chosen in SetUp: the recording fake is not a CResultPane, and the cast
  // would give null.
  CResultPane& Results() { return *dynamic_cast<CResultPane*>(m_frame->GetResultView()); }
  CString Clipboard() const { return FromQString(QApplication::clipboard()->text()); }

  // Declared before the frame, so the frame is destroyed first, while the fake connection still
  // stands.
  ScopedFakeConnection m_fake;
  std::unique_ptr<CMainFrame> m_frame;
};

TEST_F(FrameSearchTest, TheSearchCommandsSendTheirExactRequestsAndRecordThemselves) {
  m_app.condition.m_title = u"論語";
  RunAccepted(ID_BIBLIOGRAPHIC_SEARCH);
  m_app.condition.m_keyword = u"學";
  RunAccepted(ID_FULLTEXT_SEARCH);
  const std::vector<CString> requests = SearchRequests();
  // The count is a lower bound, so just the first and the last request are compared.
  ASSERT_GE(requests.size(), 2u);
  // The title keeps filtering the full-text search.
  EXPECT_EQ(requests.front(), Wrapped(u"request~ZPM_SEARCH.METADATA_LIST@language~936@start~0@number~10@"
                                      u"expr~CIikngikjoCJccgoGGGJGFGMGEDNHEGJHEGMGFccgp@classify_PMWT~1@version~@"));
  EXPECT_EQ(requests.back(), Wrapped(u"request~ZPM_FTR.ARTICLE_LIST@language~936@start~0@number~10@"
                                     u"expr~CIikngikjoCJccgoGGGJGFGMGEDNHEGJHEGMGFccgp@expr2~CIflhiCJ@"
                                     u"classify_PMWT~1@version~@"));
  EXPECT_EQ(CHistoryList::GetInstance(kSearchHistory)->GetCount(), 2);
  EXPECT_EQ(m_app.GetCurrentClassId(), 1);
}

TEST_F(FrameSearchTest, AClickedHitLocatesItsDocumentAndATickLinkTicksTheBook) {
  // The clicks below go to points in the laid-out page, so the window has to be on screen first.
  m_frame->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame.get()));
  Results().View().SetResultHtml(u"<p><a href=\"orvi://b1/c2\">學而</a> <a href=\"select://b1/\">tick</a></p>");
  HtmlPane& pane = *Results().View().Pane();
  calls.clear();
  QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, PointOf(pane, QStringLiteral("學而")));
  // The link says b1/c2 and the tree is asked for B1/C2: the path arrives in upper case.
  EXPECT_EQ(calls, CallLog{"LocateDocument(B1/C2)"});
  QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, PointOf(pane, QStringLiteral("tick")));
  // Here too the id is in upper case, and the slash that ends the link is gone.
  EXPECT_EQ(m_frame->SelectedDois(), Texts{u"B1"});
}

TEST_F(FrameSearchTest, CopyFromThePageAndFromTheResultViewFollowsTheQuota) {
  auto* reader = dynamic_cast<CRecordingReader*>(m_frame->GetTabView());
  ASSERT_NE(reader, nullptr);
  // On tab 1 the copy takes the reader's page text; on tab 0, further down, it takes the selection
  // in the result view.
  reader->SetActiveIndex(1);
  reader->pageSelectedText = u"學而時習之";
  QApplication::clipboard()->clear();
  m_frame->OnCopy();
  EXPECT_EQ(Clipboard(), u"學而時習之");
  reader->SetActiveIndex(0);
  Results().View().SetResultHtml(u"<p>論語</p>");
  HtmlPane& pane = *Results().View().Pane();
  // The cursor that find returns has the match selected, which stands for the user's selection.
  pane.setTextCursor(pane.document()->find(QStringLiteral("論語")));
  m_frame->OnCopy();
  EXPECT_EQ(Clipboard(), u"論語");
  // The limit of two still lets the third copy through; the fourth is refused.
  reader->SetActiveIndex(1);
  reader->pageSelectedText = u"三";
  m_frame->OnCopy();
  EXPECT_EQ(Clipboard(), u"三");
  reader->pageSelectedText = u"四";
  m_frame->OnCopy();
  // A refused copy leaves the clipboard as it was, so the third text is still there.
  EXPECT_EQ(Clipboard(), u"三");
  EXPECT_NE(std::find(messages.begin(), messages.end(), CString(kCopyRefusedText)), messages.end());
}

TEST_F(FrameSearchTest, ASearchHistoryItemRunsAgainFromTheClassANewSearchStartsIn) {
  CSearchCondition stored;
  stored.m_keyword = u"學";
  // The condition goes through its XML form and back before it replaces the application's own.
  m_frame->SearchHost().ShowSearchAgain(stored.ToXml());
  EXPECT_EQ(m_app.condition.m_keyword, u"學");
  EXPECT_EQ(m_app.GetCurrentClassId(), kSearchStartClass);
  const std::vector<CString> requests = SearchRequests();
  ASSERT_FALSE(requests.empty());
  EXPECT_NE(requests.back().Find(u"classify_PMWT~1@"), -1) << requests.back().ToUtf8();
}

}  // namespace
