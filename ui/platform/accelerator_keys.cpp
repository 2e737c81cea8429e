/*
 * Turns each table entry into a window-wide QShortcut that dispatches its command through the
 * router, and deletes those shortcuts again.
 */
#include "ui/platform/accelerator_keys.h"

#include <QWidget>

void CAcceleratorKeys::Install(QWidget* window, const std::vector<CAccelerator>& table, CCommandRouter& router) {
  Clear();
  for (const CAccelerator& entry : table) {
    auto* shortcut = new QShortcut(entry.key, window);
    shortcut->setContext(Qt::WindowShortcut);
    const int command = entry.command;
    QObject::connect(shortcut, &QShortcut::activated, shortcut, [&router, command] { router.Dispatch(command); });
    m_shortcuts.emplace_back(shortcut);
  }
}

void CAcceleratorKeys::Clear() {
  // The QPointer is null for a shortcut that went with its window, and deleting null does nothing.
  for (const QPointer<QShortcut>& shortcut : m_shortcuts) delete shortcut.data();
  m_shortcuts.clear();
}
