/*
 * Checks the key matching, searching and state recording of CDataTreeCtrl on a live widget that
 * each test fills by hand. Items go in through Add, which hands the key to InsertKeyedItem;
 * lookups are then compared with the item pointers that came back. The state tests fill the tree,
 * record it, fill it again with equal keys and new items, and restore, so a pass depends on the
 * keys and not on pointers. Pointers taken before a refill are dead after it and have to be
 * fetched anew.
 */
#include "ui/tree/data_tree_ctrl.h"

#include <gtest/gtest.h>

#include "platform/gui/gui_application.h"

namespace {

constexpr int kClass = 33;
constexpr int kBook = 34;

class DataTreeCtrlTest : public ::testing::Test {
 protected:
  // Runs once before the first test, because a QWidget such as m_tree cannot be constructed
  // without an application object.
  static void SetUpTestSuite() { EnsureGuiApplication(); }

  // A key with text shows that text; a numbered key has none, so its item is labelled "n". The
  // label plays no part in matching.
  QTreeWidgetItem* Add(QTreeWidgetItem* parent, const CTreeItemKey& key) {
    return m_tree.InsertKeyedItem(parent, key.text.IsEmpty() ? CString(u"n") : key.text, key);
  }

  CDataTreeCtrl m_tree;
};

TEST_F(DataTreeCtrlTest, KeysMatchByTheCandidatesTypeAndNeverAcrossTypes) {
  const CTreeItemKey lower(kBook, u"abc.1");
  // Text keys compare without regard to case, but the kind has to agree too, as the next check
  // shows with the same text under kClass.
  EXPECT_TRUE(lower.IsEqual(CTreeItemKey(kBook, u"ABC.1")));
  EXPECT_FALSE(lower.IsEqual(CTreeItemKey(kClass, u"abc.1")));
  // A numbered candidate with number -1 never matches a text key, which also carries -1.
  EXPECT_FALSE(CTreeItemKey::Number(kBook, -1).IsEqual(lower));
  EXPECT_FALSE(lower.IsEqual(CTreeItemKey::Number(kBook, -1)));
  EXPECT_TRUE(CTreeItemKey::Number(kClass, 7).IsEqual(CTreeItemKey::Number(kClass, 7)));
}

TEST_F(DataTreeCtrlTest, NoItemGivesTheEmptyKey) {
  for (const CTreeItemKey& key : {m_tree.GetSelectedKey(), CDataTreeCtrl::GetItemKey(nullptr)}) {
    EXPECT_EQ(key.kind, 0);
    EXPECT_EQ(key.keyType, KEY_NONE);
    EXPECT_EQ(key.number, -1);
    EXPECT_TRUE(key.text.IsEmpty());
  }
}

TEST_F(DataTreeCtrlTest, FindChildByKeySearchesForwardToTheEndOfTheTree) {
  // a(1) { b(2) { c(3) }, e("Dx") }, d(3): from c, the summary's reading reaches e, after c's
  // parent, and d, after c's grandparent; nothing before the start is found.
  QTreeWidgetItem* a = Add(nullptr, CTreeItemKey::Number(kClass, 1));
  // Numbers 2 and 3 are nested so that the search has to climb: c is a leaf, e follows its parent
  // b, and d follows its grandparent a.
  QTreeWidgetItem* b = Add(a, CTreeItemKey::Number(kClass, 2));
  QTreeWidgetItem* c = Add(b, CTreeItemKey::Number(kClass, 3));
  QTreeWidgetItem* e = Add(a, CTreeItemKey(kBook, u"Dx"));
  QTreeWidgetItem* d = Add(nullptr, CTreeItemKey::Number(kClass, 3));
  EXPECT_EQ(m_tree.FindChildByKey(c, CTreeItemKey(kBook, u"dX")), e);
  EXPECT_EQ(m_tree.FindChildByKey(nullptr, CTreeItemKey::Number(kClass, 3)), c);
  // The start item itself is not a candidate: c carries number 3 too, yet the search moves on to
  // d.
  EXPECT_EQ(m_tree.FindChildByKey(c, CTreeItemKey::Number(kClass, 3)), d);
  EXPECT_EQ(m_tree.FindChildByKey(c, CTreeItemKey::Number(kClass, 1)), nullptr);
  EXPECT_EQ(m_tree.FindChildByKey(a, CTreeItemKey::Number(kClass, 2)), b);
  // The subtree search leaves out its own root, so looking for a's key below a finds nothing.
  EXPECT_EQ(CDataTreeCtrl::FindInSubtree(a, CTreeItemKey::Number(kClass, 1)), nullptr);
}

TEST_F(DataTreeCtrlTest, FindByKeyPathTakesTheFirstMatchingChildWithoutRetry) {
  QTreeWidgetItem* first = Add(nullptr, CTreeItemKey::Number(kClass, 1));
  QTreeWidgetItem* second = Add(nullptr, CTreeItemKey::Number(kClass, 1));
  QTreeWidgetItem* book = Add(second, CTreeItemKey(kBook, u"d1"));
  Add(first, CTreeItemKey(kBook, u"other"));
  // The path enters first, whose only child is "other", and stops there, although second has the
  // wanted "d1".
  EXPECT_EQ(m_tree.FindByKeyPath(nullptr, {CTreeItemKey::Number(kClass, 1), CTreeItemKey(kBook, u"d1")}), nullptr);
  EXPECT_EQ(m_tree.FindByKeyPath(second, {CTreeItemKey(kBook, u"D1")}), book);
  EXPECT_EQ(m_tree.FindByKeyPath(nullptr, {}), nullptr);
}

TEST_F(DataTreeCtrlTest, SnapshotHoldsOnlyExpandedAndSelectedPathsAndRestoresThemAfterARefill) {
  // Every call clears the tree, so the items of an earlier fill are deleted; the new first item is
  // returned to replace the stale pointer.
  auto fill = [this] {
    m_tree.clear();
    QTreeWidgetItem* a = Add(nullptr, CTreeItemKey::Number(kClass, 1));
    Add(a, CTreeItemKey(kBook, u"one"));
    QTreeWidgetItem* two = Add(a, CTreeItemKey(kBook, u"two"));
    Add(two, CTreeItemKey(36, u"c1"));
    Add(nullptr, CTreeItemKey::Number(kClass, 2));
    return a;
  };
  // The tree is still empty here, which gives a root record without children.
  EXPECT_TRUE(m_tree.TakeSnapshot(nullptr).children.empty());

  QTreeWidgetItem* a = fill();
  a->setExpanded(true);
  a->child(1)->setExpanded(true);
  m_tree.setCurrentItem(a->child(1)->child(0));
  const CTreeNodeState snapshot = m_tree.TakeSnapshot(nullptr);
  ASSERT_EQ(snapshot.children.size(), 1u);
  // Item a has two children, but only "two" is expanded and leads to the selected item; "one"
  // holds no state and gets no record. Class 2 is left out at the top level for the same reason.
  ASSERT_EQ(snapshot.children[0].children.size(), 1u);
  EXPECT_EQ(snapshot.children[0].children[0].key.text, u"two");

  a = fill();
  // Lookups stay right after a refill: each item carries its own key.
  EXPECT_EQ(CDataTreeCtrl::GetItemKey(a->child(0)).text, u"one");
  m_tree.RestoreSnapshot(snapshot, nullptr);
  EXPECT_TRUE(a->isExpanded());
  EXPECT_FALSE(m_tree.topLevelItem(1)->isExpanded());
  EXPECT_TRUE(a->child(1)->isExpanded());
  EXPECT_EQ(m_tree.currentItem(), a->child(1)->child(0));
}

TEST_F(DataTreeCtrlTest, RestoringAnExpansionLoadsLazyChildrenBeforeMatchingTheirRecords) {
  QTreeWidgetItem* a = Add(nullptr, CTreeItemKey::Number(kClass, 1));
  // This child stands for a level not yet loaded; the handler below deletes it and adds the real
  // child when a is expanded.
  Add(a, CTreeItemKey::Number(23, -1));
  QObject::connect(&m_tree, &QTreeWidget::itemExpanded, [this](QTreeWidgetItem* item) {
    CDataTreeCtrl::DeleteChildItems(item);
    Add(item, CTreeItemKey(kBook, u"lazy"));
  });
  // The snapshot is built by hand because "lazy" does not exist yet and could not be recorded from
  // the tree.
  CTreeNodeState root(CTreeItemKey::Number(NODE_SNAPSHOT_ROOT, -1));
  CTreeNodeState classNode(CTreeItemKey::Number(kClass, 1));
  classNode.state = CTreeNodeState::kExpanded;
  CTreeNodeState bookNode(CTreeItemKey(kBook, u"LAZY"));
  bookNode.state = CTreeNodeState::kSelected;
  classNode.children.push_back(bookNode);
  root.children.push_back(classNode);
  m_tree.RestoreSnapshot(root, nullptr);
  EXPECT_EQ(CDataTreeCtrl::GetItemKey(m_tree.currentItem()).text, u"lazy");
}

TEST_F(DataTreeCtrlTest, ViewStateBringsBackTheFirstAndLastVisibleItems) {
  // What counts as visible depends on the viewport, so the widget gets a size too small for 100
  // rows and is shown before any scrolling.
  m_tree.resize(200, 120);
  m_tree.show();
  auto fill = [this] {
    m_tree.clear();
    for (int i = 0; i < 100; ++i) Add(nullptr, CTreeItemKey::Number(kClass, i));
  };
  fill();
  m_tree.scrollToItem(m_tree.topLevelItem(60), QAbstractItemView::PositionAtTop);
  const CTreeViewState view = m_tree.SaveViewState();
  ASSERT_EQ(view.first.size(), 1u);
  EXPECT_EQ(view.first[0].number, 60);
  EXPECT_GT(view.last[0].number, 60);
  fill();
  m_tree.RestoreViewState(view);
  const CTreeViewState again = m_tree.SaveViewState();
  // Restoring has to bring both ends into view, so the range may start above row 60 or end below
  // the old last row. The checks therefore ask that the old range is covered, not that it is
  // equal.
  EXPECT_LE(again.first[0].number, 60);
  EXPECT_GE(again.last[0].number, view.last[0].number);
}

}  // namespace
