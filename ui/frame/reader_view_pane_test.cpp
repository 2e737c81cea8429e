#include "ui/frame/reader_view_pane.h"

#include <QApplication>
#include <QPrinter>
#include <QTest>
#include <filesystem>

#include "page/marker_store.h"
#include "page/page_holder.h"
#include "page/page_root.h"
#include "tests/support/command_output.h"
#include "ui/frame/frame_test_fixture.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/fake_data_source.h"
#include "ui/views/holder_page.h"
#include "ui/views/orvi_base_view.h"
#include "ui/views/reader_view.h"
#include "ui/views/tab_view.h"
#include "ui/views/view_test_fixture.h"

namespace {

class ReaderViewPaneTest : public FrameTest {
 protected:
  std::unique_ptr<CMainFrame> MakeViewFrame() {
    m_fake.Script().ScriptReply(u"request~ZPM_PAGE@", CFakeReply::Text(view_test::kTwoRowPageXml));
    m_app.connection = CDataSource::GetInstance(0);
    CFramePictures pictures;
    CString missing;
    EXPECT_TRUE(LoadFramePictures(m_app.programFolder, kToolbarButtonCount, &pictures, &missing));
    auto frame = std::make_unique<CMainFrame>(m_app, ReaderViewPaneFactory(u"书库"));
    EXPECT_TRUE(frame->Create(pictures));
    frame->resize(900, 600);
    frame->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
    return frame;
  }

  ScopedFakeConnection m_fake;
};

// The frame on the real reader view: its tabs, an opened page in the reading tab, the zoom
// commands on the page view, and the reading place kept from text to pictures and back.
TEST_F(ReaderViewPaneTest, TheFrameDrivesTheReaderViewAndItsPageViews) {
  auto frame = MakeViewFrame();
  CReaderPane* pane = frame->GetTabView();
  const TabKind kinds[] = {TabKind::kResult, TabKind::kVerticalText, TabKind::kFlowedText, TabKind::kPagePicture};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pane->GetTabKind(i), kinds[i]) << i;
  EXPECT_EQ(pane->GetTabKind(4), TabKind::kNone);
  EXPECT_EQ(frame->GetActiveTabKind(), TabKind::kResult);
  EXPECT_FALSE(frame->Router().GetCommandUi(ID_ZOOM_IN).enabled);

  ASSERT_EQ(frame->GetReaderDoc()->OpenLocation(u"千字文", u"D/c1:p1", ScrollRequest::kRestore, MatchOperation::kFirst),
            0);
  Settle();
  EXPECT_EQ(frame->GetActiveTabKind(), TabKind::kVerticalText);
  CPageHolder* holder = PageHolderOf(*frame->GetReaderDoc());
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(holder->HasPage());

  const double zoom = frame->GetReaderDoc()->GetZoom(true);
  EXPECT_TRUE(frame->Router().Dispatch(ID_ZOOM_IN));
  EXPECT_GT(frame->GetReaderDoc()->GetZoom(true), zoom);
  EXPECT_TRUE(frame->Router().Dispatch(ID_ZOOM_300));
  EXPECT_DOUBLE_EQ(frame->GetReaderDoc()->GetZoom(true), 3.0);

  // To the pictures and back: the page position found in one view places the other.
  pane->SetActiveIndex(3);
  Settle();
  EXPECT_EQ(frame->GetLastTabIndex(), 3);
  EXPECT_TRUE(pane->PointToTextPos(3, frame->GetReaderDoc()->GetZoom(false), pane->GetScrollPosition(3), 0));
  pane->SetActiveIndex(2);
  Settle();
  EXPECT_EQ(frame->GetLastTabIndex(), 2);
  EXPECT_GT(pane->GetClientWidth(2), 0);
  EXPECT_TRUE(pane->GetPageSelectedText(false).IsEmpty());

  // The language switch relabels the real tabs.
  frame->Router().Dispatch(ID_LANGUAGE_932);
  auto* view = static_cast<COrviReaderView*>(pane->Widget());
  EXPECT_EQ(FromQString(view->GetTabView()->tabText(3)), m_app.texts.GetUiTextById(1200009));
}

// Printing the shown page, by the print command and by the views' own, leaves the screen's
// page, its zoom, the view and the markers store as they were: a bookmark added afterwards lands
// on the screen's page.
TEST_F(ReaderViewPaneTest, PrintingLeavesTheScreensPageTheViewAndTheMarkersStoreAsTheyWere) {
  CMarkerStore* store = CMarkerStore::GetInstance();
  ASSERT_EQ(store->Load(CString::FromUtf8(ScratchPath("reader_mark.xml"))), 1);
  auto frame = MakeViewFrame();
  const std::string pdf = ScratchPath("page.pdf");
  frame->SetPrintDialog([&pdf](QPrinter* printer) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(pdf));
    return true;
  });
  ASSERT_EQ(frame->GetReaderDoc()->OpenLocation(u"千字文", u"D/c1:p1", ScrollRequest::kRestore, MatchOperation::kFirst),
            0);
  Settle();
  CPageHolder* holder = PageHolderOf(*frame->GetReaderDoc());
  ASSERT_TRUE(holder != nullptr && holder->HasPage());
  auto* view = static_cast<COrviReaderView*>(frame->GetTabView()->Widget())->GetPageView(1);
  CPageRoot* root = holder->GetPage();
  const double zoom = root->GetZoom();
  const QPoint scroll = frame->GetTabView()->GetScrollPosition(1);
  const QImage shown = view->viewport()->grab().toImage();

  for (const int command : {ID_PRINT_PAGE, ID_FILE_PRINT}) {
    std::filesystem::remove(pdf);
    EXPECT_TRUE(frame->Router().Dispatch(command));
    Settle();
    EXPECT_EQ(orvi::test::PdfPageCount(pdf), 1) << command;
    EXPECT_EQ(holder->GetPage(), root);
    EXPECT_DOUBLE_EQ(root->GetZoom(), zoom);
    EXPECT_EQ(frame->GetTabView()->GetScrollPosition(1), scroll);
    EXPECT_EQ(view->viewport()->grab().toImage(), shown);
  }
  EXPECT_TRUE(messages.empty()) << messages.front().ToUtf8();
  ASSERT_EQ(store->AddMarker(u"12", 350, 30, u"按", 0), 1);
  ASSERT_NE(root->GetSingleSelected(), nullptr);
  EXPECT_EQ(root->GetSingleSelected()->GetType(), kElementMarker);
  frame.reset();
  CMarkerStore::ReleaseInstance();
}

}  // namespace
