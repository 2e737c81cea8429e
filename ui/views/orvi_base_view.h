// COrviBaseView: a page view. It shows the document's loaded page in one of the three
// arrangements of the reader view's tabs (vertical text, horizontal text, page pictures),
// scrolls and zooms it, places it after every load, scrolls while the left button is held near
// an edge, and hands keys and mouse input to the page's mouse tool, whose requests (context
// menu, bookmark notes, markers refresh) come back to it as messages. It holds no page of its
// own: every page operation goes through the document's current page, so a view without one
// paints white and takes input harmlessly.
// User-interface thread only.
#pragma once

#include <QAbstractScrollArea>
#include <QPoint>
#include <QSize>
#include <QTimer>

#include "page/page_view.h"
#include "page/tool_mode.h"
#include "ui/doc/document_seams.h"
#include "ui/platform/scroll_request.h"
#include "ui/platform/tab_kind.h"
#include "ui/views/page_view_host.h"

class COrviReaderDoc;
class QPainter;
class CViewPage;

class COrviBaseView : public QAbstractScrollArea, public CPageView {
 public:
  // doc outlives the view; host may be null (the defaults of CPageViewHost).
  COrviBaseView(COrviReaderDoc* doc, CPageViewHost* host, QWidget* parent = nullptr);

  // The settings the reader view makes after creation. The printed kinds form view group 1 (the
  // page as printed, its arrangement A: vertical text and the page pictures), every other kind
  // group 0 (the text flowed horizontally, arrangement B).
  void SetKind(TabKind kind) { m_kind = kind; }
  TabKind GetKind() const { return m_kind; }
  bool IsGroup1() const { return IsPrintedTabKind(m_kind); }
  void SetDrawMode(int mode) { m_drawMode = mode; }
  void SetDrawFlags(int flags) { m_drawFlags = flags; }
  int GetDrawMode() const { return m_drawMode; }
  int GetDrawFlags() const { return m_drawFlags; }

  // Makes the page's tool one of the mode, bound to this view; 1.
  int SetToolMode(ToolMode mode);
  ToolMode GetToolMode() const { return m_toolMode; }
  // Only the mode: the view makes its tool of it when it becomes active again.
  void WriteToolMode(ToolMode mode) { m_toolMode = mode; }

  // Sets the zoom of the view's group: ignored outside 0.05 to 3.0, when it is within 0.001 of
  // the group's zoom and not forced, and without a page.
  void SetZoom(double zoom, bool force);
  // The fit values for the size the view has when shown (FitSize).
  double FitWidthZoom() const;
  double FitHeightZoom() const;
  // The view's size once shown; before, the area its tab view gives the shown tab, which this
  // view takes when it is shown (a tab not yet shown still has Qt's first size).
  QSize FitSize() const;
  // Zoom commands 32771 to 32782.
  void OnZoomCommand(int id);
  // The first column of the page (pages are read from the right), at the top.
  void ScrollToPageStart();
  // Applies the document's placement request and then clears it; the emendation request is kept while the
  // emendation cannot be shown.
  void PlaceAfterLoad();
  // The document's update: hint 1054 (a page loaded or cleared) fits and places the new page,
  // hint 1053 repaints. Until the view first paints the page, a show or resize that changes
  // its size fits and places the page again.
  void OnUpdate(UpdateHint hint);
  // The scroll range of the page at the group's zoom; 0 without a page, else 1.
  int UpdateScrollSizes();

  // The frame's and the tools' messages: 1042, 1047, 1074, 1078, and the scroll messages. The
  // page messages act only while the document holds a loaded page.
  void HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  bool IsDragTimerActive() const { return m_dragTimer.isActive(); }

  // CPageView. The total size is the page's at the group's zoom; a scroll stays in the range.
  POINT GetScrollPosition() const override;
  void ScrollToPosition(POINT position) override;
  RECT GetClientRect() const override;
  SIZE GetTotalSize() const override;
  bool IsWindowVisible() const override { return isVisible(); }
  void InvalidateRect(const RECT& area, bool erase) override;
  void InvalidateAll(bool erase) override;
  void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostMarkerRequest(UINT message, const CMarkerRequest& request) override;
  // The tools' emphasis and page-mark texts need no answer from a view.
  void SendTextMessage(UINT, const CString&, LPARAM) override {}
  void SetCursor(const QCursor* cursor) override;
  bool IsKeyDown(int virtualKey) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void hideEvent(QHideEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  // One tick of the drag timer: the scroll messages for the cursor's place.
  void OnDragTimer();

 private:
  // The document's page, null before the first; LoadedPage only while it holds a page.
  CViewPage* Page() const;
  CViewPage* LoadedPage() const;
  double GroupZoom() const;
  // The zoom rule's value for the page's size and FitSize.
  double FitZoom(double (*rule)(int width, int height, int pageWidth, int pageHeight)) const;
  // The zoom a load fits the page to: the height in group 1 (which sets the pictures' zoom
  // too), the width in group 0.
  double LoadFitZoom();
  // The placement of a load's request; false while an emendation cannot be shown yet.
  bool Place(ScrollRequest request);
  // Fits and places the page again when its load was fitted for a size the view no longer
  // has and the view has not painted it yet; true when it did.
  bool RefitIfPending();
  // The page tabs' notice on a page without a picture.
  void DrawNoPictureNotice(QPainter* painter);
  // The tool's input: routed only while a page is loaded.
  void RouteToTool(UINT message, WPARAM wParam, LPARAM lParam);
  void RouteMouse(UINT message, const QMouseEvent* event);
  LPARAM CursorPoint() const;
  void OnScrollMessage(UINT message, UINT code);
  void ShowContextMenu(POINT client, bool selected);
  void OnMarkerRequest(UINT message, const CMarkerRequest& request);
  void ScrollToStoredPosition();
  void StoreScrollPosition();

  COrviReaderDoc* m_doc;
  CPageViewHost m_defaultHost;
  CPageViewHost* m_host;
  QTimer m_dragTimer;
  QPoint m_cursor;
  ToolMode m_defaultToolMode = kToolSelect;
  ToolMode m_toolMode = kToolSelect;
  int m_drawMode = 1;
  int m_drawFlags = 0;
  TabKind m_kind = TabKind::kUnassigned;
  // Set by a load until the page is first painted: the fit of the load was made for
  // m_fittedSize, with the placement request m_loadRequest.
  bool m_fitPending = false;
  QSize m_fittedSize;
  ScrollRequest m_loadRequest = ScrollRequest::kKeep;
};
