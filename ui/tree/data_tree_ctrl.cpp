#include "ui/tree/data_tree_ctrl.h"

#include <QHeaderView>

#include "ui/platform/qt_text.h"

namespace {

enum KeyRole : int {
  kKindRole = Qt::UserRole + 100,
  kKeyTypeRole,
  kNumberRole,
  kTextRole,
  kNameRole,
};

}  // namespace

CDataTreeCtrl::CDataTreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(1);
  header()->hide();
  setRootIsDecorated(true);
  setDragEnabled(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformRowHeights(true);
}

void CDataTreeCtrl::focusInEvent(QFocusEvent* event) {
  m_takingFocus = true;
  QTreeWidget::focusInEvent(event);
  m_takingFocus = false;
}

QTreeWidgetItem* CDataTreeCtrl::MakeKeyedItem(const CString& text, const CTreeItemKey& key, const CString* name) {
  auto* item = new QTreeWidgetItem(QStringList{ToQString(text)});
  item->setData(0, kNameRole, ToQString(name ? *name : text));
  item->setData(0, kKindRole, key.kind);
  item->setData(0, kKeyTypeRole, key.keyType);
  item->setData(0, kNumberRole, key.number);
  item->setData(0, kTextRole, ToQString(key.text));
  return item;
}

void CDataTreeCtrl::AppendItems(QTreeWidgetItem* parent, const QList<QTreeWidgetItem*>& items) {
  if (items.isEmpty()) return;
  const bool updates = updatesEnabled();
  setUpdatesEnabled(false);
  if (parent) parent->addChildren(items);
  else addTopLevelItems(items);
  setUpdatesEnabled(updates);
}

QTreeWidgetItem* CDataTreeCtrl::InsertKeyedItem(QTreeWidgetItem* parent, const CString& text, const CTreeItemKey& key) {
  QTreeWidgetItem* item = MakeKeyedItem(text, key);
  AppendItems(parent, {item});
  return item;
}

CTreeItemKey CDataTreeCtrl::GetItemKey(const QTreeWidgetItem* item) {
  CTreeItemKey key;
  if (!item) return key;
  key.kind = item->data(0, kKindRole).toInt();
  key.keyType = item->data(0, kKeyTypeRole).toInt();
  key.number = item->data(0, kNumberRole).toInt();
  key.text = FromQString(item->data(0, kTextRole).toString());
  return key;
}

CString CDataTreeCtrl::GetItemText(const QTreeWidgetItem* item) {
  return item ? FromQString(item->text(0)) : CString();
}

CString CDataTreeCtrl::GetItemName(const QTreeWidgetItem* item) {
  return item ? FromQString(item->data(0, kNameRole).toString()) : CString();
}

CTreeItemKey CDataTreeCtrl::GetSelectedKey() const { return GetItemKey(currentItem()); }

QTreeWidgetItem* CDataTreeCtrl::FindAncestorOfKind(QTreeWidgetItem* item, int kind) {
  for (; item; item = item->parent())
    if (GetItemKind(item) == kind) return item;
  return nullptr;
}

void CDataTreeCtrl::DeleteChildItems(QTreeWidgetItem* item) {
  if (item) qDeleteAll(item->takeChildren());
}

QTreeWidgetItem* CDataTreeCtrl::FindInSubtree(const QTreeWidgetItem* item, const CTreeItemKey& key) {
  if (!item) return nullptr;
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* child = item->child(i);
    if (GetItemKey(child).IsEqual(key)) return child;
    if (QTreeWidgetItem* found = FindInSubtree(child, key)) return found;
  }
  return nullptr;
}

QTreeWidgetItem* CDataTreeCtrl::NextInPreOrder(const QTreeWidgetItem* item) const {
  if (item->childCount() > 0) return item->child(0);
  for (const QTreeWidgetItem* up = item; up; up = up->parent()) {
    QTreeWidgetItem* parent = up->parent();
    const int index = parent ? parent->indexOfChild(const_cast<QTreeWidgetItem*>(up))
                             : indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(up));
    if (index + 1 < ChildCount(parent)) return ChildAt(parent, index + 1);
  }
  return nullptr;
}

