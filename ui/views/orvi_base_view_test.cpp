// The page views over a recording page: fitting and placing after a load, zoom, scrolling,
// the tool's input, the context menu and the bookmark notes, and harmless input without a page.
#include "ui/views/orvi_base_view.h"

#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include "page/page_tool.h"
#include "page/window_messages.h"
#include "tests/support/test_paths.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/command_router.h"
#include "ui/platform/menu_resource.h"
#include "ui/views/page_context_menu.h"
#include "ui/views/tool_input.h"
#include "ui/views/view_messages.h"
#include "ui/views/view_test_fixture.h"
#include "ui/views/zoom_rules.h"

namespace {

using view_test::ViewTest;
using Texts = std::vector<CString>;

// A page view that records what it posts to itself before it handles it.
class RecordingView : public COrviBaseView {
 public:
  using COrviBaseView::COrviBaseView;
  using COrviBaseView::OnDragTimer;

  // The drag timer posts through this virtual method, so its scroll messages are seen here before
  // they are queued.
  void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    m_posted.push_back({message, static_cast<UINT>(wParam)});
    COrviBaseView::PostMessage(message, wParam, lParam);
  }
  std::vector<std::pair<UINT, UINT>> m_posted;
};

// Passes each document update to the views made so far, in the order they were made. The views are
// held by QPointer because a test owns them and may destroy one while others go on; a dead one
// then reads as null.
class BaseViewTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    m_docHost.m_update = [this](UpdateHint hint) {
      for (const QPointer<COrviBaseView>& view : m_views) {
        if (view) view->OnUpdate(hint);
      }
    };
  }
  // The callback captures the fixture, and m_views is destroyed before the base fixture's members,
  // so it is taken off first.
  void TearDown() override { m_docHost.m_update = nullptr; }

  // A shown view of the kind, 400 x 300, updated with the document's page loads.
  std::unique_ptr<RecordingView> MakeView(TabKind kind) {
    auto view = std::make_unique<RecordingView>(&m_doc, &m_host);
    m_views.push_back(view.get());
    view->SetKind(kind);
    view->resize(400, 300);
    view->show();
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return view;
  }
  // Only the calls of one kind.
  Texts Calls(const CString& prefix) const {
    Texts found;
    for (const CString& call : m_pageCalls) {
      // Matched from the start of the text: SetZoom does not pick up SetImageZoom, and a prefix
      // with its comma, such as Tool(100, names one message exactly.
      if (call.Left(prefix.GetLength()) == prefix) found.push_back(call);
    }
    return found;
  }
  std::vector<QPointer<COrviBaseView>> m_views;
};

// A move of the mouse to the point, with no button held.
void MoveMouse(QWidget* viewport, QPoint point) {
  QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton, Qt::NoButton, {});
  QCoreApplication::sendEvent(viewport, &move);
}

// The document has no page object here, so each kind goes through the early returns of the view.
// An update, a zoom command and a tool message must leave zoom, host and paint as they were.
TEST_F(BaseViewTest, WithoutAPageEveryInputIsHarmless) {
  for (TabKind kind : {TabKind::kVerticalText, TabKind::kPagePicture, TabKind::kFlowedText}) {
    auto view = MakeView(kind);
    view->viewport()->setCursor(Qt::CrossCursor);
    MoveMouse(view->viewport(), QPoint(50, 50));
    EXPECT_EQ(view->viewport()->cursor().shape(), Qt::ArrowCursor);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    view->OnDragTimer();
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(view.get(), Qt::Key_Down);
    QTest::keyClick(view.get(), Qt::Key_PageDown);
    // With a page loaded, these arguments could zoom to 3.0 or open a menu.
    for (UINT message : {kMsgReapplyView, kMsgZoomCommand, kMsgContextMenu, kMsgRefreshMarkers}) {
      view->HandleMessage(message, ID_ZOOM_300, 1);
    }
    view->PostMarkerRequest(kMsgAddBookmark, CMarkerRequest{u"1", 2, 3, u"", 0});
    view->OnZoomCommand(ID_ZOOM_IN);
    view->OnUpdate(UpdateHint::kPageLoaded);
    // Runs the queued marker request, which has to end before it asks for a note.
    QCoreApplication::processEvents();
    EXPECT_EQ(view->UpdateScrollSizes(), 0);
    EXPECT_EQ(m_doc.GetZoom(view->IsGroup1()), 1.0);
    EXPECT_TRUE(m_host.m_calls.empty());
    const QImage shown = view->viewport()->grab().toImage();
    for (QPoint at : {QPoint(0, 0), QPoint(199, 149), QPoint(shown.width() - 1, shown.height() - 1)}) {
      EXPECT_EQ(shown.pixel(at) & 0xFFFFFF, 0xFFFFFFu) << static_cast<int>(kind);
    }
  }
}

