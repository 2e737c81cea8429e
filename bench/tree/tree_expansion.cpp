/*
 * Steps a benchmark repeats to time a node's first expansion: ExpandAndRepaint is the measured
 * part, and UnloadChildren has to run before the next round on the same item, or the children are
 * already there.
 */
#include "bench/tree/tree_expansion.h"

#include <QTreeWidgetItemIterator>

#include "ui/tree/library_node_kinds.h"

void ExpandAndRepaint(CDataTreeCtrl& tree, QTreeWidgetItem* item) {
  tree.expandItem(item);
  // repaint() paints before it returns; update() would only queue the painting, and it would fall
  // outside the caller's measurement.
  tree.viewport()->repaint();
}

void UnloadChildren(CDataTreeCtrl& tree, QTreeWidgetItem* item) {
  tree.collapseItem(item);
  CDataTreeCtrl::DeleteChildItems(item);
  // The placeholder leaves the item with one child, so the tree still offers it for expansion.
  item->addChild(CDataTreeCtrl::MakeKeyedItem(CString(), PlaceholderKey()));
}

void InsertPlainItems(QTreeWidget& tree, QTreeWidgetItem* parent, int count) {
  QList<QTreeWidgetItem*> items;
  items.reserve(count);
  for (int i = 0; i < count; ++i) items.append(new QTreeWidgetItem(QStringList{QStringLiteral("书%1").arg(i)}));
  parent->addChildren(items);
  tree.expandItem(parent);
  tree.viewport()->repaint();
}

QTreeWidgetItem* ShowClassNamed(CDataTreeCtrl& tree, const CString& name) {
  // The iterator walks items that exist in the tree, parents before children, so a class under a
  // node not yet loaded is not found.
  for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
    if (CDataTreeCtrl::GetItemKind(*it) != NODE_CLASS || CDataTreeCtrl::GetItemName(*it) != name) continue;
    for (QTreeWidgetItem* parent = (*it)->parent(); parent; parent = parent->parent()) tree.expandItem(parent);
    return *it;
  }
  return nullptr;
}
