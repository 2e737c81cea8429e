/*
 * Carries the frame's calls on a pane over to the reader view and its page views. A call that
 * names a tab looks up the page view of that index and falls back to a neutral answer or does
 * nothing when there is none; positions change between POINT and QPoint on the way. In the other
 * direction the pane serves as host of the page views, answering from the app, the router and the
 * tree. The factory at the end bundles this pane with the makers of its neighbours.
 */
#include "ui/frame/reader_view_pane.h"

#include "page/marker_store.h"
#include "page/page_holder.h"
#include "ui/frame/frame_app.h"
#include "ui/frame/frame_stand_ins.h"
#include "ui/platform/command_state.h"
#include "ui/platform/menu_builder.h"
#include "ui/platform/menu_resource.h"
#include "ui/views/holder_page.h"
#include "ui/views/orvi_base_view.h"
#include "ui/views/reader_view.h"
#include "ui/views/tab_view.h"

// The view receives this pane while it is still being built; m_view is declared last, so the other
// members are already set by then. context.results is read here and must not be null, whereas the
// tree may be. The document, app, router and tree are borrowed and must outlive their use here.
CReaderViewPane::CReaderViewPane(const CReaderPaneContext& context)
    : m_doc(context.doc),
      m_app(context.app),
      m_router(context.router),
      m_tree(context.tree),
      m_view(new COrviReaderView(context.doc, context.results->Widget(), this, context.app->GetUiTexts(),
                                 context.parent)) {}

// The frame deletes the result pane first and then this pane; the view goes with it.
CReaderViewPane::~CReaderViewPane() { delete m_view; }

QWidget* CReaderViewPane::Widget() { return m_view; }

int CReaderViewPane::GetActiveIndex() const { return m_view->GetTabView()->GetActiveIndex(); }

void CReaderViewPane::SetActiveIndex(int index) { m_view->GetTabView()->ActivateTab(index); }

// Tab 0 is the result page, not a page view, so it is answered before the lookup.
TabKind CReaderViewPane::GetTabKind(int index) const {
  if (index == 0) return TabKind::kResult;
  const COrviBaseView* view = m_view->GetPageView(index);
  return view ? view->GetKind() : TabKind::kNone;
}

void CReaderViewPane::SetTabText(int index, const CString& text) { m_view->GetTabView()->SetTabText(index, text); }

void CReaderViewPane::SetTabChangedHandler(std::function<void()> handler) {
  m_view->SetTabChangeHandler(std::move(handler));
}

// Without a page view the answer is (0, 0), which a caller can't tell from a view scrolled to its
// start.
QPoint CReaderViewPane::GetScrollPosition(int index) const {
  const COrviBaseView* view = m_view->GetPageView(index);
  if (!view) return QPoint();
  const POINT at = view->GetScrollPosition();
  return QPoint(at.x, at.y);
}

void CReaderViewPane::ScrollTo(int index, QPoint position) {
  if (COrviBaseView* view = m_view->GetPageView(index)) view->ScrollToPosition({position.x(), position.y()});
}

int CReaderViewPane::GetClientWidth(int index) const {
  const COrviBaseView* view = m_view->GetPageView(index);
  if (!view) return 0;
  const RECT client = view->GetClientRect();
  return client.right - client.left;
}

// The holder reports no position as (-1, -1), which becomes nullopt here. Both values must be -1;
// a single negative coordinate is passed on as a position.
std::optional<QPoint> CReaderViewPane::PointToTextPos(int index, double zoom, QPoint scroll, int flag) const {
  const COrviBaseView* view = m_view->GetPageView(index);
  CPageHolder* holder = PageHolderOf(*m_doc);
  if (!view || !holder) return std::nullopt;
  const POINT at = holder->PointToTextPos(*view, zoom, scroll.x(), scroll.y(), flag != 0);
  if (at.x == -1 && at.y == -1) return std::nullopt;
  return QPoint(at.x, at.y);
}

