/*
 * Keeps two flags up to date from the mouse events and draws an edge over the tool button's own
 * painting: raised while hovered, sunken while pressed. The flags are not set together, since
 * pressing ends the hover and entering is ignored while pressed.
 */
#include "ui/options/hover_button.h"

#include <QPainter>

CHoverButton::CHoverButton(QWidget* parent) : QToolButton(parent) {
  setAutoRaise(true);
  setCursor(Qt::PointingHandCursor);
}

void CHoverButton::SetHover(bool hover) {
  if (m_hover == hover) return;
  m_hover = hover;
  update();
}

void CHoverButton::enterEvent(QEnterEvent* event) {
  if (!m_pressed) SetHover(true);
  QToolButton::enterEvent(event);
}

void CHoverButton::leaveEvent(QEvent* event) {
  SetHover(false);
  QToolButton::leaveEvent(event);
}

void CHoverButton::mousePressEvent(QMouseEvent* event) {
  m_pressed = true;
  SetHover(false);
  QToolButton::mousePressEvent(event);
}

void CHoverButton::mouseReleaseEvent(QMouseEvent* event) {
  // The hover is not restored here: m_hover stays false until the next enter event, even when the
  // pointer never left the button.
  m_pressed = false;
  QToolButton::mouseReleaseEvent(event);
}

void CHoverButton::paintEvent(QPaintEvent* event) {
  QToolButton::paintEvent(event);
  if (!m_hover && !m_pressed) return;
  // Raised: light at top and left, shadow at bottom and right; sunken the other way round.
  QPainter painter(this);
  const QRect r = rect().adjusted(0, 0, -1, -1);
  const QColor light = palette().color(QPalette::Light);
  const QColor shadow = palette().color(QPalette::Dark);
  painter.setPen(m_pressed ? shadow : light);
  painter.drawLine(r.topLeft(), r.topRight());
  painter.drawLine(r.topLeft(), r.bottomLeft());
  painter.setPen(m_pressed ? light : shadow);
  painter.drawLine(r.bottomLeft(), r.bottomRight());
  painter.drawLine(r.topRight(), r.bottomRight());
}
