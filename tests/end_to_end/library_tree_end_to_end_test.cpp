// The library tree and the result view of the real reader offline, on the set-up tool's library:
// the classification with counts and the fixed roots, the lazy levels, a catalogue and a
// full-text search paged through their links, a real click on a hit opening its page with the
// matches outlined, the match pages within one book, the histories, a bookmark made and deleted
// through the tree, and the tree pane and a result page against their reference pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/utf.h"
#include "tests/end_to_end/started_reader_fixture.h"
#include "tests/support/reference_image.h"
#include "ui/doc/document.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/qt_text.h"
#include "ui/results/html_pane.h"
#include "ui/results/html_pane_test_points.h"
#include "ui/results/result_pane.h"
#include "ui/search/search_condition.h"
#include "ui/tree/caption_bar.h"
#include "ui/tree/library_node_kinds.h"
#include "ui/tree/library_tree_view.h"

namespace {

using Texts = std::vector<CString>;

Texts ChildTexts(const QTreeWidgetItem* item) {
  Texts texts;
  for (int i = 0; i < item->childCount(); ++i) texts.push_back(CDataTreeCtrl::GetItemText(item->child(i)));
  return texts;
}

class LibraryTreeEndToEndTest : public orvi::test::StartedReaderTest {
 protected:
  QTreeWidgetItem* Top(int index) { return Tree().topLevelItem(index); }
  QTreeWidgetItem* Find(QTreeWidgetItem* start, const CTreeItemKey& key) { return Tree().FindChildByKey(start, key); }

