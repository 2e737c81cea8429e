/*
 * Builds a placeholder tree pane, a raised caption above an empty white area, and places both by
 * hand at each resize.
 */
#include "ui/frame/frame_stand_ins.h"

#include <QLabel>

#include "ui/platform/qt_text.h"

namespace {

QWidget* WhiteArea(QWidget* parent) {
  auto* area = new QWidget(parent);
  // Without this flag the widget would not paint the palette's window colour.
  area->setAutoFillBackground(true);
  QPalette palette = area->palette();
  palette.setColor(QPalette::Window, Qt::white);
  area->setPalette(palette);
  return area;
}

}  // namespace

CLeftPaneStandIn::CLeftPaneStandIn(const CString& caption, QWidget* parent)
    : QWidget(parent), m_caption(new QLabel(ToQString(caption), this)), m_area(WhiteArea(this)) {
  m_caption->setAlignment(Qt::AlignCenter);
  m_caption->setFrameShape(QFrame::Panel);
  m_caption->setFrameShadow(QFrame::Raised);
}

void CLeftPaneStandIn::resizeEvent(QResizeEvent*) {
  // The caption across the top, the tree one pixel below it.
  m_caption->setGeometry(0, 0, width(), kCaptionHeight);
  // A pane 15 high would give 15 - 19 - 1 = -5, so the height is held at 0.
  m_area->setGeometry(0, kCaptionHeight + 1, width(), std::max(0, height() - kCaptionHeight - 1));
}
