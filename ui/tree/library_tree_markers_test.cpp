/*
 * Tests the bookmark, emendation and history branches of the library tree against a marker file
 * written to a temporary folder. Before each test the fixture loads that file into the marker
 * store and drops leftover history lists; the test then drives the tree through View() and Tree().
 * What a selection sets off is checked with TakeCalls(), and what the tree shows with the texts of
 * an item's children.
 */
#include <filesystem>
#include <fstream>

#include "page/marker_store.h"
#include "ui/history/history_list.h"
#include "ui/tree/tree_test_fixture.h"

namespace {

using tree_test::Texts;

// Articles c1 and c2 have titles with the same part before "//", so they meet in one folder. The
// id x'y holds an apostrophe, which is why its attribute is in double quotes; the id x is its
// beginning, so deleting the one must leave the other.
constexpr char kMarkersXml[] =
    "<markers maxid='9'>"
    "<article id='d.lunyu/c1' title='论语//学而'><marker id='1'>子曰学而时习之不亦说乎</marker>"
    "<emendation id='2' source='说' target='悦'/><marker id='3'>有朋</marker></article>"
    "<article id='d.lunyu/c2' title='论语//为政'/>"
    "<article id=\"x'y\" title='单篇'><marker id='4'>m</marker></article>"
    "<article id='x' title='另一篇'><marker id='5'>n</marker></article>"
    "<article id='d.lunyu/c1:p4' title=''/>"
    "</markers>";

// The marker store and the history lists are shared instances that outlive a test, so TearDown
// releases both; otherwise entries of one test would show up in the next.
class MarkerNodesTest : public tree_test::TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    CHistoryList::ReleaseInstances();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load reads it.
    std::ofstream(m_folder.Join("reader_mark.xml")) << kMarkersXml;
    ASSERT_EQ(CMarkerStore::GetInstance()->Load(CString::FromUtf8(m_folder.Join("reader_mark.xml"))), 1);
  }
  void TearDown() override {
    CMarkerStore::ReleaseInstance();
    CHistoryList::ReleaseInstances();
  }
  QTreeWidgetItem* Root(int number) { return Find(CTreeItemKey::Number(NODE_FIXED, number)); }
  QTreeWidgetItem* Article(const CString& id) { return Find(CTreeItemKey(NODE_MARKER_ARTICLE, id)); }
  static Texts ChildTexts(QTreeWidgetItem* item) {
    Texts texts;
    for (int i = 0; i < item->childCount(); ++i) texts.push_back(CDataTreeCtrl::GetItemText(item->child(i)));
    return texts;
  }

  orvi::test::TempFolder m_folder;
};

TEST_F(MarkerNodesTest, ArticlesShareFoldersAndListBookmarksBeforeEmendations) {
  View();
  // An article stored without a title is named by its location.
  EXPECT_EQ(ChildTexts(Root(kMarkerRoot)), (Texts{u"论语", u"单篇", u"另一篇", u"d.lunyu/c1:p4"}));
  QTreeWidgetItem* folder = Root(kMarkerRoot)->child(0);
  EXPECT_EQ(ChildTexts(folder), (Texts{u"学而", u"为政"}));
  QTreeWidgetItem* article = Article(u"d.lunyu/c1");
  article->setExpanded(true);
  // The first bookmark has eleven characters and is shown with ten. Emendation 2 stands between
  // the two bookmarks in the XML but comes after both here.
  EXPECT_EQ(ChildTexts(article), (Texts{u"[书签]子曰学而时习之不亦说", u"[书签]有朋", u"[校勘]说->悦"}));
  // Collapsing drops the items; expanding again shows what was added in between.
  CXmlNode stored = CMarkerStore::GetInstance()->FindArticle(u"d.lunyu/c1", false);
  CXmlNode added = stored.AppendChild(CMarkerStore::GetInstance()->GetDocument()->CreateElement(u"marker"));
  added.SetAttribute(u"id", u"7");
  added.SetText(u"新");
  article->setExpanded(false);
  // The one child left is the placeholder, which keeps the article expandable.
  EXPECT_EQ(article->childCount(), 1);
  article->setExpanded(true);
  // Three stored entries plus the one added while the article was collapsed.
  EXPECT_EQ(ChildTexts(article).size(), 4u);
}