TEST_F(BaseViewTest, ALoadFitsTheHeightInTheTextViewsAndTheWidthInThePictureView) {
  auto vertical = MakeView(TabKind::kVerticalText);
  // This view is of the flowed kind, so it belongs to group 0 and its load fits the width.
  auto pictures = MakeView(TabKind::kFlowedText);
  m_pageCalls.clear();
  ASSERT_EQ(m_doc.OpenLocation(u"论语", u"D/c1", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
  // A: 600 x 900 in 400 x 300 is wide: (300 - 4) / 900. B: 1200 x 800 is narrow: (400 - 24) / 1200.
  const double fitHeight = 296.0 / 900;
  const double fitWidth = 376.0 / 1200;
  EXPECT_DOUBLE_EQ(m_doc.GetZoom(true), fitHeight);
  EXPECT_DOUBLE_EQ(m_doc.GetZoom(false), fitWidth);
  EXPECT_DOUBLE_EQ(vertical->FitHeightZoom(), fitHeight);
  const Texts attach = Calls(u"AttachView");
  EXPECT_EQ(attach, (Texts{u"AttachView(1)", u"AttachView(0)"}));
  // Only the text views set the picture cache's zoom.
  EXPECT_EQ(Calls(u"SetImageZoom").size(), 1u);
  // Page lengths are cut to whole pixels: 600 at 296 / 900 is 197.33 and becomes 197.
  EXPECT_EQ(vertical->GetTotalSize(),
            (SIZE{static_cast<int32_t>(600 * fitHeight), static_cast<int32_t>(900 * fitHeight)}));
  // A second load at the same fit keeps the zoom: nothing to change by more than 0.001.
  m_pageCalls.clear();
  // Called directly, so only this view answers: it works out the same fit and SetZoom refuses it.
  vertical->OnUpdate(UpdateHint::kPageLoaded);
  EXPECT_TRUE(Calls(u"SetZoom").empty());
}

TEST_F(BaseViewTest, PlacementRequestsAfterALoad) {
  auto view = MakeView(TabKind::kVerticalText);
  OpenPage(u"D/c1", ScrollRequest::kKeep);
  m_doc.SetZoom(2.0, true);  // A: 1200 x 1800 at this zoom
  // The zoom was written to the document, not through the view, so the ranges have to be brought
  // up to date by hand.
  view->UpdateScrollSizes();
  const CScrollPoint stored{150, 400};
  // The viewport's width rather than 400, since a vertical bar may take part of the view.
  const POINT pageStart{1200 - view->GetClientRect().right, 0};
  // The scripted page records Locate and ShowEmendation but does not scroll, so {10, 20}, where
  // each case begins, means that the view itself moved nothing. Matches beat the anchor row9;
  // without them, an anchor that is empty or not found leads to the page start. An emendation that
  // cannot be shown leaves its request in place.
  const struct {
    ScrollRequest request;
    bool hasMatches;
    CString anchor;
    bool locates;
    bool showsEmendation;
    POINT position;
    ScrollRequest requestAfter;
    CString call;
  } cases[] = {
      {ScrollRequest::kKeep, false, u"", true, true, {10, 20}, ScrollRequest::kKeep, u""},
      {ScrollRequest::kRestore, false, u"", true, true, {150, 400}, ScrollRequest::kKeep, u""},
      {ScrollRequest::kRestoreAfterTabChange, false, u"", true, true, {150, 400}, ScrollRequest::kKeep, u""},
      {ScrollRequest::kShowEmendation, false, u"", true, true, {10, 20}, ScrollRequest::kKeep, u"ShowEmendation(7)"},
      {ScrollRequest::kShowEmendation,
       false,
       u"",
       true,
       false,
       {10, 20},
       ScrollRequest::kShowEmendation,
       u"ShowEmendation(7)"},
      {ScrollRequest::kPlaceByMatch, true, u"row9", true, true, {150, 400}, ScrollRequest::kKeep, u""},
      {ScrollRequest::kPlaceByMatch, false, u"row9", true, true, {10, 20}, ScrollRequest::kKeep, u"Locate(row9)"},
      {ScrollRequest::kPlaceFromHistory, false, u"row9", false, true, pageStart, ScrollRequest::kKeep, u"Locate(row9)"},
      {ScrollRequest::kPlaceFromHistory, false, u"", true, true, pageStart, ScrollRequest::kKeep, u""},
  };
  for (const auto& entry : cases) {
    const CString location = entry.anchor.IsEmpty() ? CString(u"D/c1:p1") : u"D/c1:p1#" + entry.anchor;
    ASSERT_EQ(m_doc.OpenLocation(u"论语", location, entry.request, MatchOperation::kFirst), 0);
    // The load fitted the zoom anew, and 2.0 is needed again for the expected positions.
    m_doc.SetZoom(2.0, true);
    view->UpdateScrollSizes();
    // The load may have used the request up already, so it is set again for the call under test.
    m_doc.SetScrollRequest(entry.request);
    m_script.hasMatches = entry.hasMatches;
    m_script.locates = entry.locates;
    m_script.showsEmendation = entry.showsEmendation;
    m_doc.SetEmendationId(7);
    // Set after the load, which stores a position of its own; the ScrollToPosition that follows
    // does not.
    m_doc.SetScrollPos(stored.x, stored.y, true);
    view->ScrollToPosition({10, 20});
    m_pageCalls.clear();
    view->PlaceAfterLoad();
    EXPECT_EQ(view->GetScrollPosition(), entry.position)
        << static_cast<int>(entry.request) << " " << entry.anchor.ToUtf8();
    EXPECT_EQ(m_doc.GetScrollRequest(), entry.requestAfter) << static_cast<int>(entry.request);
    const Texts expected = entry.call.IsEmpty() ? Texts{} : Texts{entry.call};
    // A row names at most one call, so an extra Locate or ShowEmendation fails it as well.
    Texts placing = Calls(u"ShowEmendation");
    for (const CString& call : Calls(u"Locate")) placing.push_back(call);
    EXPECT_EQ(placing, expected) << static_cast<int>(entry.request);
    // Only a placement that succeeded stores the position; an emendation still waiting leaves the
    // stored one alone.
    if (entry.requestAfter == ScrollRequest::kKeep) {
      const CScrollPoint kept = m_doc.GetScrollPos(true);
      EXPECT_EQ((POINT{kept.x, kept.y}), entry.position) << static_cast<int>(entry.request);
    }
  }
}

TEST_F(BaseViewTest, ZoomCommandsReachTheGroupThroughTheFrameMessage) {
  auto text = MakeView(TabKind::kPagePicture);
  auto pictures = MakeView(TabKind::kFlowedText);
  OpenPage();
  const double picturesFit = m_doc.GetZoom(false);
  text->HandleMessage(kMsgZoomCommand, ID_ZOOM_100, 0);
  // Each step multiplies by 1.2. Six steps from 1.0 give 2.985984; the seventh would give about
  // 3.58, above the limit of 3.0, so the last four change nothing.
  for (int step = 0; step < 10; ++step) text->HandleMessage(kMsgZoomCommand, ID_ZOOM_IN, 0);
  EXPECT_DOUBLE_EQ(m_doc.GetZoom(true), 2.985984);
  EXPECT_EQ(m_doc.GetZoom(false), picturesFit);
  pictures->HandleMessage(kMsgZoomCommand, ID_ZOOM_300, 0);
  // The limit itself is accepted: 1200 by 800 at 3.0 is 3600 by 2400.
  EXPECT_EQ(m_doc.GetZoom(false), 3.0);
  EXPECT_EQ(pictures->GetTotalSize(), (SIZE{3600, 2400}));
  EXPECT_EQ(pictures->horizontalScrollBar()->maximum(), 3600 - pictures->GetClientRect().right);
  m_pageCalls.clear();
  pictures->HandleMessage(kMsgZoomCommand, ID_ZOOM_FIT_WIDTH, 0);
  EXPECT_DOUBLE_EQ(m_doc.GetZoom(false), pictures->FitWidthZoom());
  // One accepted zoom change centres the selection once; 4 is how kScrollCentre is recorded.
  EXPECT_EQ(Calls(u"ScrollToSelection"), Texts{u"ScrollToSelection(4)"});
}

TEST_F(BaseViewTest, AClearedPageKeepsTheBarsSoTheNextPageOfTheSameExtentOpensWithoutAChange) {
  m_script.sizeB = {600, 1200};  // taller than the view at the width's fit
  auto pictures = MakeView(TabKind::kFlowedText);
  OpenPage();
  QScrollBar* vertical = pictures->verticalScrollBar();
  QCoreApplication::processEvents();
  const int maximum = vertical->maximum();
  ASSERT_GT(maximum, 0);
  int rangeChanges = 0;
  // Connected after the first load: setRange with unchanged limits emits nothing, so any count
  // here means that the bar was changed on the way.
  QObject::connect(vertical, &QAbstractSlider::rangeChanged, [&rangeChanges] { ++rangeChanges; });
  // After this the page object holds no page, and UpdateScrollSizes returns before it touches the
  // ranges.
  m_doc.ClearPage();
  QCoreApplication::processEvents();
  EXPECT_EQ(vertical->maximum(), maximum);
  EXPECT_TRUE(vertical->isVisible());
  OpenPage();
  QCoreApplication::processEvents();
  EXPECT_EQ(rangeChanges, 0);
  m_script.sizeB = {600, 300};
  OpenPage();
  EXPECT_EQ(vertical->maximum(), 0);  // a smaller page: the bars follow it
}

TEST_F(BaseViewTest, TheFrameMessageReappliesZoomToolAndPlacement) {
  auto view = MakeView(TabKind::kVerticalText);
  OpenPage(u"D/c1", ScrollRequest::kRestoreAfterTabChange);
  m_doc.SetZoom(0.5, true);
  // At 0.5 the page is 300 by 450, so a viewport 300 high can scroll 150 down: y = 60 is in range,
  // and x can only be 0.
  m_doc.SetScrollPos(0, 60, true);
  view->SetToolMode(kToolPlaceBookmark);
  // Set again, because the load above has used it up.
  m_doc.SetScrollRequest(ScrollRequest::kRestoreAfterTabChange);
  m_pageCalls.clear();
  view->HandleMessage(kMsgReapplyView, 0, 0);
  EXPECT_EQ(m_pageCalls.front(), u"SetZoom(0.500000)");
  // 12 is the recorded value of kToolPlaceBookmark, 1 the group.
  EXPECT_EQ(Calls(u"SetTool"), Texts{u"SetTool(12,1)"});
  EXPECT_EQ(view->GetScrollPosition(), (POINT{0, 60}));
  EXPECT_EQ(m_doc.GetScrollRequest(), ScrollRequest::kKeep);
}

TEST_F(BaseViewTest, TheToolGetsEveryKeyButPageUpAndPageDown) {
  auto view = MakeView(TabKind::kVerticalText);
  OpenPage();
  // Enlarged to 1200 by 1800 so that the Page keys have room to scroll.
  view->SetZoom(2.0, false);
  view->ScrollToPosition({0, 100});
  m_pageCalls.clear();
  QTest::keyClick(view.get(), Qt::Key_A);
  QTest::keyClick(view.get(), Qt::Key_Left);
  QTest::keyClick(view.get(), Qt::Key_Delete);
  QTest::keyClick(view.get(), Qt::Key_F3, Qt::ShiftModifier);
  // A, Left, Delete, Shift and F3, each pressed and released.
  EXPECT_EQ(Calls(u"Tool(100,").size(), 5u);
  // In the recorded texts the numbers are hexadecimal: 100 is WM_KEYDOWN, 101 WM_KEYUP and 102
  // WM_CHAR, followed by the key or character.
  EXPECT_EQ(Calls(u"Tool(101,").size(), 5u);
  EXPECT_EQ(Calls(u"Tool(100,41,").size(), 1u);
  EXPECT_EQ(Calls(u"Tool(100,10,").size(), 1u);
  EXPECT_EQ(Calls(u"Tool(100,25,").size(), 1u);
  EXPECT_EQ(Calls(u"Tool(100,2e,").size(), 1u);
  EXPECT_EQ(Calls(u"Tool(100,72,").size(), 1u);
  EXPECT_EQ(Calls(u"Tool(102,61,").size(), 1u);  // the character of A
  m_pageCalls.clear();
  QTest::keyClick(view.get(), Qt::Key_PageDown);
  // In a viewport 300 high a page step is 200: 100 becomes 300, then 100, then 0, where the bar
  // stops.
  EXPECT_GT(view->GetScrollPosition().y, 100);
  QTest::keyClick(view.get(), Qt::Key_PageUp);
  QTest::keyClick(view.get(), Qt::Key_PageUp);
  EXPECT_EQ(view->GetScrollPosition().y, 0);
  EXPECT_TRUE(Calls(u"Tool(100,").empty());
  // The scrolling of the keys is the position the document keeps.
  EXPECT_EQ(m_doc.GetScrollPos(true).y, 0);
}

TEST_F(BaseViewTest, MouseInputGoesToTheToolAndTheDragTimerRunsWhileTheButtonIsHeld) {
  auto view = MakeView(TabKind::kFlowedText);
  OpenPage();
  // At 1.0 the page is 1200 by 800, wider than the view, so it can scroll sideways.
  view->HandleMessage(kMsgZoomCommand, ID_ZOOM_100, 0);
  m_pageCalls.clear();
  QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 150));
  EXPECT_TRUE(view->IsDragTimerActive());
  // The point is packed with y in the high word: 150 is 0x96, so (5, 150) is 960005.
  EXPECT_EQ(Calls(u"Tool(201,"), Texts{FormatText(u"Tool(201,%x,%x)", MK_LBUTTON | MK_CONTROL, (150 << 16) | 5)});
  // At the left edge, scrolled fully left: nothing.
  view->OnDragTimer();
  EXPECT_TRUE(view->m_posted.empty());
  view->ScrollToPosition({30, 0});
  view->OnDragTimer();
  using Posted = std::vector<std::pair<UINT, UINT>>;
  EXPECT_EQ(view->m_posted, (Posted{{WM_HSCROLL, SB_LINELEFT}, {WM_VSCROLL, SB_ENDSCROLL}}));
  QCoreApplication::processEvents();
  // The queued line left has run: a step is a fifteenth of the viewport's width, about 26 pixels,
  // so it takes x from 30 to about 4.
  EXPECT_LT(view->GetScrollPosition().x, 30);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(5, 150));
  EXPECT_FALSE(view->IsDragTimerActive());
  EXPECT_EQ(Calls(u"Tool(202,").size(), 1u);
  // The right edge scrolls on even at the end of the page.
  view->m_posted.clear();
  QTest::mousePress(view->viewport(), Qt::RightButton, {}, QPoint(398, 150));
  EXPECT_FALSE(view->IsDragTimerActive());
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(398, 150));
  view->ScrollToPosition({100000, 0});
  view->OnDragTimer();
  EXPECT_EQ(view->m_posted, (Posted{{WM_HSCROLL, SB_LINERIGHT}, {WM_VSCROLL, SB_ENDSCROLL}}));
  EXPECT_EQ(Calls(u"Tool(204,").size(), 1u);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, QPoint(398, 150));
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
  EXPECT_EQ(Calls(u"Tool(203,").size(), 1u);
  // Hidden while held (another tab shown), the view gets no release: the timer stops anyway.
  QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(40, 40));
  view->hide();
  EXPECT_FALSE(view->IsDragTimerActive());
}

