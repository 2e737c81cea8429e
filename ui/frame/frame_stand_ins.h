// The panes that later parts replace, as plain stand-ins: the library tree's pane with its
// caption and an empty area, an empty result page, and a reader view of four empty tabs
// (result page, vertical text, horizontal text, page pictures). They keep no data; tests derive
// recording fakes from them. User-interface thread only.
#pragma once

#include <QTabWidget>
#include <QWidget>
#include <array>

#include "ui/frame/frame_panes.h"

class QLabel;

class CLeftPaneStandIn : public QWidget, public CLibraryTreePane {
 public:
  static constexpr int kCaptionHeight = 19;

  CLeftPaneStandIn(const CString& caption, QWidget* parent);
  QWidget* Widget() override { return this; }
  void RebuildTree(int) override {}
  CString GetItemLocation(const CString&) override { return CString(); }

  QLabel* Caption() const { return m_caption; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* m_caption;
  QWidget* m_area;
};

class CResultViewStandIn : public QWidget, public CResultViewPane {
 public:
  explicit CResultViewStandIn(QWidget* parent) : QWidget(parent) {}
  QWidget* Widget() override { return this; }
  void ShowSearchResult(int, const CString&, const CString&) override {}
  void ShowMessages() override {}
  CString GetSelectedText() const override { return CString(); }
};

class CReaderPaneStandIn : public QTabWidget, public CReaderPane {
 public:
  // The result page goes into tab 0; the other tabs are empty.
  CReaderPaneStandIn(CResultViewPane* results, QWidget* parent);

  QWidget* Widget() override { return this; }
  int GetActiveIndex() const override { return currentIndex(); }
  void SetActiveIndex(int index) override;
  int GetTabKind(int index) const override;
  void SetTabText(int index, const CString& text) override;
  // The handler runs from the event loop once the change is done.
  void SetTabChangedHandler(std::function<void()> handler) override;
  QPoint GetScrollPosition(int index) const override;
  void ScrollTo(int index, QPoint position) override;
  int GetClientWidth(int index) const override;
  std::optional<QPoint> PointToTextPos(int, double, QPoint, int) const override { return std::nullopt; }
  void SendToActiveView(int, int) override {}
  void UpdateViews(int) override {}
  CString GetPageSelectedText() const override { return CString(); }

 private:
  std::function<void()> m_tabChanged;
  std::array<QPoint, 4> m_scroll{};
};

// The panes of a frame that has only the stand-ins; its pages never load.
CFramePaneFactory StandInPaneFactory(const CString& treeCaption);