  // A real mouse click on the first occurrence of text in the result pane.
  void Click(const QString& text) {
    ASSERT_FALSE(Pane().document()->find(text).isNull()) << text.toStdString() << "\n" << Shown().ToUtf8();
    QTest::mouseClick(Pane().viewport(), Qt::LeftButton, {}, PointOf(Pane(), text));
  }
};

TEST_F(LibraryTreeEndToEndTest, TheTreeShowsTheClassesWithCountsAndLoadsBooksAndChaptersOnFirstExpansion) {
  Texts top;
  for (int i = 0; i < Tree().topLevelItemCount(); ++i) top.push_back(CDataTreeCtrl::GetItemText(Top(i)));
  EXPECT_EQ(top, (Texts{u"四庫全書(3)", u"书签和校勘", u"检索历史", u"阅读历史"}));
  // The first class is expanded by the fill; its books (none of its own) are asked for at once.
  ASSERT_TRUE(Top(0)->isExpanded());
  EXPECT_EQ(ChildTexts(Top(0)), (Texts{u"經部(2)", u"集部(1)"}));

  QTreeWidgetItem* classics = Top(0)->child(0);
  classics->setExpanded(true);
  ASSERT_EQ(ChildTexts(classics), (Texts{u"詩類(1)", u"四書類(1)"}));
  QTreeWidgetItem* fourBooks = classics->child(1);
  fourBooks->setExpanded(true);
  ASSERT_EQ(ChildTexts(fourBooks), Texts{u"論語"});
  QTreeWidgetItem* analects = fourBooks->child(0);
  analects->setExpanded(true);
  ASSERT_EQ(ChildTexts(analects).size(), 12u);
  EXPECT_EQ(CDataTreeCtrl::GetItemText(analects->child(1)), u"为政篇");
  EXPECT_EQ(CDataTreeCtrl::GetItemKey(analects->child(1)).text, u"c2");
  // Selected, the book shows its table of contents in the result view.
  Tree().setCurrentItem(analects);
  EXPECT_GE(Shown().Find(u"颜渊篇"), 0) << Shown().ToUtf8();
  EXPECT_EQ(m_frame->GetTabView()->GetActiveIndex(), 0);
  // Collapsed and expanded again, the levels stay as loaded.
  fourBooks->setExpanded(false);
  fourBooks->setExpanded(true);
  EXPECT_EQ(ChildTexts(fourBooks), Texts{u"論語"});
  EXPECT_TRUE(m_messages.empty()) << m_messages[0].ToUtf8();
}

TEST_F(LibraryTreeEndToEndTest, SearchesPageThroughTheirLinksAndAClickedHitOpensItsPageWithTheMatches) {
  Search(ID_BIBLIOGRAPHIC_SEARCH, &CSearchCondition::m_title, u"論語");
  EXPECT_GE(Shown().Find(u"孔子弟子及再傳弟子"), 0) << Shown().ToUtf8();
  EXPECT_EQ(Shown().Find(u"詩經"), -1);

  // Every chapter of the Analects and a song hold the phrase: ten on the first page, the next
  // and last links lead to the rest, the previous and first links back.
  m_frame->App().GetSearchCondition().m_title.Empty();
  Search(ID_FULLTEXT_SEARCH, &CSearchCondition::m_keyword, u"君子");
  EXPECT_GE(Shown().Find(u"10. 乡党篇"), 0) << Shown().ToUtf8();
  EXPECT_EQ(Shown().Find(u"颜渊篇"), -1);
  Click(QStringLiteral(">"));
  EXPECT_GE(Shown().Find(u"颜渊篇"), 0) << Shown().ToUtf8();
  EXPECT_GE(Shown().Find(u"关雎"), 0) << Shown().ToUtf8();
  Click(QStringLiteral("<"));
  EXPECT_GE(Shown().Find(u"1. 学而篇"), 0) << Shown().ToUtf8();
  Click(QStringLiteral(">|"));
  EXPECT_GE(Shown().Find(u"颜渊篇"), 0) << Shown().ToUtf8();
  Click(QStringLiteral("|<"));
  EXPECT_GE(Shown().Find(u"1. 学而篇"), 0) << Shown().ToUtf8();

  // The hit's link, upper-cased by the handler, reaches the real tree, which finds the class and
  // the book stored under "lunyu", selects the chapter and so opens its page of the first match,
  // the matches outlined.
  Click(QStringLiteral("为政篇"));
  EXPECT_EQ(Doc().GetDocKey(), u"lunyu/c2");
  EXPECT_FALSE(Doc().GetHits().empty());
  ASSERT_NE(Tree().currentItem(), nullptr);
  EXPECT_EQ(CDataTreeCtrl::GetItemText(Tree().currentItem()), u"为政篇(*)");
  EXPECT_EQ(m_frame->GetActiveTabKind(), TabKind::kVerticalText);
  ASSERT_TRUE(m_messages.empty()) << m_messages[0].ToUtf8();

  // Next match page walks the chapter's pages with matches, then goes on to the next chapter of
  // the same book, even after another book's level was loaded last.
  QTreeWidgetItem* classics = Top(0)->child(0);
  classics->setExpanded(true);
  classics->child(0)->setExpanded(true);
  QTreeWidgetItem* songs = Find(nullptr, CTreeItemKey(NODE_BOOK, u"shijing"));
  ASSERT_NE(songs, nullptr);
  songs->setExpanded(true);
  EXPECT_EQ(ChildTexts(songs), (Texts{u"关雎(*)", u"葛覃", u"卷耳"}));
  for (int step = 0; step < 40 && Doc().GetDocKey() == u"lunyu/c2"; ++step) {
    m_frame->Router().Dispatch(ID_NEXT_MATCH_PAGE);
  }
  EXPECT_EQ(Doc().GetDocKey(), u"lunyu/c3");
  EXPECT_FALSE(Doc().GetHits().empty());
  // Previous match page goes back to the chapter before, at its last page with a match.
  for (int step = 0; step < 40 && Doc().GetDocKey() == u"lunyu/c3"; ++step) {
    m_frame->Router().Dispatch(ID_PREV_MATCH_PAGE);
  }
  EXPECT_EQ(Doc().GetDocKey(), u"lunyu/c2");
  ASSERT_FALSE(Doc().GetHits().empty());
  EXPECT_EQ(Doc().GetPageTable().FindPageByChapterPos(u"c2", Doc().GetHits().back().pos),
            Doc().GetPageTable().FindPageIndex(Doc().GetCurrentPage()));
  EXPECT_TRUE(m_messages.empty()) << m_messages[0].ToUtf8();

  // The searches and the places opened stand under the history roots at once, and open again
  // from there.
  EXPECT_EQ(Root(kSearchHistoryRoot)->childCount(), 2);
  QTreeWidgetItem* reading = Root(kReadingHistoryRoot);
  ASSERT_GE(reading->childCount(), 2) << ChildTexts(reading).size();
  Tree().setCurrentItem(reading->child(0));
  EXPECT_EQ(Doc().GetDocKey(), u"lunyu/c2");
  Tree().setCurrentItem(Root(kSearchHistoryRoot)->child(0));
  EXPECT_GE(Shown().Find(u"孔子弟子及再傳弟子"), 0) << Shown().ToUtf8();
}

TEST_F(LibraryTreeEndToEndTest, ABookmarkShowsUnderItsArticleAndDeletingItInTheTreeRemovesItForGood) {
  ASSERT_EQ(Doc().OpenLocation(u"論語//学而篇", u"lunyu/c1", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
  ASSERT_TRUE(AddBookmarkWithNote(m_frame, u"學而時習之章眉批一二三"));
  QTreeWidgetItem* folder = Find(nullptr, CTreeItemKey(NODE_MARKER_FOLDER, u"論語"));
  ASSERT_NE(folder, nullptr);
  ASSERT_EQ(ChildTexts(folder), Texts{u"学而篇"});
  QTreeWidgetItem* article = folder->child(0);
  article->setExpanded(true);
  ASSERT_EQ(ChildTexts(article), Texts{u"[书签]學而時習之章眉批一二"});

  Tree().setCurrentItem(article->child(0));
  m_tree->OnDeleteMarker();
  std::string markers;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root.Join("home"))) {
    if (entry.path().filename() == "reader_mark.xml") markers = orvi::test::ReadOfflineFile(entry.path().string());
  }
  ASSERT_FALSE(markers.empty());
  const CString text(orvi::LoadUtf16LE(markers.data() + 2, (markers.size() - 2) / 2));
  EXPECT_EQ(text.Find(u"<marker "), -1) << text.ToUtf8();
  EXPECT_EQ(text.Find(u"學而時習之章"), -1) << text.ToUtf8();
  if (QTreeWidgetItem* again = Find(nullptr, CTreeItemKey(NODE_MARKER_ARTICLE, u"lunyu/c1"))) {
    again->setExpanded(true);
    EXPECT_EQ(again->childCount(), 0) << ChildTexts(again).size();
  }
}

TEST_F(LibraryTreeEndToEndTest, TheTreePaneAndAResultPageLookAsTheirReferences) {
  const std::string testdata = orvi::test::SourceDir() + "/tests/end_to_end/testdata/";
  Top(0)->child(0)->setExpanded(true);
  Root(kMarkerRoot)->setExpanded(true);
  // What the widget shows once it has settled: two grabs in a row alike, so a loaded machine that
  // paints late is waited for.
  const auto shown = [](QWidget* widget) {
    QImage before;
    for (int tries = 0; tries < 40; ++tries) {
      QTest::qWait(50);
      QImage now = widget->grab().toImage();
      if (now == before) break;
      before = std::move(now);
    }
    return before;
  };
  orvi::test::ExpectMatchesReference(shown(m_tree), testdata + "tree_pane.png");
  // Narrow, the caption ends in an ellipsis before the icon's room.
  auto* splitter = qobject_cast<QSplitter*>(m_tree->parentWidget());
  ASSERT_NE(splitter, nullptr);
  splitter->setSizes({44, splitter->width() - 44});
  ASSERT_TRUE(m_tree->Caption().DrawnText(m_tree->width()).endsWith(QChar(0x2026)));
  orvi::test::ExpectMatchesReference(shown(m_tree), testdata + "tree_pane_narrow.png");

  Search(ID_BIBLIOGRAPHIC_SEARCH, &CSearchCondition::m_title, u"論語");
  orvi::test::ExpectMatchesReference(shown(Pane().viewport()), testdata + "result_page.png");
}

}  // namespace