TEST_F(BaseViewTest, InputBeforeATabsActivationTakesTheToolAndZoomOfItsOwnView) {
  auto printed = MakeView(TabKind::kVerticalText);
  auto flowed = MakeView(TabKind::kFlowedText);
  OpenPage();
  m_doc.SetZoom(0.5, false);
  // Binds the shared tool to the printed view, so the flowed one finds it serving another.
  printed->SetToolMode(kToolSelect);
  m_pageCalls.clear();
  // The flowed view is shown and pressed before anything rebinds the shared page's tool.
  QTest::mousePress(flowed->viewport(), Qt::LeftButton, {}, QPoint(5, 150));
  QTest::mouseRelease(flowed->viewport(), Qt::LeftButton, {}, QPoint(5, 150));
  ASSERT_GE(m_pageCalls.size(), 3u);
  // The order counts: the tool is bound, then the zoom set, and only then is the press passed on.
  EXPECT_EQ(m_pageCalls[0], FormatText(u"SetTool(%d,0)", static_cast<int>(kToolSelect)));
  EXPECT_EQ(m_pageCalls[1], u"SetZoom(0.500000)");
  EXPECT_EQ(m_pageCalls[2].Left(9), u"Tool(201,");
  // Bound once: the release goes straight to the tool.
  EXPECT_EQ(Calls(u"SetTool").size(), 1u);
}

