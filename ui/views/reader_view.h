// COrviReaderView: the right pane of the main frame. A flat splitter whose second column stays
// hidden holds the tab view of four tabs: the result page (tab 0, kind 11, the frame's view)
// and the three page views of the document, vertical text (tab 1, kind 5), horizontal text
// (tab 2, kind 3) and page pictures (tab 3, kind 13).
// User-interface thread only.
#pragma once

#include <QWidget>
#include <array>
#include <functional>

#include "ui/views/orvi_base_view.h"

class CFlatSplitterWnd;
class CMyTabView;
class CUiTexts;

// The tab captions' text ids, tab 0 first.
constexpr int kTabCaptionIds[] = {1200006, 1200007, 1200008, 1200009};

class COrviReaderView : public QWidget {
 public:
  // The document outlives the view; resultView (kind 11) becomes tab 0; host (may be null)
  // serves the three page views; the captions are the texts of their ids. The result tab is
  // active at first.
  COrviReaderView(COrviReaderDoc* doc, QWidget* resultView, CPageViewHost* host, const CUiTexts& texts,
                  QWidget* parent = nullptr);

  CMyTabView* GetTabView() const { return m_tabs; }
  CFlatSplitterWnd* GetSplitter() const { return m_splitter; }
  // The page view of tab 1, 2 or 3; null for another index.
  COrviBaseView* GetPageView(int tabIndex) const;
  // The page view of the active tab; null while the result tab is active.
  COrviBaseView* GetActivePageView() const;
  // 11 for the result tab, else the active page view's kind.
  TabKind GetActiveTabKind() const;

  // The captions of the four tabs, after a change of language.
  void SetTabCaptions(const CUiTexts& texts);
  // The frame's answer to every tab change and activation (its message 1042). The frame
  // activates tabs through the tab view's ActivateTab, the reading tab used last among them.
  void SetTabChangeHandler(std::function<void()> handler);
  // The document's update of every page view (hints 1054 and 1053); 1053 repaints the pane.
  void UpdateAllViews(UpdateHint hint);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  CFlatSplitterWnd* m_splitter;
  CMyTabView* m_tabs;
  std::array<COrviBaseView*, 3> m_pageViews{};
};
