// The page views' context menu: the first popup of the context-menu resource of the code page
// (145, 151 or 153), with copy and search greyed while nothing is selected.
// User-interface thread only.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "ui/platform/accelerator_table.h"

class CCommandRouter;
class QMenu;
class QWidget;

// The first popup of the context menu of codePage from the menus file at menusPath, its items
// actions of router, owned by parent; null when the file or the menu cannot be read.
QMenu* MakePageContextMenu(const CString& menusPath, int codePage, const std::vector<CAccelerator>& keys,
                           CCommandRouter& router, QWidget* parent);

// Greys copy (32813) and search (32817) of menu, now and whenever it opens, when selected is
// false.
void GreySelectionItems(QMenu* menu, bool selected);
