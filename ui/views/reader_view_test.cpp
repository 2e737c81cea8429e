// The reader view: its four tabs and their captions, the tab-change handler queued after every
// change, the reading tab, the hidden second column and the flat splitter's least size.
#include "ui/views/reader_view.h"

#include <QLabel>
#include <QTest>

#include "tests/support/test_paths.h"
#include "ui/platform/command_state.h"
#include "ui/platform/qt_text.h"
#include "ui/platform/ui_text.h"
#include "ui/views/flat_splitter.h"
#include "ui/views/tab_view.h"
#include "ui/views/view_test_fixture.h"

namespace {

CUiTexts Texts(int codePage) { return CUiTexts(CString::FromUtf8(orvi::test::SourceDir() + "/"), codePage); }

class ReaderViewTest : public view_test::ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    m_reader = std::make_unique<COrviReaderView>(&m_doc, new QLabel, &m_host, Texts(936));
    m_reader->SetTabChangeHandler([this] { m_changes.push_back(m_reader->GetTabView()->GetActiveIndex()); });
    m_reader->resize(500, 400);
    m_reader->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_reader.get()));
  }

  std::unique_ptr<COrviReaderView> m_reader;
  std::vector<int> m_changes;  // the active tab each time the handler ran
};

TEST_F(ReaderViewTest, FourTabsWithTheirKindsDrawingValuesAndCaptions) {
  CMyTabView* tabs = m_reader->GetTabView();
  ASSERT_EQ(tabs->count(), 4);
  EXPECT_EQ(tabs->GetActiveIndex(), 0);
  EXPECT_EQ(m_reader->GetActiveTabKind(), TabKind::kResult);
  EXPECT_EQ(m_reader->GetActivePageView(), nullptr);
  const struct {
    int kind;
    int drawMode;
    int drawFlags;
  } views[] = {{5, 3, 0x200000}, {13, 3, 0}, {3, 1, 0x200000}};
  for (int tab = 1; tab <= 3; ++tab) {
    const COrviBaseView* view = m_reader->GetPageView(tab);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(tabs->widget(tab), view);
    EXPECT_EQ(static_cast<int>(view->GetKind()), views[tab - 1].kind);
    EXPECT_EQ(view->GetDrawMode(), views[tab - 1].drawMode);
    EXPECT_EQ(view->GetDrawFlags(), views[tab - 1].drawFlags);
  }
  EXPECT_EQ(m_reader->GetPageView(0), nullptr);
  EXPECT_EQ(m_reader->GetPageView(4), nullptr);

  for (int codePage : {936, 950, 932}) {
    m_reader->SetTabCaptions(Texts(codePage));
    for (int tab = 0; tab < 4; ++tab) {
      const CString caption = Texts(codePage).GetUiTextById(kTabCaptionIds[tab]);
      EXPECT_FALSE(caption.IsEmpty()) << codePage << " " << tab;
      EXPECT_EQ(FromQString(tabs->tabText(tab)), caption) << codePage << " " << tab;
    }
  }
  EXPECT_EQ(FromQString(tabs->tabText(1)), u"縦書き");
}

TEST_F(ReaderViewTest, ATabChangeRunsTheHandlerOnceAfterTheChange) {
  CMyTabView* tabs = m_reader->GetTabView();
  tabs->setCurrentIndex(3);  // as a click on the tab does
  EXPECT_TRUE(m_changes.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(m_changes, std::vector<int>{3});
  EXPECT_EQ(m_reader->GetActiveTabKind(), TabKind::kPagePicture);
  EXPECT_EQ(m_reader->focusWidget(), m_reader->GetPageView(3));  // its keys go to the page

  // The program's activations: once each, even when the tab is already active, and nothing
  // activated for an index outside the tabs.
  m_changes.clear();
  tabs->ActivateTab(0);
  tabs->ActivateTab(0);
  tabs->ActivateTab(7);
  QCoreApplication::processEvents();
  EXPECT_EQ(m_changes, (std::vector<int>{0, 0, 0}));
  tabs->ActivateTab(2);
  QCoreApplication::processEvents();
  EXPECT_EQ(m_reader->GetActiveTabKind(), TabKind::kFlowedText);
}

TEST_F(ReaderViewTest, UpdatesReachEveryPageView) {
  m_script.sizeA = {300, 300};
  m_script.sizeB = {300, 300};
  m_docHost.m_update = [this](UpdateHint hint) { m_reader->UpdateAllViews(hint); };
  OpenPage(u"D/c1", ScrollRequest::kKeep);
  m_docHost.m_update = nullptr;
  // Each page view fitted its group: both groups moved off 1.0.
  EXPECT_NE(m_doc.GetZoom(true), 1.0);
  EXPECT_NE(m_doc.GetZoom(false), 1.0);
  EXPECT_EQ(m_doc.GetZoom(true), m_reader->GetPageView(1)->FitHeightZoom());
  EXPECT_EQ(m_doc.GetZoom(false), m_reader->GetPageView(2)->FitWidthZoom());
}

// Counts the paint events a widget receives.
class PaintCount : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return QObject::eventFilter(watched, event);
  }
};

TEST_F(ReaderViewTest, APageViewRepaintsAloneWithoutTheTabPaneUnderIt) {
  m_docHost.m_update = [this](UpdateHint hint) { m_reader->UpdateAllViews(hint); };
  OpenPage(u"D/c1", ScrollRequest::kKeep);
  m_docHost.m_update = nullptr;
  CMyTabView* tabs = m_reader->GetTabView();
  tabs->ActivateTab(1);
  QCoreApplication::processEvents();
  QWidget* viewport = m_reader->GetPageView(1)->viewport();
  PaintCount pane;
  PaintCount page;
  tabs->installEventFilter(&pane);
  viewport->installEventFilter(&page);
  viewport->update();
  QCoreApplication::processEvents();
  EXPECT_EQ(page.paints, 1);
  // The view paints its whole area; painting the pane first doubled the fill of a page's paint.
  EXPECT_EQ(pane.paints, 0);
}

TEST_F(ReaderViewTest, TheSecondColumnStaysHiddenAndTheSplitterKeepsTenPixels) {
  CFlatSplitterWnd* splitter = m_reader->GetSplitter();
  ASSERT_EQ(splitter->count(), 2);
  EXPECT_EQ(splitter->GetHiddenColumn(), 1);
  EXPECT_TRUE(splitter->widget(1)->isHidden());
  EXPECT_TRUE(splitter->IsFlat());
  EXPECT_EQ(splitter->geometry(), QRect(0, 0, 500, 400));
  m_reader->resize(5, 5);
  QCoreApplication::processEvents();
  EXPECT_EQ(splitter->size(), QSize(10, 10));
}

TEST(FlatSplitterTest, HidingTheColumnWithTheFocusMovesItOn) {
  EnsureGuiApplication();
  CFlatSplitterWnd splitter;
  auto* first = new QLabel(&splitter);
  auto* second = new QLabel(&splitter);
  auto* third = new QLabel(&splitter);
  for (QLabel* pane : {first, second, third}) {
    pane->setFocusPolicy(Qt::StrongFocus);
    splitter.addWidget(pane);
  }
  splitter.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&splitter));
  third->setFocus();
  splitter.HideColumn(2);
  EXPECT_EQ(splitter.focusWidget(), first);  // wrapped round to column 0
  EXPECT_TRUE(third->isHidden());
  splitter.HideColumn(0);
  EXPECT_EQ(splitter.focusWidget(), second);
  EXPECT_EQ(splitter.GetHiddenColumn(), 0);
}

}  // namespace
