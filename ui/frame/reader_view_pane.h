// The reader view as the frame's right pane: the tab view of the result page and the three
// page views, whose pages come from the page holder, with the context menu of the code page
// dispatching through the frame's router. User-interface thread only.
#pragma once

#include <memory>

#include "ui/frame/frame_panes.h"
#include "ui/views/page_view_host.h"

class COrviBaseView;
class COrviReaderView;

class CReaderViewPane : public CReaderPane, private CPageViewHost {
 public:
  explicit CReaderViewPane(const CReaderPaneContext& context);
  ~CReaderViewPane() override;

  COrviReaderView* View() const { return m_view; }

  // CReaderPane.
  QWidget* Widget() override;
  int GetActiveIndex() const override;
  void SetActiveIndex(int index) override;
  TabKind GetTabKind(int index) const override;
  void SetTabText(int index, const CString& text) override;
  void SetTabChangedHandler(std::function<void()> handler) override;
  QPoint GetScrollPosition(int index) const override;
  void ScrollTo(int index, QPoint position) override;
  int GetClientWidth(int index) const override;
  std::optional<QPoint> PointToTextPos(int index, double zoom, QPoint scroll, int flag) const override;
  void SendToActiveView(int message, int wParam) override;
  void UpdateViews(UpdateHint hint) override;
  CString GetPageSelectedText(bool keepLines) const override;
  void FocusActiveView() override;
  ToolMode GetToolMode(int index) const override;
  void SetToolMode(int index, ToolMode mode, bool makeTool) override;
  void RepaintActiveView() override;
  QPoint ActiveViewToPagePoint(QPoint client) const override;

 private:
  // CPageViewHost.
  int ImageMode() const override;
  QMenu* MakeContextMenu(QWidget* parent) override;
  void RefreshMarkerNode() override;
  int CodePage() const override;
  CString NoPictureText() const override;

  COrviReaderDoc* m_doc;
  CFrameApp* m_app;
  CCommandRouter* m_router;
  CLibraryTreePane* m_tree;
  COrviReaderView* m_view;
};

// The panes of the reader now: the stand-ins of the tree and the results beside the reader
// view, over the page holder.
CFramePaneFactory ReaderViewPaneFactory(const CString& treeCaption);
