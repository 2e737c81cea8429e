// CDataTreeCtrl: a tree widget whose every item carries a CTreeItemKey in its data, so the key
// dies with the item. It finds items by key and records and restores which items are expanded
// and selected (CTreeNodeState) and which are scrolled into view (CTreeViewState), so the tree
// can be emptied and refilled from the server without the user losing their place.
// User-interface thread only.
#pragma once

#include <QList>
#include <QTreeWidget>
#include <vector>

#include "ui/tree/tree_item_key.h"

// One node of a recorded tree: the item's key, its selected and expanded bits and, for an
// expanded item, the records of its children that hold state.
struct CTreeNodeState {
  static constexpr unsigned kSelected = 2;
  static constexpr unsigned kExpanded = 0x20;

  CTreeItemKey key;
  unsigned state = 0;
  std::vector<CTreeNodeState> children;

  explicit CTreeNodeState(const CTreeItemKey& key) : key(key) {}
};

// The key paths (top-level ancestor first) of the first visible and the last fully visible item.
struct CTreeViewState {
  std::vector<CTreeItemKey> first;
  std::vector<CTreeItemKey> last;
};

class CDataTreeCtrl : public QTreeWidget {
 public:
  explicit CDataTreeCtrl(QWidget* parent = nullptr);

  // A new item, not yet in the tree, with its text and key. name is the bare name or title the
  // text is made from (without a count or a match mark); the text itself when not given.
  static QTreeWidgetItem* MakeKeyedItem(const CString& text, const CTreeItemKey& key, const CString* name = nullptr);
  // Appends items under parent (null: the top level) in one insertion with updates off.
  void AppendItems(QTreeWidgetItem* parent, const QList<QTreeWidgetItem*>& items);
  QTreeWidgetItem* InsertKeyedItem(QTreeWidgetItem* parent, const CString& text, const CTreeItemKey& key);

  // The empty key for a null item.
  static CTreeItemKey GetItemKey(const QTreeWidgetItem* item);
  static int GetItemKind(const QTreeWidgetItem* item) { return GetItemKey(item).kind; }
  static CString GetItemText(const QTreeWidgetItem* item);
  // The bare name of MakeKeyedItem; empty for a null item.
  static CString GetItemName(const QTreeWidgetItem* item);
  // The key of the current item; the empty key when there is none.
  CTreeItemKey GetSelectedKey() const;
  // The item itself when of that kind, else its nearest such ancestor; null when none.
  static QTreeWidgetItem* FindAncestorOfKind(QTreeWidgetItem* item, int kind);
  static void DeleteChildItems(QTreeWidgetItem* item);
  // The first descendant of item (item excluded) that matches, in pre-order; null when none.
  static QTreeWidgetItem* FindInSubtree(const QTreeWidgetItem* item, const CTreeItemKey& key);
  // Searches forward in pre-order from start (its descendants, then everything after it) to
  // the end of the tree; a null start searches the whole tree. Nothing before start is found.
  QTreeWidgetItem* FindChildByKey(QTreeWidgetItem* start, const CTreeItemKey& key) const;
  // Follows path from the children of parent (null: the top level): on each level the first
  // matching child is taken, with no retry at a later sibling; null when the path leads nowhere.
  QTreeWidgetItem* FindByKeyPath(QTreeWidgetItem* parent, const std::vector<CTreeItemKey>& path) const;
  static std::vector<CTreeItemKey> KeyPath(const QTreeWidgetItem* item);

  CTreeViewState SaveViewState() const;
  void RestoreViewState(const CTreeViewState& view);
  // A null item records the whole tree under a root record.
  CTreeNodeState TakeSnapshot(QTreeWidgetItem* item) const;
  // Selects and expands the recorded items found again by key; expanding runs the tree's
  // expansion handling first, so lazily loaded children exist before their records are matched.
  // 1 when the node's item was found, else 0 (always 0 for a root record).
  int RestoreSnapshot(const CTreeNodeState& node, QTreeWidgetItem* parent);

  // The item that a model index of this tree stands for; null for none.
  QTreeWidgetItem* ItemOfIndex(const QModelIndex& index) const { return itemFromIndex(index); }

  // The children of parent (null: the top level).
  QTreeWidgetItem* ChildAt(QTreeWidgetItem* parent, int index) const;
  int ChildCount(QTreeWidgetItem* parent) const;

  // True while the tree takes the focus: Qt then makes the first item current when there is
  // none, which is no choice of the user's.
  bool IsTakingFocus() const { return m_takingFocus; }

 protected:
  void focusInEvent(QFocusEvent* event) override;

 private:
  // The item's key matches key (CTreeItemKey::IsEqual).
  static bool HasKey(const QTreeWidgetItem* item, const CTreeItemKey& key);

  bool m_takingFocus = false;
};
