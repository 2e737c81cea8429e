// The panes of the main window, reached through small interfaces: the library tree on the
// left, the result view of tab 0 and the reader view on the right. Later parts fill them; until
// then the stand-ins of frame_stand_ins.h take their places. Each pane owns its widget; the frame
// deletes the result pane first (its widget lives in the reader pane's tabs), then the reader pane
// and the tree. User-interface thread only.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "page/tool_mode.h"
#include "platform/cstring.h"
#include "ui/doc/document_seams.h"
#include "ui/platform/tab_kind.h"

class CCommandRouter;
class CFrameApp;
class COrviReaderDoc;
class QPrinter;
class QWidget;

// The library tree of the left pane.
class CLibraryTreePane {
 public:
  virtual ~CLibraryTreePane() = default;
  virtual QWidget* Widget() = 0;
  // The modes of RebuildTree: keep the selection (after a language switch), or start from the
  // library's classes (browse, a cleared or changed store).
  static constexpr int kKeepSelection = 0;
  static constexpr int kFromClasses = 1;
  virtual void RebuildTree(int mode) = 0;
  // The tree's display text of a location; "" when it does not list it.
  virtual CString GetItemLocation(const CString& location) = 0;
  // The item images, by their place in the tree's strip; the stand-ins show none.
  virtual void SetItemImages(std::vector<QPixmap> images) { (void)images; }
  // Shows the bookmarks and emendations, or the two histories, again.
  virtual void RefreshMarkerNode() {}
  virtual void RefreshHistoryNodes() {}
  // The location of the previous or next chapter with matches in the book of location; "" when
  // none. The stand-ins know none.
  virtual CString GetAdjacentMatchPage(const CString& location, bool previous) {
    (void)location;
    (void)previous;
    return CString();
  }
  // Selects the chapter of location, which opens it with hitChoice, or opens the location
  // directly when the tree cannot show it; 0 when nothing was opened.
  virtual int SelectOrOpenPage(const CString& location, MatchOperation hitChoice) {
    (void)location;
    (void)hitChoice;
    return 0;
  }
  // Shows the document of a result link (DOI, "/" and a chapter id, "#anchor" or "__TOC") and
  // selects it; 0 when it cannot be shown. The stand-ins show nothing.
  virtual int LocateDocument(const CString& path) {
    (void)path;
    return 0;
  }
};

// The HTML result view, the page of tab 0 (kind 11).
class CResultViewPane {
 public:
  virtual ~CResultViewPane() = default;
  virtual QWidget* Widget() = 0;
  // Shows the result list of the class and the two expressions (catalogue, full text).
  virtual void ShowSearchResult(int classId, const CString& expression, const CString& fulltextExpression) = 0;
  // Shows the server's messages.
  virtual void ShowMessages() = 0;
  // Shows the table of contents of a book (the library tree's book nodes); nothing until the
  // result view exists.
  virtual void ShowTocPage(const CString& doi) { (void)doi; }
  virtual CString GetSelectedText() const = 0;
  // Prints the HTML page shown on the printer; nothing until the result view exists.
  virtual void PrintPage(QPrinter* printer) { (void)printer; }
};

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
  // The selected text of the page shown; with keepLines its note brackets stay, a note that
  // runs on into the next row joined into one, else they are dropped.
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