// Builds the real menu from the resource file with a command state that enables all five items, so
// a grey item can come only from the view's own rule for selections.
class ContextMenuTest : public BaseViewTest {
 protected:
  void SetUp() override {
    BaseViewTest::SetUp();
    for (int id :
         {ID_SEARCH_SELECTION, ID_COPY_SELECTION, ID_ADD_EMENDATION, ID_DELETE_EMENDATION, ID_ADD_BOOKMARK_WITH_NOTE}) {
      m_router.SetHandler(id, [](int) {});
    }
    m_router.SetStateSource([] {
      CCommandState state;
      state.activeTabKind = TabKind::kVerticalText;
      state.activeViewExists = true;
      state.hasPage = true;
      state.hasPageSelectedText = true;
      state.selectionRecordNamesSelection = true;
      state.emendationAtSelection = true;
      return state;
    });
    m_host.m_menuFactory = [this](QWidget* parent) {
      return MakePageContextMenu(CString::FromUtf8(orvi::test::SourceDir() + "/res/") + kMenusFileName, 936, {},
                                 m_router, parent);
    };
  }
  // Whether each command item of the last menu was enabled, in order.
  std::vector<bool> Enabled() const {
    std::vector<bool> enabled;
    for (const auto& item : m_host.m_menuItems) enabled.push_back(item.second);
    return enabled;
  }
  CCommandRouter m_router;
};

