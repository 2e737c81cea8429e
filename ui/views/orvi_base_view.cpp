/*
 * Draws the document's current page in a scroll area and turns Qt events into Windows-style
 * messages for the page's tool. Zoom and stored scroll position live in the document, one pair per
 * view group, while the page and its tool are shared; a view therefore sets its zoom on the page
 * again before painting or passing input. A load arrives in OnUpdate, which fits and places the
 * page, and a show or resize before the first paint may redo that. Tool requests come back queued,
 * through PostMessage and PostMarkerRequest, so they run after the tool's own call has ended.
 */
#include "ui/views/orvi_base_view.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include "page/draw_support.h"
#include "page/window_messages.h"
#include "platform/clock.h"
#include "platform/gui/device_context.h"
#include "ui/doc/document.h"
#include "ui/platform/qt_text.h"
#include "ui/views/drag_scroll.h"
#include "ui/views/page_context_menu.h"
#include "ui/views/tool_input.h"
#include "ui/views/view_messages.h"
#include "ui/views/view_page.h"
#include "ui/views/zoom_rules.h"

namespace {

// One switch serves both bars, as the horizontal codes share the values of the vertical ones
// (SB_LINELEFT is SB_LINEUP). A code not listed moves nothing.
QAbstractSlider::SliderAction ActionOf(UINT code) {
  switch (code) {
    case SB_LINEUP: return QAbstractSlider::SliderSingleStepSub;
    case SB_LINEDOWN: return QAbstractSlider::SliderSingleStepAdd;
    case SB_PAGEUP: return QAbstractSlider::SliderPageStepSub;
    case SB_PAGEDOWN: return QAbstractSlider::SliderPageStepAdd;
    case SB_TOP: return QAbstractSlider::SliderToMinimum;
    case SB_BOTTOM: return QAbstractSlider::SliderToMaximum;
    default: return QAbstractSlider::SliderNoAction;
  }
}

}  // namespace

COrviBaseView::COrviBaseView(COrviReaderDoc* doc, CPageViewHost* host, QWidget* parent)
    : QAbstractScrollArea(parent), m_doc(doc), m_host(host != nullptr ? host : &m_defaultHost) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  // Every paint covers its whole area (the page's buffer starts in the background colour), so the
  // tab pane under the view is not painted first: that fill alone went to Qt's thread pool.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  m_dragTimer.setInterval(kDragScrollPeriodMs);
  connect(&m_dragTimer, &QTimer::timeout, this, [this] { OnDragTimer(); });
  // The user's own scrolling (bar, keys) is the position the document keeps for the group.
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    // actionTriggered comes from user actions and triggerAction, not from setValue, so
    // ScrollToPosition leaves the stored position alone.
    connect(bar, &QAbstractSlider::actionTriggered, this, [this] { StoreScrollPosition(); });
  }
}

CViewPage* COrviBaseView::Page() const { return ViewPageOf(*m_doc); }

CViewPage* COrviBaseView::LoadedPage() const {
  CViewPage* page = Page();
  return page != nullptr && page->HasPage() ? page : nullptr;
}

double COrviBaseView::GroupZoom() const { return m_doc->GetZoom(IsGroup1()); }

// The mode is kept even without a page, so the next kMsgReapplyView can bind a tool of it.
int COrviBaseView::SetToolMode(ToolMode mode) {
  m_toolMode = mode;
  if (CViewPage* page = Page()) page->SetTool(mode, this, IsGroup1());
  return 1;
}

// The page and the document take the zoom first because UpdateScrollSizes reads it from the
// document, and the ranges come before ScrollToSelection because the bars clamp to them. The
// position is stored last. A refused zoom changes nothing.
void COrviBaseView::SetZoom(double zoom, bool force) {
  CViewPage* page = Page();
  if (page == nullptr || !AcceptsZoom(zoom, GroupZoom(), force)) return;
  page->SetZoom(zoom);
  m_doc->SetZoom(zoom, IsGroup1());
  viewport()->update();
  UpdateScrollSizes();
  page->ScrollToSelection(kScrollCentre, IsGroup1());
  StoreScrollPosition();
}

