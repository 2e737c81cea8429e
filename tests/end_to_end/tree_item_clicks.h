// The library tree's items as the end-to-end tests reach them: found by the start of their text
// and clicked with the mouse, as a user selects them.
#pragma once

#include <QTest>
#include <QTreeWidget>
#include <initializer_list>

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

// Expands the items whose texts start with those of path, each a child of the one before (the
// first at the top level), and gives the last; null when one is missing.
inline QTreeWidgetItem* ExpandPath(QTreeWidget& tree, std::initializer_list<const char*> path) {
  QTreeWidgetItem* item = nullptr;
  for (const char* text : path) {
    item = ChildStartingWith(tree, item, QString::fromUtf8(text));
    if (item == nullptr) return nullptr;
    item->setExpanded(true);
  }
  return item;
}

// Clicks the item, scrolled into view first.
inline void ClickTreeItem(QTreeWidget& tree, QTreeWidgetItem* item) {
  tree.scrollToItem(item);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
}

}  // namespace orvi::test