TEST_F(ContextMenuTest, OpensInTheVerticalAndPictureViewsWithSelectionItemsGreyWithoutASelection) {
  // Loaded before the views are made, so they get no load update; the menu asks only for a loaded
  // page.
  OpenPage();
  for (TabKind kind : {TabKind::kVerticalText, TabKind::kFlowedText}) {
    auto view = MakeView(kind);
    m_host.m_menuPoints.clear();
    view->HandleMessage(kMsgContextMenu, PackToolPoint(30, 40), 0);
    ASSERT_EQ(m_host.m_menuPoints.size(), 1u) << static_cast<int>(kind);
    // The menu opens 10 pixels right of the click at (30, 40), while the document keeps the click
    // itself.
    EXPECT_EQ(m_host.m_menuPoints[0], view->viewport()->mapToGlobal(QPoint(40, 40)));
    EXPECT_EQ(m_doc.GetMenuPoint().x, 30);
    EXPECT_EQ(m_doc.GetMenuPoint().y, 40);
    // Search, copy, add emendation, delete emendation, add bookmark: the first two are grey
    // whatever the frame's rules say.
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, true, true, true})) << static_cast<int>(kind);
    // lParam is the size of the selection; 1 or more leaves the items as the frame's rules set
    // them.
    view->HandleMessage(kMsgContextMenu, PackToolPoint(30, 40), 2);
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, true, true, true})) << static_cast<int>(kind);
  }
  auto horizontal = MakeView(TabKind::kPagePicture);
  m_host.m_menuPoints.clear();
  horizontal->HandleMessage(kMsgContextMenu, PackToolPoint(30, 40), 2);
  EXPECT_TRUE(m_host.m_menuPoints.empty());
}