QSize COrviBaseView::FitSize() const {
  // A tab view lays out only its shown page; the others take its page area when shown.
  if (isVisible() || parentWidget() == nullptr) return size();
  return parentWidget()->contentsRect().size();
}

// Works with the whole view's size, not the viewport's, so a scroll bar that appears or goes does
// not change the fit. Without a page object the rule gets a page size of zero.
double COrviBaseView::FitZoom(double (*rule)(int width, int height, int pageWidth, int pageHeight)) const {
  const CViewPage* page = Page();
  const SIZE size = page != nullptr ? page->GetPageSize(IsGroup1()) : SIZE();
  const QSize window = FitSize();
  return rule(window.width(), window.height(), size.cx, size.cy);
}

double COrviBaseView::FitWidthZoom() const { return FitZoom(::FitWidthZoom); }

double COrviBaseView::FitHeightZoom() const { return FitZoom(::FitHeightZoom); }

// In group 1 this also sets the page's picture zoom, and does so even when SetZoom then finds the
// value too close to the old one to apply.
double COrviBaseView::LoadFitZoom() {
  if (!IsGroup1()) return FitWidthZoom();
  const double zoom = FitHeightZoom();
  if (CViewPage* page = Page()) page->SetImageZoom(zoom);
  return zoom;
}

void COrviBaseView::OnZoomCommand(int id) {
  if (const auto zoom = ZoomForCommand(id, {GroupZoom(), FitWidthZoom(), FitHeightZoom()})) SetZoom(*zoom, false);
}

void COrviBaseView::ScrollToPageStart() {
  const CViewPage* page = Page();
  const int pageWidth = page != nullptr ? page->GetPageSize(IsGroup1()).cx : 0;
  // The right end of the page, where reading starts: 600 units at zoom 2.0 are 1200 pixels, so a
  // viewport 400 wide starts at x = 800. A page narrower than the viewport starts at 0.
  const int64_t x = int64_t{ZoomedLength(pageWidth, GroupZoom())} - viewport()->width();
  ScrollToPosition({x > 0 ? static_cast<int32_t>(x) : 0, 0});
  StoreScrollPosition();
}

// Returns false only when there is no page object or the emendation could not be shown;
// PlaceAfterLoad then leaves the request standing. Matches win over an anchor: with matches the
// stored position is used and Locate is not called.
bool COrviBaseView::Place(ScrollRequest request) {
  CViewPage* page = Page();
  if (page == nullptr) return false;
  switch (request) {
    case ScrollRequest::kKeep: break;
    case ScrollRequest::kRestore:
    case ScrollRequest::kRestoreAfterTabChange: ScrollToStoredPosition(); break;
    case ScrollRequest::kShowEmendation: return page->ShowEmendation(m_doc->GetEmendationId(), IsGroup1());
    case ScrollRequest::kPlaceByMatch:
    case ScrollRequest::kPlaceFromHistory:
      if (page->HasMatches()) {
        ScrollToStoredPosition();
      } else if (m_doc->GetAnchor().IsEmpty() || !page->Locate(m_doc->GetAnchor(), IsGroup1())) {
        ScrollToPageStart();
      }
      break;
  }
  return true;
}

void COrviBaseView::PlaceAfterLoad() {
  if (Page() == nullptr || !Place(m_doc->GetScrollRequest())) return;
  // Cleared only after success, so the request acts once: the kMsgReapplyView that follows a load
  // then keeps the position.
  m_doc->SetScrollRequest(ScrollRequest::kKeep);
  StoreScrollPosition();
}

// Does the work of a load again for the size the view really got. It acts only while the loaded
// page is unpainted, so a resize after the first paint keeps the user's zoom.
bool COrviBaseView::RefitIfPending() {
  if (!m_fitPending || !isVisible() || size() == m_fittedSize || LoadedPage() == nullptr) return false;
  // Recorded first: new ranges can show or hide a bar, which sends a resize event back into this
  // method, and the equal size then ends it.
  m_fittedSize = size();
  UpdateScrollSizes();
  SetZoom(LoadFitZoom(), false);
  // The document's own request may already be cleared, so the copy taken at the load is used.
  Place(m_loadRequest);
  StoreScrollPosition();
  return true;
}

