/*
 * Drives CLeftView2 with canned server replies and compares the requests it sends and the calls it
 * makes on its host. Reply ties an answer to a piece of the request text, so it has to come before
 * the step that sends the request. View() brings up the tree, and the bare NewRequests() and
 * TakeCalls() after it throw away what that caused, so later checks see only the step under test.
 * The cases go from following a link through rebuilding and stepping between matches to opening a
 * page the tree does not list.
 */
#include "ui/history/history_list.h"
#include "ui/tree/tree_test_fixture.h"

namespace {

using tree_test::Texts;

constexpr char16_t kOneClassXml[] = u"<r><data><item ID='0' name='全部' number='2'/></data></r>";

class LocateTest : public tree_test::TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    // The history lists are shared instances that outlive a single test, so they are released
    // before and after each one; otherwise the count of reading items below would depend on
    // earlier tests.
    CHistoryList::ReleaseInstances();
    Reply(u"CLASSIFICATION@", CFakeReply::Text(kOneClassXml));
  }
  void TearDown() override { CHistoryList::ReleaseInstances(); }
  // Looks the book up anew on each call, because a rebuild replaces the items and an old pointer
  // would dangle.
  QTreeWidgetItem* Book() { return Find(CTreeItemKey(NODE_BOOK, u"d.lunyu")); }
};

TEST_F(LocateTest, ALinkFindsTheBookStoredUnderALowerCaseDoiAndSelectsItsChapter) {
  Reply(u"ZPM_METADATA@", CFakeReply::Text(u"<r><metadata DOI='D.LUNYU'/></r>"));
  View();
  NewRequests();
  TakeCalls();
  EXPECT_EQ(View().LocateDocument(u"D.LUNYU/C3"), 1);
  // The first request carries the link's spelling, the second the tree's own "d.lunyu": the table
  // of contents is loaded for the item found, not for the text of the link.
  EXPECT_EQ(NewRequests(), (Texts{u"request~ZPM_METADATA@template~XML@document_doi~D.LUNYU/__TOC@",
                                  u"request~ZPM_DOCUMENT@template~XML@doi~d.lunyu/__TOC@"}));
  EXPECT_EQ(TakeCalls(), (Texts{u"class -1", u"open 论语/为政|d.lunyu/C3|4|2"}));
  // "__TOC" selects the first chapter; an id without its anchor finds the anchored chapter.
  View().LocateDocument(u"D.LUNYU/__TOC");
  EXPECT_EQ(CDataTreeCtrl::GetItemKey(Tree().currentItem()).text, u"c1");
  QTreeWidgetItem* anchored = Book()->child(0)->child(0);
  EXPECT_EQ(View().FindChapterItem(anchored, NODE_CHAPTER, u"C1", u""), anchored);
  EXPECT_EQ(View().FindChapterItem(anchored, NODE_CHAPTER, u"C1", u"P1"), anchored);
  EXPECT_EQ(View().FindChapterItem(anchored, NODE_CHAPTER, u"C1", u"p4"), nullptr);
}

TEST_F(LocateTest, AHostileLinkIsRefusedWithItsMessageAndChangesNothing) {
  View();
  Tree().setCurrentItem(Tree().topLevelItem(0));
  NewRequests();
  TakeCalls();
  m_messages.clear();
  // "@" and "~" are separators of the request text, so this value is refused before any request is
  // built, and the selection stays on the first item.
  EXPECT_EQ(View().LocateDocument(u"d@user~evil/c1"), 0);
  EXPECT_EQ(m_messages.size(), 1u);
  EXPECT_TRUE(NewRequests().empty());
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_EQ(Tree().currentItem(), Tree().topLevelItem(0));
}

TEST_F(LocateTest, MetadataGivesTheBooksDoiByIdentifierFirst) {
  Reply(u"ZPM_METADATA@", CFakeReply::Text(u"<r><identifier type='DOI'>d.book</identifier><metadata DOI='x'/></r>"));
  EXPECT_EQ(CLeftView2::GetBookDoiFromMetadata(u"d.doc/__TOC"), u"d.book");
  // The canned reply holds a DOI, so the empty result shows that the request was not made.
  EXPECT_EQ(CLeftView2::GetBookDoiFromMetadata(u"d@user~x"), u"");
}

