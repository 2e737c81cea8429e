/*
 * Drives the library tree through its fixture and compares what it sends, shows and tells its host
 * with exact texts. A test scripts replies and sets the search condition first, because the first
 * View() call builds the view and fills it. It then expands or selects items and reads
 * NewRequests, TakeCalls or the item labels. Those two functions return only what came since their
 * last call, so a test also calls them just to discard earlier traffic.
 */
#include "ui/tree/library_tree_view.h"

#include <QApplication>
#include <QTest>

#include "ui/tree/caption_bar.h"
#include "ui/tree/tree_test_fixture.h"

namespace {

using tree_test::Texts;
using tree_test::TreeTest;

CString Hex(const CString& text) { return EncodeLetterHex(text); }

// Labels as displayed, in order, so one comparison checks the classes, their counts and the fixed
// roots after them.
Texts TopTexts(CDataTreeCtrl& tree) {
  Texts texts;
  for (int i = 0; i < tree.topLevelItemCount(); ++i) texts.push_back(CDataTreeCtrl::GetItemText(tree.topLevelItem(i)));
  return texts;
}

TEST_F(TreeTest, CatalogueConditionRequestsAreExact) {
  m_host.condition.m_title = u"论语";
  // Built from the same condition the view reads, so the test pins where the expression stands in
  // the request, not how it is written.
  const CString expr = Hex(m_host.condition.BuildBibliographicExpression());
  View();
  EXPECT_EQ(NewRequests(),
            (Texts{u"request~ZPM_SEARCH.CLASSIFICATION@template~XML@expr~" + expr + u"@classify_PMWT~0@match~2@",
                   u"request~ZPM_SEARCH.BOOK_LIST@template~XML@expr~" + expr + u"@classify_PMWT~1@"}));
  Find(CTreeItemKey(NODE_BOOK, u"d.lunyu"))->setExpanded(true);
  EXPECT_EQ(NewRequests(), Texts{u"request~ZPM_DOCUMENT@template~XML@doi~d.lunyu/__TOC@"});
}

TEST_F(TreeTest, FulltextConditionRequestsAreExact) {
  m_host.condition.m_keyword = u"学而";
  m_host.condition.m_options = CSearchCondition::kMatchCount;
  const CString expr = Hex(m_host.condition.BuildBibliographicExpression());
  const CString expr2 = Hex(m_host.condition.BuildFulltextExpression());
  // One chapter is listed with its DOI in front and one by its bare id; both forms have to mark
  // their chapters below.
  Reply(u"MATCH_ARTICLE@", CFakeReply::Text(u"<r><chapter doi='d.lunyu/c2'/><chapter doi='c1'/></r>"));
  View();
  Find(CTreeItemKey(NODE_BOOK, u"d.lunyu"))->setExpanded(true);
  EXPECT_EQ(
      NewRequests(),
      (Texts{u"request~ZPM_FTR.CLASSIFICATION@template~XML@expr~" + expr + u"@expr2~" + expr2 +
                 u"@classify_PMWT~0@match~3@",
             u"request~ZPM_FTR.BOOK_LIST@template~XML@expr~" + expr + u"@expr2~" + expr2 + u"@classify_PMWT~1@match~3@",
             u"request~ZPM_FTR.MATCH_ARTICLE@template~XML@doi~d.lunyu@expr2~" + expr2 + u"@match~3@",
             u"request~ZPM_DOCUMENT@template~XML@doi~d.lunyu/__TOC@"}));
  // Without match counts the suffixes go: "match~2@" for the classification, none elsewhere.
  m_host.condition.m_options = 0;
  View().RebuildTree(CLibraryTreePane::kKeepSelection);
  const Texts again = NewRequests();
  // The indexes below need two requests; further ones from the rebuild are not checked.
  ASSERT_GE(again.size(), 2u);
  EXPECT_TRUE(again[0].EndsWith(u"@classify_PMWT~0@match~2@"));
  EXPECT_TRUE(again[1].EndsWith(u"@classify_PMWT~1@"));
  // "(*)" marks exactly the listed chapters, compared case-sensitively before any "#".
  QTreeWidgetItem* book = Find(CTreeItemKey(NODE_BOOK, u"d.lunyu"));
  // The listed id c1 marks this chapter and also its child c1#p1, whose part before the # is the
  // same.
  EXPECT_EQ(CDataTreeCtrl::GetItemText(book->child(0)), u"学而(*)");
  const CString sub = CDataTreeCtrl::GetItemText(book->child(0)->child(0));
  EXPECT_TRUE(sub.EndsWith(u"(*)"));
  EXPECT_LT(sub.Find(u'\uFE3B'), 0);  // the vertical bracket shows horizontal
  EXPECT_EQ(CDataTreeCtrl::GetItemText(book->child(1)), u"卷一(上)(*)");
  EXPECT_EQ(CDataTreeCtrl::GetItemText(book->child(2)), u"为政");
}

TEST_F(TreeTest, ClassificationBuildsCountsPlaceholdersAndTheFixedRoots) {
  View();
  // A count goes in brackets after the name, so 史部(正史) with number 5 keeps its own brackets and
  // gains (5).
  EXPECT_EQ(TopTexts(Tree()), (Texts{u"经部(2)", u"史部(正史)(5)", u"书签和校勘", u"检索历史", u"阅读历史"}));
  QTreeWidgetItem* first = Tree().topLevelItem(0);
  // The first class is expanded with its books loaded; its subclass with an empty count shows
  // its bare name and keeps a placeholder for its own books.
  EXPECT_TRUE(first->isExpanded());
  EXPECT_EQ(CDataTreeCtrl::GetItemText(first->child(0)), u"论语类");
  EXPECT_TRUE(CDataTreeCtrl::GetItemKey(first->child(0)->child(0)).IsEqual(PlaceholderKey()));
  // Subclasses come before books: child 0 is the subclass, child 1 is d.lunyu and child 2 is
  // d.two, whose title is empty.
  EXPECT_EQ(CDataTreeCtrl::GetItemText(first->child(2)), u"无题");
  // A second expansion sends nothing.
  NewRequests();
  first->setExpanded(false);
  first->setExpanded(true);
  EXPECT_TRUE(NewRequests().empty());
}

TEST_F(TreeTest, EmptyAndFailedClassificationsKeepTheFixedRoots) {
  Reply(u"CLASSIFICATION@", CFakeReply::Text(u"<r><data/></r>"));
  View();
  // An answer without classes gives one entry with number 0, while the failed request below gives
  // none.
  EXPECT_EQ(TopTexts(Tree()), (Texts{u"（无分类）", u"书签和校勘", u"检索历史", u"阅读历史"}));
  EXPECT_EQ(CDataTreeCtrl::GetItemKey(Tree().topLevelItem(0)).number, 0);

  Reply(u"CLASSIFICATION@", CFakeReply::Failure(status::kNoConnection));
  View().RebuildTree(CLibraryTreePane::kFromClasses);
  EXPECT_EQ(TopTexts(Tree()), (Texts{u"书签和校勘", u"检索历史", u"阅读历史"}));
  // The count covers the whole test: the empty answer showed no message and the failure showed
  // one.
  EXPECT_EQ(m_messages.size(), 1u);
}

TEST_F(TreeTest, ARebuildAfterALanguageSwitchShowsTheRootsAndTheCaptionInTheNewLanguage) {
  View();
  // Only the text table changes; the host's GetCodePage still returns 936, so the new labels have
  // to come from the table.
  m_host.texts.SetCodePage(950);
  View().RebuildTree(CLibraryTreePane::kKeepSelection);
  const Texts top = TopTexts(Tree());
  EXPECT_EQ(Texts(top.end() - 3, top.end()), (Texts{u"書籤和校勘", u"檢索歷史", u"閱讀歷史"}));
  EXPECT_EQ(View().Caption().CaptionText(), u"書庫");
}

TEST_F(TreeTest, AFailedBookListSaysSoAndAsksAgainOnTheNextExpansion) {
  Reply(u"BOOK_LIST@", CFakeReply::Failure(status::kNoConnection));
  View();
  EXPECT_EQ(m_messages.size(), 1u);
  QTreeWidgetItem* first = Tree().topLevelItem(0);
  // Queued for the second request, as the first fill has already used up the failure.
  Reply(u"BOOK_LIST@", CFakeReply::Text(tree_test::kBooksXml));
  NewRequests();
  first->setExpanded(false);
  first->setExpanded(true);
  // One request shows that the failed load did not leave the class counted as loaded.
  EXPECT_EQ(NewRequests().size(), 1u);
  EXPECT_TRUE(Find(CTreeItemKey(NODE_BOOK, u"D.LUNYU")));
}

TEST_F(TreeTest, HostileValuesAreRefusedAndNothingIsSent) {
  // In a request @ ends a field and ~ parts its name from its value, so this DOI would read as doi
  // d followed by a field user with the value evil.
  Reply(u"BOOK_LIST@", CFakeReply::Text(u"<books><book title='x' doi='d@user~evil'/></books>"));
  View();
  NewRequests();
  Find(CTreeItemKey(NODE_BOOK, u"d@user~evil"))->setExpanded(true);
  EXPECT_TRUE(NewRequests().empty());
  EXPECT_FALSE(m_messages.empty());
}

TEST_F(TreeTest, SelectionActionsRunOnlyOutsideBulkChanges) {
  View();
  EXPECT_EQ(TakeCalls(), Texts{u"tab 0"});  // the first fill selects nothing by itself
  QTreeWidgetItem* sub = Tree().topLevelItem(0)->child(0);
  Tree().setCurrentItem(sub);
  // The class goes to -1 before it becomes 11. The two spaces after "results 11" surround empty
  // expressions, and the path takes names without counts: 经部, not 经部(2).
  EXPECT_EQ(TakeCalls(),
            (Texts{u"class -1", u"class 11", u"start 0", u"results 11  ", u"path 经部/论语类/", u"tab 0"}));
  Tree().setCurrentItem(Find(CTreeItemKey(NODE_BOOK, u"d.two")));
  EXPECT_EQ(TakeCalls(), (Texts{u"class -1", u"start 0", u"toc d.two"}));
  // A rebuild restores the selection without acting on it.
  View().RebuildTree(CLibraryTreePane::kKeepSelection);
  EXPECT_TRUE(TakeCalls().empty());
  EXPECT_EQ(CDataTreeCtrl::GetItemKey(Tree().currentItem()).text, u"d.two");
}

TEST_F(TreeTest, OpeningAChapterBuildsItsLocationAndTitleFromBareNames) {
  View();
  QTreeWidgetItem* history = Find(CTreeItemKey::Number(NODE_CLASS, 2));
  ASSERT_TRUE(history);
  QTreeWidgetItem* book = Find(CTreeItemKey(NODE_BOOK, u"d.lunyu"));
  book->setExpanded(true);
  Tree().setCurrentItem(book->child(1));
  TakeCalls();
  Tree().setCurrentItem(book->child(1));
  Tree().setCurrentItem(book->child(0)->child(0));
  Tree().setCurrentItem(book->child(1));
  const Texts calls = TakeCalls();
  // Setting the same current item again adds nothing. The two later selections add two calls each
  // with the open second, so the opens stand at indexes 1 and 3.
  ASSERT_EQ(calls.size(), 4u);
  // The first top-level class is left out; the first class met gets one more "/".
  EXPECT_EQ(calls[1],
            u"open 论语/学而/" + CDataTreeCtrl::GetItemName(book->child(0)->child(0)) + u"|d.lunyu/c1#p1|4|2");
  EXPECT_EQ(calls[3], u"open 论语/卷一(上)|d.lunyu/c2|4|2");
}

TEST_F(TreeTest, AnAnchorOnlyChapterOpensUnderItsTopChapterWithThePartAfterEquals) {
  Reply(u"/__TOC@", CFakeReply::Text(u"<toc><chapter title='卷一' id='c1'><chapter title='节' id='#p=5[ROW]x=9'/>"
                                     u"</chapter></toc>"));
  View();
  QTreeWidgetItem* book = Find(CTreeItemKey(NODE_BOOK, u"d.lunyu"));
  book->setExpanded(true);
  TakeCalls();
  Tree().setCurrentItem(book->child(0)->child(0));
  // The chapter's id has nothing before its #, so the location takes c1 from the parent, then a
  // colon and the 5 between = and [, then the whole anchor.
  EXPECT_EQ(TakeCalls(), (Texts{u"class -1", u"open 论语/卷一/节|d.lunyu/c1:5#p=5[ROW]x=9|4|2"}));
}

TEST_F(TreeTest, CollapsingRunsNoSelectionAction) {
  View();
  QTreeWidgetItem* book = Find(CTreeItemKey(NODE_BOOK, u"d.lunyu"));
  book->setExpanded(true);
  Tree().setCurrentItem(book->child(0)->child(0));
  TakeCalls();
  // The current chapter lies inside the book being collapsed, so an action set off by the collapse
  // would appear among the recorded calls.
  book->setExpanded(false);
  EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(TreeTest, TheStartUpTimerFiresOnceAndTheCaptionSitsAboveTheTree) {
  View().resize(200, 300);
  View().show();
  EXPECT_TRUE(View().IsSplashTimerActive());
  EXPECT_EQ(View().Caption().CaptionText(), u"书库");
  EXPECT_EQ(View().Tree().geometry().top(), CLeftView2::kTreeTop);
  QApplication::processEvents();
  // Taking the focus on show makes an item current without acting on it.
  EXPECT_EQ(TakeCalls(), Texts{u"tab 0"});
  // Runs the event loop until the timer has stopped, for at most 5 seconds, so the calls it makes
  // are recorded before they are compared.
  EXPECT_TRUE(QTest::qWaitFor([this] { return !View().IsSplashTimerActive(); }, 5000));
  EXPECT_EQ(TakeCalls(), (Texts{u"hide splash", u"messages"}));
}

}  // namespace
