/*
 * Builds Qt menus from menu entries by one recursive walk that serves the menu bar and the
 * standalone popups alike. Items become actions made by the router, and each menu filled gets a
 * hook that refreshes those actions whenever it is about to open. The hooks hold the router by
 * reference, so it must outlive the menus.
 */
#include "ui/platform/menu_builder.h"

#include <QList>

#include "ui/platform/qt_text.h"

namespace {

// Keeps the order of the table, because Qt takes the first key of the list as the action's primary
// shortcut.
QList<QKeySequence> KeysOf(int command, const std::vector<CAccelerator>& keys) {
  QList<QKeySequence> found;
  for (const CAccelerator& entry : keys) {
    if (entry.command == command) found.append(entry.key);
  }
  return found;
}

void AddEntries(QMenu* menu, const std::vector<CMenuEntry>& entries, const std::vector<CAccelerator>& keys,
                CCommandRouter& router) {
  for (const CMenuEntry& entry : entries) {
    switch (entry.kind) {
      case CMenuEntry::Kind::kSeparator: menu->addSeparator(); break;
      case CMenuEntry::Kind::kPopup:
        AddEntries(menu->addMenu(ToQString(entry.text)), entry.children, keys, router);
        break;
      case CMenuEntry::Kind::kItem: {
        QAction* action = router.MakeAction(entry.command, ToQString(entry.text), menu);
        // Shown beside the item; only an open menu reacts to it, the window's keys do the rest.
        action->setShortcuts(KeysOf(entry.command, keys));
        action->setShortcutContext(Qt::WidgetShortcut);
        menu->addAction(action);
        break;
      }
    }
  }
  // Each nested menu connects its own refresh through the recursion. Actions with command id 0 are
  // left alone.
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, &router] {
    for (QAction* action : menu->actions()) {
      if (CommandIdOf(action) != 0) router.UpdateAction(action);
    }
  });
}

}  // namespace

void FillMenuBar(QMenuBar* bar, const CMenuResource& menu, const std::vector<CAccelerator>& keys,
                 CCommandRouter& router) {
  // Later, not now: the language commands run from an item of these very menus.
  for (QAction* action : bar->actions()) {
    // Clearing the bar only removes the actions and the menus would stay as its children, so their
    // deletion has to be requested first, while the actions still lead to them.
    if (action->menu() != nullptr) action->menu()->deleteLater();
  }
  bar->clear();
  for (const CMenuEntry& popup : menu.popups) {
    AddEntries(bar->addMenu(ToQString(popup.text)), popup.children, keys, router);
  }
}

QMenu* MakePopupMenu(const CMenuEntry& popup, const std::vector<CAccelerator>& keys, CCommandRouter& router,
                     QWidget* parent) {
  auto* menu = new QMenu(ToQString(popup.text), parent);
  AddEntries(menu, popup.children, keys, router);
  return menu;
}