QTreeWidgetItem* CDataTreeCtrl::FindChildByKey(QTreeWidgetItem* start, const CTreeItemKey& key) const {
  QTreeWidgetItem* item = start ? NextInPreOrder(start) : ChildAt(nullptr, 0);
  for (; item; item = NextInPreOrder(item))
    if (GetItemKey(item).IsEqual(key)) return item;
  return nullptr;
}

QTreeWidgetItem* CDataTreeCtrl::ChildAt(QTreeWidgetItem* parent, int index) const {
  return parent ? parent->child(index) : topLevelItem(index);
}

int CDataTreeCtrl::ChildCount(QTreeWidgetItem* parent) const {
  return parent ? parent->childCount() : topLevelItemCount();
}

QTreeWidgetItem* CDataTreeCtrl::FindByKeyPath(QTreeWidgetItem* parent, const std::vector<CTreeItemKey>& path) const {
  QTreeWidgetItem* level = parent;
  for (const CTreeItemKey& key : path) {
    QTreeWidgetItem* match = nullptr;
    for (int i = 0; i < ChildCount(level) && !match; ++i)
      if (GetItemKey(ChildAt(level, i)).IsEqual(key)) match = ChildAt(level, i);
    if (!match) return nullptr;
    level = match;
  }
  return level;
}

std::vector<CTreeItemKey> CDataTreeCtrl::KeyPath(const QTreeWidgetItem* item) {
  std::vector<CTreeItemKey> path;
  for (; item; item = item->parent()) path.insert(path.begin(), GetItemKey(item));
  return path;
}

CTreeViewState CDataTreeCtrl::SaveViewState() const {
  CTreeViewState view;
  QTreeWidgetItem* first = itemAt(0, 0);
  if (!first) return view;
  QTreeWidgetItem* last = first;
  const int bottom = viewport()->height();
  for (QTreeWidgetItem* next = itemBelow(last); next && visualItemRect(next).bottom() < bottom; next = itemBelow(next))
    last = next;
  view.first = KeyPath(first);
  view.last = KeyPath(last);
  return view;
}

void CDataTreeCtrl::RestoreViewState(const CTreeViewState& view) {
  for (const auto* path : {&view.first, &view.last}) {
    if (path->empty()) continue;
    if (QTreeWidgetItem* item = FindByKeyPath(nullptr, *path)) scrollToItem(item);
  }
}

CTreeNodeState CDataTreeCtrl::TakeSnapshot(QTreeWidgetItem* item) const {
  if (!item) {
    CTreeNodeState root(CTreeItemKey::Number(NODE_SNAPSHOT_ROOT, -1));
    root.key.keyType = KEY_NONE;
    for (int i = 0; i < topLevelItemCount(); ++i) {
      CTreeNodeState child = TakeSnapshot(topLevelItem(i));
      if (child.state != 0 || !child.children.empty()) root.children.push_back(std::move(child));
    }
    return root;
  }
  CTreeNodeState node(GetItemKey(item));
  if (item == currentItem()) node.state |= CTreeNodeState::kSelected;
  if (item->isExpanded()) {
    node.state |= CTreeNodeState::kExpanded;
    for (int i = 0; i < item->childCount(); ++i) {
      CTreeNodeState child = TakeSnapshot(item->child(i));
      if (child.state != 0) node.children.push_back(std::move(child));
    }
  }
  return node;
}

int CDataTreeCtrl::RestoreSnapshot(const CTreeNodeState& node, QTreeWidgetItem* parent) {
  if (node.key.kind == NODE_SNAPSHOT_ROOT) {
    for (const CTreeNodeState& child : node.children) RestoreSnapshot(child, nullptr);
    return 0;
  }
  QTreeWidgetItem* item = nullptr;
  for (int i = 0; i < ChildCount(parent) && !item; ++i)
    if (GetItemKey(ChildAt(parent, i)).IsEqual(node.key)) item = ChildAt(parent, i);
  if (!item) return 0;
  if (node.state & CTreeNodeState::kSelected) setCurrentItem(item);
  if (node.state & CTreeNodeState::kExpanded) item->setExpanded(true);
  for (const CTreeNodeState& child : node.children) RestoreSnapshot(child, item);
  return 1;
}
