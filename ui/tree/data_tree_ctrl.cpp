/*
 * Keeps a CTreeItemKey in the data roles of each tree item and finds items again by key. This lets
 * the view outlive a rebuild of its items: SaveViewState and TakeSnapshot record key paths and
 * node states instead of item pointers, and the restore methods look the keys up in whatever the
 * tree then holds. A null item or parent stands for the invisible root in most of the lookups,
 * which ChildAt and ChildCount hide from the loops.
 */
#include "ui/tree/data_tree_ctrl.h"

#include <QHeaderView>

#include "ui/platform/qt_text.h"

namespace {

// Where an item keeps its key and name, all in column 0. MakeKeyedItem writes these roles and
// GetItemKey, GetItemName and HasKey read them, so the value types must match on both sides.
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
  // Lets Qt measure one row instead of all of them, which holds only while every row has the same
  // height.
  setUniformRowHeights(true);
}

void CDataTreeCtrl::focusInEvent(QFocusEvent* event) {
  // Set only while the base class runs, since Qt may make an item current when focus arrives. A
  // handler called in that time can tell this from a choice by the user.
  m_takingFocus = true;
  QTreeWidget::focusInEvent(event);
  m_takingFocus = false;
}

// Makes an item that belongs to no tree yet; the caller owns it until it is added. Without a name
// the shown text serves as the name.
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
  // Puts back the earlier setting rather than true, so a caller that had already paused updates
  // keeps them paused.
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
  // The children are detached first and then deleted with their own subtrees, so pointers to any
  // of them are invalid afterwards.
  if (item) qDeleteAll(item->takeChildren());
}

bool CDataTreeCtrl::HasKey(const QTreeWidgetItem* item, const CTreeItemKey& key) {
  // CTreeItemKey::IsEqual's rule on the roles in place, stopping at the first difference: the
  // searches pass every item of a large tree, and building each one's key would dominate them.
  if (item->data(0, kKindRole).toInt() != key.kind) return false;
  // Two keys that are not text match on kind and number even when their key types differ. A text
  // key never matches a key of another type.
  if (item->data(0, kKeyTypeRole).toInt() != KEY_TEXT)
    return key.keyType != KEY_TEXT && item->data(0, kNumberRole).toInt() == key.number;
  if (key.keyType != KEY_TEXT) return false;
  const QString text = item->data(0, kTextRole).toString();
  // The view points into the buffer of the local text, which has to stay alive until the
  // comparison is done.
  return key.text.CompareNoCase({reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())}) ==
         0;
}

// Searches depth first and does not test the item itself, which is why callers check that with
// HasKey.
QTreeWidgetItem* CDataTreeCtrl::FindInSubtree(const QTreeWidgetItem* item, const CTreeItemKey& key) {
  if (!item) return nullptr;
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* child = item->child(i);
    if (HasKey(child, key)) return child;
    if (QTreeWidgetItem* found = FindInSubtree(child, key)) return found;
  }
  return nullptr;
}

QTreeWidgetItem* CDataTreeCtrl::FindChildByKey(QTreeWidgetItem* start, const CTreeItemKey& key) const {
  // Pre-order from start: its subtree, then on each level up the later siblings with theirs.
  // Each level's index is looked up once, so the search stays linear in the items passed.
  if (QTreeWidgetItem* found = FindInSubtree(start, key)) return found;
  // A null start skips the subtree search, begins at top-level index 0 and so covers the whole
  // tree. Otherwise start itself and the items before it are not tested, and the search does not
  // wrap round.
  for (const QTreeWidgetItem* up = start;; up = up->parent()) {
    QTreeWidgetItem* parent = up ? up->parent() : nullptr;
    int next = 0;
    if (up) {
      // If start is the third child, its index is 2 and the scan goes on at 3.
      next = 1 + (parent ? parent->indexOfChild(const_cast<QTreeWidgetItem*>(up))
                         : indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(up)));
    }
    for (int i = next; i < ChildCount(parent); ++i) {
      QTreeWidgetItem* sibling = ChildAt(parent, i);
      if (HasKey(sibling, key)) return sibling;
      if (QTreeWidgetItem* found = FindInSubtree(sibling, key)) return found;
    }
    if (!up || !parent) return nullptr;
  }
}

