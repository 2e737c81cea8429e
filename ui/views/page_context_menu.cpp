/*
 * Builds a context menu from a menu resource and disables its selection commands;
 * GreySelectionItems dereferences the menu, so a null result must be ruled out before it is passed
 * on.
 */
#include "ui/views/page_context_menu.h"

#include <QMenu>

#include "ui/platform/command_ids.h"
#include "ui/platform/command_router.h"
#include "ui/platform/menu_builder.h"
#include "ui/platform/menu_resource.h"

QMenu* MakePageContextMenu(const CString& menusPath, int codePage, const std::vector<CAccelerator>& keys,
                           CCommandRouter& router, QWidget* parent) {
  CMenuResource resource;
  // Zero means loaded; testing for an empty list as well keeps front() valid below.
  if (LoadMenuResource(menusPath, ContextMenuId(codePage), &resource) != 0 || resource.popups.empty()) {
    return nullptr;
  }
  return MakePopupMenu(resource.popups.front(), keys, router, parent);
}

void GreySelectionItems(QMenu* menu, bool selected) {
  if (selected) return;
  const auto grey = [menu] {
    for (QAction* action : menu->actions()) {
      const int id = CommandIdOf(action);
      if (id == ID_COPY_SELECTION || id == ID_SEARCH_SELECTION) action->setEnabled(false);
    }
  };
  // Covers the menu as it stands now; the connection repeats it at each opening.
  grey();
  // After the router's own refresh of the items, which runs first as it was connected first.
  QObject::connect(menu, &QMenu::aboutToShow, menu, grey);
}
