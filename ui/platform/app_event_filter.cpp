/*
 * Swallows F5 presses, releases and shortcut overrides, then offers other button and key presses
 * to the press handler; what neither takes goes on to its receiver.
 */
#include "ui/platform/app_event_filter.h"

#include <QEvent>
#include <QKeyEvent>

namespace {

bool IsF5(const QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: return static_cast<const QKeyEvent*>(event)->key() == Qt::Key_F5;
    default: return false;
  }
}

bool IsPress(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::KeyPress: return true;
    default: return false;
  }
}

}  // namespace

bool CAppEventFilter::eventFilter(QObject* watched, QEvent* event) {
  if (IsF5(event)) {
    // An accepted override keeps F5 from every shortcut as well.
    if (event->type() == QEvent::ShortcutOverride) event->accept();
    return true;
  }
  // The handler is tested first because calling an empty std::function throws. Releases skip it,
  // so a used-up press still has its release delivered.
  if (m_pressHandler && IsPress(event) && m_pressHandler()) return true;
  return QObject::eventFilter(watched, event);
}