QTreeWidgetItem* CDataTreeCtrl::ChildAt(QTreeWidgetItem* parent, int index) const {
  return parent ? parent->child(index) : topLevelItem(index);
}

int CDataTreeCtrl::ChildCount(QTreeWidgetItem* parent) const {
  return parent ? parent->childCount() : topLevelItemCount();
}

// Walks down one level per key from parent. An empty path returns parent itself, and where
// siblings share a key only the first is followed.
QTreeWidgetItem* CDataTreeCtrl::FindByKeyPath(QTreeWidgetItem* parent, const std::vector<CTreeItemKey>& path) const {
  QTreeWidgetItem* level = parent;
  for (const CTreeItemKey& key : path) {
    QTreeWidgetItem* match = nullptr;
    for (int i = 0; i < ChildCount(level) && !match; ++i)
      if (HasKey(ChildAt(level, i), key)) match = ChildAt(level, i);
    if (!match) return nullptr;
    level = match;
  }
  return level;
}

std::vector<CTreeItemKey> CDataTreeCtrl::KeyPath(const QTreeWidgetItem* item) {
  std::vector<CTreeItemKey> path;
  // Inserting at the front while climbing puts the top-level key first, the order FindByKeyPath
  // expects.
  for (; item; item = item->parent()) path.insert(path.begin(), GetItemKey(item));
  return path;
}

CTreeViewState CDataTreeCtrl::SaveViewState() const {
  CTreeViewState view;
  QTreeWidgetItem* first = itemAt(0, 0);
  if (!first) return view;
  QTreeWidgetItem* last = first;
  const int bottom = viewport()->height();
  // Moves last down to the final row that fits completely: in a viewport 100 pixels high, a row
  // whose bottom is 99 counts and one at 100 does not.
  for (QTreeWidgetItem* next = itemBelow(last); next && visualItemRect(next).bottom() < bottom; next = itemBelow(next))
    last = next;
  view.first = KeyPath(first);
  view.last = KeyPath(last);
  return view;
}

void CDataTreeCtrl::RestoreViewState(const CTreeViewState& view) {
  for (const auto* path : {&view.first, &view.last}) {
    if (path->empty()) continue;
    // Each scroll moves only as far as needed to show the item, so the first row is brought in and
    // then the last. A path whose items are gone is skipped.
    if (QTreeWidgetItem* item = FindByKeyPath(nullptr, *path)) scrollToItem(item);
  }
}

// A null item stands for the whole tree and gives a root node with a key kind of its own, which
// RestoreSnapshot recognises.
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
  // Only expanded items are entered, so an expanded or current item beneath a collapsed one is not
  // recorded.
  if (item->isExpanded()) {
    node.state |= CTreeNodeState::kExpanded;
    for (int i = 0; i < item->childCount(); ++i) {
      CTreeNodeState child = TakeSnapshot(item->child(i));
      // Children that are neither current nor expanded are left out, which keeps the snapshot
      // small; restoring simply does not touch them.
      if (child.state != 0) node.children.push_back(std::move(child));
    }
  }
  return node;
}

// Returns 1 when the node's item was found under parent and 0 when not; the root node returns 0
// whatever its children gave. Items are only expanded, never collapsed.
int CDataTreeCtrl::RestoreSnapshot(const CTreeNodeState& node, QTreeWidgetItem* parent) {
  if (node.key.kind == NODE_SNAPSHOT_ROOT) {
    for (const CTreeNodeState& child : node.children) RestoreSnapshot(child, nullptr);
    return 0;
  }
  QTreeWidgetItem* item = nullptr;
  for (int i = 0; i < ChildCount(parent) && !item; ++i)
    if (HasKey(ChildAt(parent, i), node.key)) item = ChildAt(parent, i);
  if (!item) return 0;
  if (node.state & CTreeNodeState::kSelected) setCurrentItem(item);
  // Expanding comes before the children are looked up, so a directly connected itemExpanded
  // handler can add them in time.
  if (node.state & CTreeNodeState::kExpanded) item->setExpanded(true);
  for (const CTreeNodeState& child : node.children) RestoreSnapshot(child, item);
  return 1;
}
