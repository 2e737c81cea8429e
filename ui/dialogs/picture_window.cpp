/*
 * Draws text onto the picture windows and centres them on the screen.
 */
#include "ui/dialogs/picture_window.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/gui/gdi_objects.h"
#include "ui/platform/qt_text.h"

void DrawPictureText(QPainter& painter, int x, int y, const CString& text, const CString& face) {
  if (text.IsEmpty()) return;
  CFont font;
  font.CreateFont(14, 0, 0, 0, 100, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
  painter.setFont(font.ToQFont());
  painter.setBackgroundMode(Qt::TransparentMode);
  // drawText takes the baseline, so the ascent is added to put the cell's top at y.
  painter.drawText(QPoint(x, y + painter.fontMetrics().ascent()), ToQString(text));
}

void CentreOnScreen(QWidget& window) {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // rect() is relative to the window, so the difference is its new top-left corner.
    window.move(screen->availableGeometry().center() - window.rect().center());
  }
}
