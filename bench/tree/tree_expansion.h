// How the tree benchmarks expand a node of the library tree: its first expansion timed again and
// again from its unloaded state (collapsed, its children dropped and the placeholder back), each
// expansion followed by the repaint of the pane.
#pragma once

#include <QTreeWidget>

#include "platform/cstring.h"
#include "ui/tree/data_tree_ctrl.h"

// Expands item, which loads its children on the first time, and repaints the pane.
void ExpandAndRepaint(CDataTreeCtrl& tree, QTreeWidgetItem* item);
// Back to the state before the first expansion: collapsed, with its placeholder.
void UnloadChildren(CDataTreeCtrl& tree, QTreeWidgetItem* item);
// The anchor's way: count plain items "书N" made and inserted under parent in one call, then
// parent expanded and the tree repainted.
void InsertPlainItems(QTreeWidget& tree, QTreeWidgetItem* parent, int count);
// The first class item of that name, its ancestors expanded so that it shows; null when none.
QTreeWidgetItem* ShowClassNamed(CDataTreeCtrl& tree, const CString& name);