void CReaderViewPane::SendToActiveView(int message, int wParam) {
  if (COrviBaseView* view = m_view->GetActivePageView()) view->HandleMessage(message, wParam, 0);
}

void CReaderViewPane::UpdateViews(UpdateHint hint) { m_view->UpdateAllViews(hint); }

CString CReaderViewPane::GetPageSelectedText(bool keepLines) const {
  const CPageHolder* holder = PageHolderOf(*m_doc);
  if (!holder) return CString();
  // The copy keeps the rows and the note brackets; a search or the dictionary takes the
  // characters alone.
  CString text = holder->GetSelectedText(true, keepLines);
  // Removes whole CR LF pairs and puts nothing in their place, so two rows "ab" and "cd" become
  // "abcd".
  if (!keepLines) text.Replace(u"\r\n", u"");
  return text;
}

// Takes the tab view's current widget rather than the active page view, so the result page can get
// the focus too.
void CReaderViewPane::FocusActiveView() {
  if (QWidget* view = m_view->GetTabView()->currentWidget()) view->setFocus(Qt::ShortcutFocusReason);
}

ToolMode CReaderViewPane::GetToolMode(int index) const {
  const COrviBaseView* view = m_view->GetPageView(index);
  return view ? view->GetToolMode() : kToolNone;
}

void CReaderViewPane::SetToolMode(int index, ToolMode mode, bool makeTool) {
  COrviBaseView* view = m_view->GetPageView(index);
  if (!view) return;
  if (makeTool) {
    view->SetToolMode(mode);
  } else {
    view->WriteToolMode(mode);
  }
}

// A scroll area draws its content on the viewport, so the update goes there and not to the view
// itself. It only queues the painting for the event loop.
void CReaderViewPane::RepaintActiveView() {
  if (COrviBaseView* view = m_view->GetActivePageView()) view->viewport()->update();
}

// With no active page view the point comes back unchanged, still in client coordinates.
QPoint CReaderViewPane::ActiveViewToPagePoint(QPoint client) const {
  const COrviBaseView* view = m_view->GetActivePageView();
  if (!view) return client;
  const POINT at = CMarkerStore::GetInstance()->ViewToPagePoint(client.x(), client.y(), *view);
  return QPoint(at.x, at.y);
}

int CReaderViewPane::ImageMode() const { return m_app->GetImageMode(); }

void CReaderViewPane::RefreshMarkerNode() {
  if (m_tree) m_tree->RefreshMarkerNode();
}

int CReaderViewPane::CodePage() const { return m_app->GetCodePage(); }

CString CReaderViewPane::NoPictureText() const { return m_app->GetUiTexts().GetUiText(u"page_no_picture"); }

// Reads the menu file anew on each call, so the menu follows the code page in force at that
// moment. The program folder must end with a separator, as "res/" is simply appended. The result
// is null when loading fails or finds no popup, and the check on popups must stay ahead of
// front().
QMenu* CReaderViewPane::MakeContextMenu(QWidget* parent) {
  CMenuResource menu;
  const CString path = m_app->GetProgramFolder() + u"res/" + kMenusFileName;
  if (LoadMenuResource(path, ContextMenuId(m_app->GetCodePage()), &menu) != 0 || menu.popups.empty()) return nullptr;
  return MakePopupMenu(menu.popups.front(), {}, *m_router, parent);
}

// The caption is captured by value because the makers run after this function has returned. The
// result pane has to be made before the reader pane, whose constructor asks it for its widget.
CFramePaneFactory ReaderViewPaneFactory(const CString& treeCaption) {
  CFramePaneFactory factory;
  factory.makeTree = [treeCaption](QWidget* parent) { return std::make_unique<CLeftPaneStandIn>(treeCaption, parent); };
  factory.makeResults = [](QWidget* parent) { return std::make_unique<CResultViewStandIn>(parent); };
  factory.makeReader = [](const CReaderPaneContext& context) { return std::make_unique<CReaderViewPane>(context); };
  factory.makePage = MakeHolderPage;
  return factory;
}
