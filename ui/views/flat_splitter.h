// CFlatSplitterWnd: the splitter of the main frame and the reader view. Its bars are drawn
// flat (a light and a dark edge over the button face), and a column can be hidden so that the
// panes beside it take its room; a hidden column keeps its width for when it is shown again.
// User-interface thread only.
#pragma once

#include <QSplitter>

class CFlatSplitterWnd : public QSplitter {
 public:
  explicit CFlatSplitterWnd(QWidget* parent = nullptr);

  // Hides the pane of column col (its widget index). When the focus was in it, it moves to the
  // next column's pane, wrapping to column 0.
  void HideColumn(int col);
  int GetHiddenColumn() const { return m_hiddenCol; }
  bool IsFlat() const { return m_flat; }

 protected:
  QSplitterHandle* createHandle() override;

 private:
  int m_hiddenCol = -1;
  bool m_flat = true;
};
