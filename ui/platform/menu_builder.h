// Menus as widgets, made from the menu resources: each item is an action of the command router
// and shows the first accelerator key of its command. The keys themselves are routed by
// CAcceleratorKeys, whatever menu is shown. User-interface thread only.
#pragma once

#include <QMenu>
#include <QMenuBar>
#include <vector>

#include "ui/platform/accelerator_table.h"
#include "ui/platform/command_router.h"
#include "ui/platform/menu_resource.h"

// Replaces the menus of bar by the popups of menu; the old ones are deleted once control is back
// in the event loop. Each menu brings its items up to date with the router's rules when it opens.
void FillMenuBar(QMenuBar* bar, const CMenuResource& menu, const std::vector<CAccelerator>& keys,
                 CCommandRouter& router);

// The popup as a menu of its own, owned by parent; a context menu shows it with exec().
QMenu* MakePopupMenu(const CMenuEntry& popup, const std::vector<CAccelerator>& keys, CCommandRouter& router,
                     QWidget* parent);