TEST_F(BaseViewTest, BookmarkRequestsAskForTheNoteAndRestoreTheDefaultTool) {
  auto view = MakeView(TabKind::kVerticalText);
  OpenPage();
  view->SetToolMode(kToolPlaceBookmark);
  m_pageCalls.clear();
  // Stands for a note confirmed with OK; the reset below stands for Cancel.
  m_host.m_noteAnswer = CString(u"按语");
  view->PostMarkerRequest(kMsgAddBookmark, CMarkerRequest{u"3", 40, 50, u"", 0});
  EXPECT_TRUE(m_host.m_calls.empty());  // queued, not at once
  QCoreApplication::processEvents();
  EXPECT_EQ(m_host.m_calls, (Texts{u"AskNote()", u"AddBookmark(3,40,50,按语)", u"RefreshMarkerNode"}));
  // kToolSelect, recorded as 3, replaces the bookmark tool.
  EXPECT_EQ(Calls(u"SetTool"), Texts{u"SetTool(3,1)"});
  EXPECT_EQ(view->GetToolMode(), kToolSelect);

  m_host.m_calls.clear();
  m_host.m_noteAnswer = CString(u"新注");
  view->PostMarkerRequest(kMsgEditBookmark, CMarkerRequest{u"3", 1, 2, u"旧注", 9});
  QCoreApplication::processEvents();
  // An edit starts from the old note and, unlike an added bookmark, asks for no refresh of the
  // markers.
  EXPECT_EQ(m_host.m_calls, (Texts{u"AskNote(旧注)", u"SetBookmarkNote(3,9,新注)"}));

  // Cancelled: nothing stored, the tool is restored all the same.
  m_host.m_calls.clear();
  m_host.m_noteAnswer.reset();
  view->SetToolMode(kToolPlaceBookmark);
  m_pageCalls.clear();
  view->PostMarkerRequest(kMsgAddBookmark, CMarkerRequest{u"3", 40, 50, u"", 0});
  QCoreApplication::processEvents();
  // Adding refreshes the markers even when the note was cancelled.
  EXPECT_EQ(m_host.m_calls, (Texts{u"AskNote()", u"RefreshMarkerNode"}));
  EXPECT_EQ(Calls(u"SetTool"), Texts{u"SetTool(3,1)"});
  m_host.m_calls.clear();
  view->HandleMessage(kMsgRefreshMarkers, 0, 0);
  EXPECT_EQ(m_host.m_calls, Texts{u"RefreshMarkerNode"});
}

TEST_F(BaseViewTest, PaintingDrawsThePageWithTheViewsModeAndFlags) {
  auto view = MakeView(TabKind::kVerticalText);
  view->SetDrawMode(3);
  view->SetDrawFlags(0x200000);
  OpenPage();
  m_pageCalls.clear();
  // repaint() paints before it returns, whereas update() would wait for the event loop.
  view->viewport()->repaint();
  // The flags are recorded in hexadecimal; the image mode adds no bit here.
  EXPECT_EQ(Calls(u"Draw"), Texts{u"Draw(3,200000)"});
  // At the group's zoom first: the three views share one page.
  EXPECT_EQ(m_pageCalls.front().Left(8), u"SetZoom(");
}

}  // namespace
