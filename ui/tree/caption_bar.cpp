/*
 * Paints a strip of fixed height with an optional frame, a caption and an optional icon. TextRect
 * is the one place that decides where the text goes; DrawnText elides to its width and paintEvent
 * draws into it, so the two cannot disagree.
 */
#include "ui/tree/caption_bar.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include "ui/platform/qt_text.h"

CCaptionBar::CCaptionBar(const CString& caption, int flags, QWidget* parent) : QWidget(parent), m_captionText(caption) {
  m_iconWidth = style()->pixelMetric(QStyle::PM_SmallIconSize);
  m_iconHeight = m_iconWidth;
  // Without kFrame the other flag bits are dropped as well.
  if (flags & kFrame) m_frameFlags = flags;
  ReadSystemColors();
  // The inner and text colours are read once here and do not follow later palette changes.
  m_innerColor = palette().color(QPalette::Button);
  m_textColor = palette().color(QPalette::WindowText);
  setFont(QApplication::font("QMessageBox"));
  setFixedHeight(kHeight);
}

void CCaptionBar::SetCaptionText(const CString& caption) {
  m_captionText = caption;
  update();
}

void CCaptionBar::ReadSystemColors() {
  const QPalette colors = QApplication::palette();
  m_highlightColor = colors.color(QPalette::Light);
  m_shadowColor = colors.color(QPalette::Dark);
  m_backColor = colors.color(QPalette::Button);
}

QRect CCaptionBar::TextRect(QSize size) const {
  const int height = fontMetrics().height();
  // A font taller than the bar makes top negative, so the text is cut at both edges rather than
  // only below.
  const int top = (size.height() - height) / 2;
  const int right = size.width() - m_iconWidth - m_inset;
  // QRect takes inclusive corners, hence the -1. With width 200, a 16 pixel icon and no inset,
  // right is 184 and the text spans 10 to 183.
  return QRect(QPoint(kTextIndent, top), QPoint(right - 1, top + height - 1));
}

QString CCaptionBar::DrawnText(int width) const {
  const QRect rect = TextRect(QSize(width, height()));
  // A very narrow bar gives a negative width: 20 pixels with a 16 pixel icon gives -6, which is
  // raised to 0.
  return fontMetrics().elidedText(ToQString(m_captionText), Qt::ElideRight, std::max(0, rect.width()));
}

void CCaptionBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect all = rect();
  painter.fillRect(all, m_backColor);
  if (m_frameFlags & kFrame) {
    painter.setPen(m_highlightColor);
    painter.drawLine(all.topLeft(), all.topRight());
    painter.drawLine(all.topLeft(), all.bottomLeft());
    // The shadow lines come second and so own the two corners they share with the highlight lines.
    painter.setPen(m_shadowColor);
    painter.drawLine(all.bottomLeft(), all.bottomRight());
    painter.drawLine(all.topRight(), all.bottomRight());
  }
  if (m_inset != 0) painter.fillRect(all.adjusted(m_inset, m_inset, -m_inset, -m_inset), m_innerColor);
  if (!m_captionText.IsEmpty()) {
    painter.setPen(m_textColor);
    painter.drawText(TextRect(all.size()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     DrawnText(all.width()));
  }
  if (!m_icon.isNull()) {
    const int x = all.right() - m_inset - m_iconWidth - 2;
    const int y = (all.height() - m_iconHeight) / 2;
    m_icon.paint(&painter, QRect(x, y, m_iconWidth, m_iconHeight));
  }
}

void CCaptionBar::changeEvent(QEvent* event) {
  // The frame and background follow a change of the system colours; the text colour stays.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
    ReadSystemColors();
    update();
  }
  QWidget::changeEvent(event);
}