void COrviBaseView::OnUpdate(UpdateHint hint) {
  if (hint == UpdateHint::kDisplayOptions) {
    viewport()->update();
    return;
  }
  CViewPage* page = Page();
  if (hint != UpdateHint::kPageLoaded || page == nullptr) return;
  page->AttachView(this, IsGroup1());
  UpdateScrollSizes();
  verticalScrollBar()->setValue(0);
  viewport()->update();
  m_fitPending = page->HasPage();
  m_fittedSize = FitSize();
  m_loadRequest = m_doc->GetScrollRequest();
  SetZoom(LoadFitZoom(), false);
  PlaceAfterLoad();
}

RECT COrviBaseView::GetClientRect() const { return {0, 0, viewport()->width(), viewport()->height()}; }

SIZE COrviBaseView::GetTotalSize() const {
  const CViewPage* page = Page();
  if (page == nullptr) return {};
  const SIZE size = page->GetPageSize(IsGroup1());
  return {ZoomedLength(size.cx, GroupZoom()), ZoomedLength(size.cy, GroupZoom())};
}

int COrviBaseView::UpdateScrollSizes() {
  if (Page() == nullptr) return 0;
  // A cleared page keeps the bars: the next page, most often of the same extent, then opens without
  // them hiding and showing again, which lays the view out anew and repaints both bars.
  if (LoadedPage() == nullptr) return 1;
  const SIZE total = GetTotalSize();
  const SIZE client{viewport()->width(), viewport()->height()};
  QScrollBar* horizontal = horizontalScrollBar();
  QScrollBar* vertical = verticalScrollBar();
  // The range is what does not fit: 3600 pixels in a viewport 400 wide give 0 to 3200, and a page
  // smaller than the viewport gives 0 to 0.
  horizontal->setRange(0, static_cast<int>(std::max<int64_t>(0, int64_t{total.cx} - client.cx)));
  vertical->setRange(0, static_cast<int>(std::max<int64_t>(0, int64_t{total.cy} - client.cy)));
  // Steps follow the viewport: one of 400 by 300 pages by 200 either way and steps by 26 across
  // and 30 down. The floor of 1 keeps a tiny view scrollable.
  horizontal->setPageStep(std::max(1, client.cx / 2));
  vertical->setPageStep(std::max(1, 2 * client.cy / 3));
  horizontal->setSingleStep(std::max(1, client.cx / 15));
  vertical->setSingleStep(std::max(1, client.cy / 10));
  return 1;
}

// The bars clamp the point to their ranges, so those must be up to date before this call. The
// document is not told; callers that want the position kept call StoreScrollPosition.
void COrviBaseView::ScrollToPosition(POINT position) {
  horizontalScrollBar()->setValue(position.x);
  verticalScrollBar()->setValue(position.y);
}

void COrviBaseView::ScrollToStoredPosition() {
  const CScrollPoint stored = m_doc->GetScrollPos(IsGroup1());
  ScrollToPosition({stored.x, stored.y});
}

void COrviBaseView::StoreScrollPosition() {
  // The slider's position: during a user action it is ahead of the value it is about to take.
  m_doc->SetScrollPos(horizontalScrollBar()->sliderPosition(), verticalScrollBar()->sliderPosition(), IsGroup1());
}

void COrviBaseView::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_HSCROLL || message == WM_VSCROLL) {
    OnScrollMessage(message, static_cast<UINT>(wParam));
    return;
  }
  CViewPage* page = LoadedPage();
  if (page == nullptr) return;
  switch (message) {
    case kMsgReapplyView:
      // The zoom goes first and the ranges before the placement, so the position is clamped to
      // this view's page size. SetToolMode binds the shared tool to this view and applies a mode
      // that WriteToolMode only noted.
      page->SetZoom(GroupZoom());
      SetToolMode(m_toolMode);
      UpdateScrollSizes();
      PlaceAfterLoad();
      break;
    case kMsgZoomCommand: OnZoomCommand(static_cast<int>(wParam)); break;
    case kMsgContextMenu:
      // The text views of kind 3 have none: it would offer bookmarks where they are not shown.
      if (m_kind == TabKind::kVerticalText || m_kind == TabKind::kFlowedText)
        ShowContextMenu(UnpackToolPoint(wParam), lParam >= 1);
      break;
    case kMsgRefreshMarkers: m_host->RefreshMarkerNode(); break;
    default: break;
  }
}

