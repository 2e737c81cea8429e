// The library tree's items as the end-to-end tests reach them: found by the start of their text
// and clicked with the mouse, as a user selects them.
#pragma once

#include <QTest>
#include <QTreeWidget>

namespace orvi::test {

// The child of parent (null: the top level) whose text starts with text; null when none.
inline QTreeWidgetItem* ChildStartingWith(const QTreeWidget& tree, QTreeWidgetItem* parent, const QString& text) {
  const int count = parent ? parent->childCount() : tree.topLevelItemCount();
  for (int i = 0; i < count; ++i) {
    QTreeWidgetItem* item = parent ? parent->child(i) : tree.topLevelItem(i);
    if (item->text(0).startsWith(text)) return item;
  }
  return nullptr;
}

// Clicks the item, scrolled into view first.
inline void ClickTreeItem(QTreeWidget& tree, QTreeWidgetItem* item) {
  tree.scrollToItem(item);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
}

}  // namespace orvi::test
