#include "ui/views/flat_splitter.h"

#include <QPainter>
#include <QSplitterHandle>

namespace {

// A bar drawn as a raised frame, highlight on the top-left and shadow on the bottom-right,
// filled with the button face; a splitter that is not flat draws the style's bar.
class CFlatSplitterHandle : public QSplitterHandle {
 public:
  CFlatSplitterHandle(Qt::Orientation orientation, CFlatSplitterWnd* parent)
      : QSplitterHandle(orientation, parent), m_splitter(parent) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (!m_splitter->IsFlat()) {
      QSplitterHandle::paintEvent(event);
      return;
    }
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, palette().color(QPalette::Button));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(area.topLeft(), area.topRight());
    painter.drawLine(area.topLeft(), area.bottomLeft());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    painter.drawLine(area.topRight(), area.bottomRight());
  }

 private:
  CFlatSplitterWnd* m_splitter;
};

}  // namespace

CFlatSplitterWnd::CFlatSplitterWnd(QWidget* parent) : QSplitter(Qt::Horizontal, parent) {
  setChildrenCollapsible(false);
}

QSplitterHandle* CFlatSplitterWnd::createHandle() { return new CFlatSplitterHandle(orientation(), this); }

void CFlatSplitterWnd::HideColumn(int col) {
  QWidget* pane = widget(col);
  if (pane == nullptr) return;
  m_hiddenCol = col;
  QWidget* focused = focusWidget();
  if (focused != nullptr && (focused == pane || pane->isAncestorOf(focused))) {
    // The next shown column takes the focus, wrapping round to column 0.
    for (int step = 1; step < count(); ++step) {
      QWidget* next = widget((col + step) % count());
      if (!next->isHidden()) {
        next->setFocus();
        break;
      }
    }
  }
  pane->hide();
}