void COrviBaseView::OnScrollMessage(UINT message, UINT code) {
  if (code == SB_ENDSCROLL) {
    StoreScrollPosition();
    return;
  }
  QScrollBar* bar = message == WM_HSCROLL ? horizontalScrollBar() : verticalScrollBar();
  bar->triggerAction(ActionOf(code));
}

// The document keeps the click itself, while the menu opens 10 pixels to its right: a click at
// (30, 40) opens it at (40, 40), mapped to the screen.
void COrviBaseView::ShowContextMenu(POINT client, bool selected) {
  m_doc->SetMenuPoint(client.x, client.y);
  QMenu* menu = m_host->MakeContextMenu(this);
  if (menu == nullptr) return;
  GreySelectionItems(menu, selected);
  m_host->RunContextMenu(menu, viewport()->mapToGlobal(QPoint(client.x + 10, client.y)));
  // Deleted from the event loop rather than at once, so code still running in the menu or its
  // actions can return.
  menu->deleteLater();
}

void COrviBaseView::OnMarkerRequest(UINT message, const CMarkerRequest& request) {
  // The request was queued, and the page may have gone in the meantime.
  if (LoadedPage() == nullptr) return;
  const bool add = message == kMsgAddBookmark;
  CString note = add ? CString() : request.note;
  if (m_host->AskNote(this, &note)) {
    if (add) {
      m_host->AddBookmark(request, note, orvi::NowSeconds());
    } else {
      m_host->SetBookmarkNote(request, note);
    }
  }
  SetToolMode(m_defaultToolMode);
  if (add) m_host->RefreshMarkerNode();
}

POINT COrviBaseView::GetScrollPosition() const {
  return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

void COrviBaseView::InvalidateRect(const RECT& area, bool) {
  viewport()->update(QRect(area.left, area.top, area.right - area.left, area.bottom - area.top));
}

void COrviBaseView::InvalidateAll(bool) { viewport()->update(); }

void COrviBaseView::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  // Queued on this view: the message runs from the event loop, and Qt drops it if the view is
  // destroyed first.
  QMetaObject::invokeMethod(
      this, [this, message, wParam, lParam] { HandleMessage(message, wParam, lParam); }, Qt::QueuedConnection);
}

void COrviBaseView::PostMarkerRequest(UINT message, const CMarkerRequest& request) {
  QMetaObject::invokeMethod(
      this, [this, message, request] { OnMarkerRequest(message, request); }, Qt::QueuedConnection);
}

void COrviBaseView::SetCursor(const QCursor* cursor) {
  if (cursor != nullptr) viewport()->setCursor(*cursor);
}

bool COrviBaseView::IsKeyDown(int virtualKey) const {
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  if (virtualKey == VK_CONTROL) return held.testFlag(Qt::ControlModifier);
  if (virtualKey == VK_MENU) return held.testFlag(Qt::AltModifier);
  return false;
}

void COrviBaseView::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  CViewPage* page = Page();
  if (page == nullptr) {
    painter.fillRect(event->rect(), Qt::white);
    return;
  }
  page->SetZoom(GroupZoom());
  const QRect area = event->rect();
  CDC dc;
  // QRect's right and bottom are the last pixel inside, RECT's the first outside: a width of 400
  // from 0 gives 399 and needs 400.
  dc.Attach(&painter, RECT{area.left(), area.top(), area.right() + 1, area.bottom() + 1});
  const POINT scroll = GetScrollPosition();
  dc.SetViewportOrg(-scroll.x, -scroll.y);
  page->Draw(&dc, m_drawMode, m_host->ImageMode() | m_drawFlags);
  dc.Detach();
  if (m_drawMode == kPassPicture && page->HasPage() && !page->HasPicture()) DrawNoPictureNotice(&painter);
  // The placement has been seen now, so later resizes keep the zoom.
  if (page->HasPage()) m_fitPending = false;
}

void COrviBaseView::DrawNoPictureNotice(QPainter* painter) {
  QFont font = painter->font();
  font.setPixelSize(std::max(12, viewport()->height() / 30));
  painter->setFont(font);
  painter->setPen(Qt::white);
  painter->drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, ToQString(m_host->NoPictureText()));
}

