// The panes of the main window, reached through small interfaces: the library tree on the
// left (library_tree_pane.h of ui/tree), the result view of tab 0 (result_view_pane.h of
// ui/results) and the reader view on the right. Later parts fill them; until then the stand-ins
// of frame_stand_ins.h take their places. Each pane owns its widget; the frame deletes the result
// pane first (its widget lives in the reader pane's tabs), then the reader pane and the tree.
// User-interface thread only.
#pragma once

#include <QPoint>
#include <functional>
#include <memory>
#include <optional>

#include "page/tool_mode.h"
#include "platform/cstring.h"
#include "ui/doc/document_seams.h"
#include "ui/platform/tab_kind.h"
#include "ui/results/result_view_pane.h"
#include "ui/tree/library_tree_pane.h"

class CCommandRouter;
class CFrameApp;
class COrviReaderDoc;
class QWidget;

// The reader view of the right pane: a tab view of four views, tab 0 the result view and the
// page views of kinds 5, 3 and 13 in tabs 1 to 3.
class CReaderPane {
 public:
  virtual ~CReaderPane() = default;
  virtual QWidget* Widget() = 0;
  virtual int GetActiveIndex() const = 0;
  virtual void SetActiveIndex(int index) = 0;
  // The kind of the view of tab index; TabKind::kNone for an index outside.
  virtual TabKind GetTabKind(int index) const = 0;
  virtual void SetTabText(int index, const CString& text) = 0;
  // Called after every change of the active tab, once the change is done.
  virtual void SetTabChangedHandler(std::function<void()> handler) = 0;
  // The scroll position and client width of the page view of tab index.
  virtual QPoint GetScrollPosition(int index) const = 0;
  virtual void ScrollTo(int index, QPoint position) = 0;
  virtual int GetClientWidth(int index) const = 0;
  // The page holder's PointToTextPos for the view of tab index: the page position under the
  // scroll position at zoom, flag as the holder takes it; none without a page.
  virtual std::optional<QPoint> PointToTextPos(int index, double zoom, QPoint scroll, int flag) const = 0;
  // Hands message (1042: re-apply after a tab change; 1047: a zoom command) to the active view.
  virtual void SendToActiveView(int message, int wParam) = 0;
  // The update hint to every view of the document.
  virtual void UpdateViews(UpdateHint hint) = 0;
  // The selected text of the page shown, in the horizontal forms of the punctuation; with
  // keepLines "\r\n" after each row and the note brackets kept (a note that runs on into the
  // next row joined into one), else the characters alone.
  virtual CString GetPageSelectedText(bool keepLines) const = 0;
  // Gives the keys to the view of the active tab.
  virtual void FocusActiveView() {}
  // The tool mode of the page view of tab index; 0 outside the page views.
  virtual ToolMode GetToolMode(int /*index*/) const { return kToolNone; }
  // Gives the page view of tab index the mode; with makeTool the page's tool is also made,
  // bound to that view (the others make theirs when they become active).
  virtual void SetToolMode(int /*index*/, ToolMode /*mode*/, bool /*makeTool*/) {}
  virtual void RepaintActiveView() {}
  // The active page view's client point in page units (the point itself without a page).
  virtual QPoint ActiveViewToPagePoint(QPoint client) const { return client; }
};

// What the reader pane is made with: the result pane (made first, shown in tab 0), the
// document whose pages its views show, the application, the router of the commands of its
// context menus, and the library tree (made before it, deleted after it; may be null) that
// shows the bookmarks its views add or delete.
struct CReaderPaneContext {
  QWidget* parent = nullptr;
  CResultViewPane* results = nullptr;
  COrviReaderDoc* doc = nullptr;
  CFrameApp* app = nullptr;
  CCommandRouter* router = nullptr;
  CLibraryTreePane* tree = nullptr;
};

// What the frame's panes are made by; makePage makes the document's page of every load.
struct CFramePaneFactory {
  std::function<std::unique_ptr<CLibraryTreePane>(QWidget* parent)> makeTree;
  std::function<std::unique_ptr<CResultViewPane>(QWidget* parent)> makeResults;
  std::function<std::unique_ptr<CReaderPane>(const CReaderPaneContext& context)> makeReader;
  DocumentPageFactory makePage;
};
