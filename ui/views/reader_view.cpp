/*
 * Assembles a pane of one supplied result widget and three page views over the same document. The
 * constructor fills the tabs in a fixed order, and the lookups, captions and draw settings all
 * depend on that order. Queries start from the active tab index, while document updates go
 * straight to the stored page views, whichever tab is showing.
 */
#include "ui/views/reader_view.h"

#include <algorithm>

#include "page/draw_support.h"
#include "ui/platform/command_state.h"
#include "ui/platform/ui_text.h"
#include "ui/views/flat_splitter.h"
#include "ui/views/tab_view.h"
#include "ui/views/view_messages.h"

namespace {

struct PageViewSettings {
  TabKind kind;
  int drawMode;
  int drawFlags;
};

// Tabs 1, 2 and 3, under the captions vertical text, horizontal text and page picture: the page
// as printed with its picture blocks, the text flowed horizontally (arrangement B) and the page's
// picture over the page as printed.
constexpr PageViewSettings kPageViews[] = {
    {TabKind::kVerticalText, kViewPassWithPictures, kDrawArrangementA},
    {TabKind::kFlowedText, kViewPassWithPictures, 0},
    {TabKind::kPagePicture, kPassPicture, kDrawArrangementA},
};

// The splitter keeps at least this much room, however small the pane.
constexpr int kMinSplitterSide = 10;

}  // namespace

// Members are initialised in declaration order, so m_splitter exists before it becomes the parent
// of m_tabs.
COrviReaderView::COrviReaderView(COrviReaderDoc* doc, QWidget* resultView, CPageViewHost* host, const CUiTexts& texts,
                                 QWidget* parent)
    : QWidget(parent), m_splitter(new CFlatSplitterWnd(this)), m_tabs(new CMyTabView(m_splitter)) {
  auto* secondTabs = new CMyTabView(m_splitter);
  m_splitter->addWidget(m_tabs);
  m_splitter->addWidget(secondTabs);
  // Column 1 exists only once both tab views have been added.
  m_splitter->HideColumn(1);
  m_tabs->addTab(resultView, QString());
  // Entry i of kPageViews becomes tab i + 1, so the table and m_pageViews must keep the same
  // length.
  for (size_t i = 0; i < m_pageViews.size(); ++i) {
    auto* view = new COrviBaseView(doc, host, m_tabs);
    view->SetKind(kPageViews[i].kind);
    view->SetDrawMode(kPageViews[i].drawMode);
    view->SetDrawFlags(kPageViews[i].drawFlags);
    m_pageViews[i] = view;
    m_tabs->addTab(view, QString());
  }
  SetTabCaptions(texts);
  m_tabs->setCurrentIndex(0);
}

COrviBaseView* COrviReaderView::GetPageView(int tabIndex) const {
  // Tab 2 gives m_pageViews[1]; 0 and 4 give null.
  return tabIndex >= 1 && tabIndex <= 3 ? m_pageViews[static_cast<size_t>(tabIndex - 1)] : nullptr;
}

COrviBaseView* COrviReaderView::GetActivePageView() const { return GetPageView(m_tabs->GetActiveIndex()); }

TabKind COrviReaderView::GetActiveTabKind() const {
  const COrviBaseView* view = GetActivePageView();
  return view != nullptr ? view->GetKind() : TabKind::kResult;
}

void COrviReaderView::SetTabCaptions(const CUiTexts& texts) {
  // Runs to the tab count, so a further tab would need its own entry in kTabCaptionIds.
  for (int i = 0; i < m_tabs->count(); ++i) m_tabs->SetTabText(i, texts.GetUiTextById(kTabCaptionIds[i]));
}

void COrviReaderView::SetTabChangeHandler(std::function<void()> handler) {
  m_tabs->SetChangeHandler(std::move(handler));
}

void COrviReaderView::UpdateAllViews(UpdateHint hint) {
  for (COrviBaseView* view : m_pageViews) view->OnUpdate(hint);
  if (hint == UpdateHint::kDisplayOptions) update();
}

void COrviReaderView::resizeEvent(QResizeEvent*) {
  // No layout manages the splitter, so it is sized by hand; a 5 by 5 pane still gets a 10 by 10
  // splitter.
  m_splitter->setGeometry(0, 0, std::max(width(), kMinSplitterSide), std::max(height(), kMinSplitterSide));
}