void COrviBaseView::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  RefitIfPending();
}

void COrviBaseView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  if (RefitIfPending()) return;
  UpdateScrollSizes();
  if (CViewPage* page = Page()) {
    page->ScrollToSelection(kScrollCentre, IsGroup1());
    StoreScrollPosition();
  }
}

void COrviBaseView::scrollContentsBy(int, int) { viewport()->update(); }

void COrviBaseView::hideEvent(QHideEvent* event) {
  // A view hidden while the button is held (another tab shown) gets no release.
  m_dragTimer.stop();
  QAbstractScrollArea::hideEvent(event);
}

LPARAM COrviBaseView::CursorPoint() const { return PackClientPoint(m_cursor.x(), m_cursor.y()); }

void COrviBaseView::RouteToTool(UINT message, WPARAM wParam, LPARAM lParam) {
  CViewPage* page = LoadedPage();
  if (page == nullptr) return;
  // The views share the page and its tool: input that comes before the queued activation of a
  // newly shown tab (or before its first paint) would else be read in the other view's terms.
  if (!page->ToolServes(this)) SetToolMode(m_toolMode);
  // The page has one zoom at a time, and the tool must read the point at this view's.
  page->SetZoom(GroupZoom());
  page->RouteToolMessage(message, wParam, lParam);
}

void COrviBaseView::RouteMouse(UINT message, const QMouseEvent* event) {
  // Noted even without a page: key messages and the drag timer use the last mouse position.
  m_cursor = event->position().toPoint();
  RouteToTool(message, MouseKeyFlags(event->buttons(), event->modifiers()), CursorPoint());
}

void COrviBaseView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Held down, the button scrolls near the edges; the press keeps the mouse until released.
    m_dragTimer.start();
    RouteMouse(WM_LBUTTONDOWN, event);
  } else if (event->button() == Qt::RightButton) {
    RouteMouse(WM_RBUTTONDOWN, event);
  }
}

void COrviBaseView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    m_dragTimer.stop();
    RouteMouse(WM_LBUTTONUP, event);
  } else if (event->button() == Qt::RightButton) {
    RouteMouse(WM_RBUTTONUP, event);
  }
}

void COrviBaseView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt sends this in place of the second press, so a double click does not start the drag timer
  // again.
  if (event->button() == Qt::LeftButton) RouteMouse(WM_LBUTTONDBLCLK, event);
}

void COrviBaseView::mouseMoveEvent(QMouseEvent* event) {
  if (Page() == nullptr) viewport()->setCursor(Qt::ArrowCursor);
  RouteMouse(WM_MOUSEMOVE, event);
}

void COrviBaseView::keyPressEvent(QKeyEvent* event) {
  if (IsViewScrollKey(event->key())) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  // Key down first, then the characters it makes, as Windows sends them: A gives WM_KEYDOWN with
  // 41 and WM_CHAR with 61, both hex.
  if (const int key = VirtualKeyOf(event->key())) RouteToTool(WM_KEYDOWN, static_cast<WPARAM>(key), CursorPoint());
  const QString text = event->text();
  for (const CToolMessage& message : CharMessages(text.toStdU16String(), CursorPoint())) {
    RouteToTool(message.message, message.wParam, message.lParam);
  }
}

void COrviBaseView::keyReleaseEvent(QKeyEvent* event) {
  if (event->isAutoRepeat()) return;
  if (const int key = VirtualKeyOf(event->key())) RouteToTool(WM_KEYUP, static_cast<WPARAM>(key), CursorPoint());
}

void COrviBaseView::wheelEvent(QWheelEvent* event) {
  QAbstractScrollArea::wheelEvent(event);
  StoreScrollPosition();
}

void COrviBaseView::OnDragTimer() {
  // The cursor of the last mouse event serves each tick, so a mouse held still near an edge goes
  // on scrolling.
  const POINT cursor{m_cursor.x(), m_cursor.y()};
  for (const CScrollMessage& message :
       DragScrollMessages(cursor, {viewport()->width(), viewport()->height()}, GetScrollPosition())) {
    PostMessage(message.message, message.code, 0);
  }
}