TEST_F(LocateTest, RebuildsKeepTheOpenNodesWithOneRequestEachAndActOnlyWhenAsked) {
  View();
  // The chapters exist only once the expansion has loaded them, so this has to come before
  // child(1) is used.
  Book()->setExpanded(true);
  Tree().setCurrentItem(Book()->child(1));
  NewRequests();
  TakeCalls();
  View().RebuildTree(CLibraryTreePane::kKeepSelection);
  // Classification, the expanded class's books, the expanded book's table of contents.
  EXPECT_EQ(NewRequests().size(), 3u);
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_EQ(CDataTreeCtrl::GetItemKey(Tree().currentItem()).text, u"c2");
  EXPECT_TRUE(Book()->isExpanded());

  View().RebuildTree(CLibraryTreePane::kFromClasses);
  EXPECT_EQ(NewRequests().size(), 3u);
  // Unlike kKeepSelection, this mode moves the selection to the first top-level item and carries
  // out its action, which is why host calls are expected here.
  EXPECT_EQ(Tree().currentItem(), Tree().topLevelItem(0));
  EXPECT_EQ(TakeCalls(), (Texts{u"class -1", u"class 0", u"start 0", u"results 0  ", u"path 全部/", u"tab 0"}));
}

TEST_F(LocateTest, MatchPagesStayInTheDocumentsBookAndFollowReadingOrder) {
  m_host.condition.m_keyword = u"子";
  // The reply lists C3 before c1, the reverse of the table of contents, so the checks can tell
  // reading order from server order.
  Reply(u"doi~d.lunyu@expr2", CFakeReply::Text(u"<r><chapter doi='d.lunyu/C3'/><chapter doi='d.lunyu/c1'/></r>"));
  Reply(u"doi~d.two@expr2", CFakeReply::Text(u"<r><chapter doi='d.two/x9'/></r>"));
  View();
  Book()->setExpanded(true);
  EXPECT_EQ(View().GetAdjacentMatchPage(u"d.lunyu/c1", false), u"d.lunyu/C3");
  EXPECT_EQ(View().GetAdjacentMatchPage(u"d.lunyu/C3", true), u"d.lunyu/c1");
  EXPECT_EQ(View().GetAdjacentMatchPage(u"d.lunyu/C3", false), u"");
  // Another book's list is its own, loaded on demand.
  NewRequests();
  // The tree has no chapter "a" of d.two, so the step falls back to comparing texts, and "x9"
  // comes after "a".
  EXPECT_EQ(View().GetAdjacentMatchPage(u"d.two/a", false), u"d.two/x9");
  EXPECT_EQ(NewRequests().size(), 1u);
  // Asking about d.two in between must not replace the list kept for d.lunyu.
  EXPECT_EQ(View().GetAdjacentMatchPage(u"d.lunyu/c1", false), u"d.lunyu/C3");
}

TEST_F(LocateTest, APageTheTreeCannotShowOpensDirectlyAndShowsInTheReadingHistory) {
  View();
  m_host.classPath = u"全部/";
  Book()->setExpanded(true);
  NewRequests();
  TakeCalls();
  EXPECT_EQ(View().SelectOrOpenPage(u"d.lunyu/zz", MatchOperation::kFirst), 1);
  // The loaded table of contents is not asked for again.
  EXPECT_TRUE(NewRequests().empty());
  // The title is the class path up to its last slash, here the whole of it, since the page has no
  // tree item to take a title from.
  EXPECT_EQ(TakeCalls(), Texts{u"open 全部/|d.lunyu/zz|4|2"});
  QTreeWidgetItem* reading = Find(CTreeItemKey::Number(NODE_FIXED, kReadingHistoryRoot));
  EXPECT_EQ(reading->childCount(), 1);
  EXPECT_EQ(View().SelectOrOpenPage(u"", MatchOperation::kFirst), 0);
  // A page the tree lists is selected and opened with the hit choice given.
  View().SelectOrOpenPage(u"d.lunyu/c2", MatchOperation::kNext);
  // The last field is the hit choice: 1 for kNext, where the direct opening above gave 2 for
  // kFirst.
  EXPECT_EQ(TakeCalls(), (Texts{u"class -1", u"open 论语/卷一(上)|d.lunyu/c2|4|1"}));
  EXPECT_EQ(View().GetItemLocation(u"d.lunyu/c2:5"), u"论语/卷一(上)");
}

}  // namespace