TEST_F(MarkerNodesTest, SelectingAMarkerOpensItsPlaceWithTheStoredTitle) {
  View();
  QTreeWidgetItem* article = Article(u"d.lunyu/c1");
  article->setExpanded(true);
  // Drops the calls recorded so far, so that the next comparison sees only what the selection
  // causes.
  TakeCalls();
  Tree().setCurrentItem(article->child(2));
  // Child 2 is the emendation, because both bookmarks precede it. "class -1" leads the list since
  // a selection resets the class id before it acts.
  EXPECT_EQ(TakeCalls(), (Texts{u"class -1", u"emendation 2", u"open 论语//学而|d.lunyu/c1|3|2"}));
  // Outside a folder the title is the article's own, not the bookmarks root's; one stored without
  // a title leaves it to the document.
  Tree().setCurrentItem(Article(u"x"));
  EXPECT_EQ(TakeCalls(), (Texts{u"class -1", u"open 另一篇|x|4|2"}));
  Tree().setCurrentItem(Article(u"d.lunyu/c1:p4"));
  EXPECT_EQ(TakeCalls(), (Texts{u"class -1", u"open |d.lunyu/c1:p4|4|2"}));
  // The document records what it opens, with the page read: the tree adds nothing of its own.
  EXPECT_EQ(ChildTexts(Root(kReadingHistoryRoot)), Texts{});
}

TEST_F(MarkerNodesTest, AHostileArticleIdDeletesOnlyItsOwnArticle) {
  View();
  Tree().setCurrentItem(Article(u"x'y"));
  // 1 is kMarkerSubmenu. The deletion below takes no argument: it works on the selected node.
  EXPECT_EQ(View().ContextSubmenuOf(Tree().GetSelectedKey()), 1);
  View().OnDeleteMarker();
  EXPECT_EQ(Article(u"x'y"), nullptr);
  ASSERT_NE(Article(u"x"), nullptr);
  // For good: the file no longer holds it.
  CMarkerStore::ReleaseInstance();
  CMarkerStore::GetInstance()->Load(CString::FromUtf8(m_folder.Join("reader_mark.xml")));
  EXPECT_FALSE(CMarkerStore::GetInstance()->FindArticle(u"x'y", false));
  EXPECT_TRUE(CMarkerStore::GetInstance()->FindArticle(u"x", false));
}

TEST_F(MarkerNodesTest, HistoryTitlesAreCutAfterFiftyCodePointsAndClearEmptiesTheRoot) {
  const CString fifty(std::u16string(50, u'文'));
  CHistoryList::GetInstance(kSearchHistory)->Add(HISTORY_BIBLIOGRAPHIC, u"<search/>", fifty);
  // With 51 code points this title is one over the limit, so it is cut to 50 and gets "..."; the
  // entry with exactly 50 stays whole.
  CHistoryList::GetInstance(kSearchHistory)->Add(HISTORY_BIBLIOGRAPHIC, u"<search option='1'/>", fifty + u"字");
  View();
  QTreeWidgetItem* searches = Root(kSearchHistoryRoot);
  EXPECT_EQ(ChildTexts(searches), (Texts{fifty, fifty + u"..."}));
  Tree().setCurrentItem(searches);
  // 2 is kHistorySubmenu; the class node asked about below gets 0, kNoSubmenu.
  EXPECT_EQ(View().ContextSubmenuOf(Tree().GetSelectedKey()), 2);
  View().OnClearHistory();
  EXPECT_EQ(Root(kSearchHistoryRoot)->childCount(), 0);
  EXPECT_EQ(View().ContextSubmenuOf(CTreeItemKey::Number(NODE_CLASS, 1)), 0);
}

}  // namespace
