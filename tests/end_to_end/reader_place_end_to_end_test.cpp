// Where the reader is, as a new user meets it offline on the sample library: paging from a
// reading-history item while a search has filtered the book out of the tree keeps the place the
// page was opened with (status bar, reading history, bookmarks), opening a bookmark's page
// records it once with its page, and a search's hits stay on the chapter they were found in.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "common/file_util.h"
#include "page/glyph_element.h"
#include "page/marker_store.h"
#include "page/page_holder.h"
#include "page/page_root.h"
#include "tests/end_to_end/started_reader_fixture.h"
#include "tests/end_to_end/tree_item_clicks.h"
#include "ui/frame/location_text.h"
#include "ui/platform/command_ids.h"
#include "ui/results/html_pane_test_points.h"
#include "ui/views/holder_page.h"
#include "ui/views/orvi_base_view.h"
#include "ui/views/reader_view.h"

namespace {

// The place of the Analects' first chapter as the tree names it: class path, "//", book and chapter.
constexpr char16_t kPlace[] = u"經部/四書類//論語/学而篇";
// A keyword found in the poems only (集部), on their first chapter.
constexpr char16_t kPoemKeyword[] = u"宮花";

class ReaderPlaceTest : public orvi::test::StartedReaderTest {
 protected:
  void SetUp() override {
    StartedReaderTest::SetUp();
    if (HasFatalFailure()) return;
    ActivateWindow();
  }
  std::string FirstMessage() const { return m_messages.empty() ? std::string() : m_messages[0].ToUtf8(); }
  // Clicks the child of parent whose text starts with text, as the user selects it.
  void ClickChild(QTreeWidgetItem* parent, const QString& text) {
    QTreeWidgetItem* item = orvi::test::ChildStartingWith(Tree(), parent, text);
    ASSERT_NE(item, nullptr) << text.toStdString();
    orvi::test::ClickTreeItem(Tree(), item);
    QTest::qWait(50);
  }
  COrviBaseView* VerticalView() { return m_pane->View()->GetPageView(1); }
  CPageHolder& Holder() { return *PageHolderOf(Doc()); }
  void PageDown() {
    ASSERT_NO_FATAL_FAILURE(ActivateWindow());  // the search's dialog left none active
    VerticalView()->setFocus();
    QTest::keyClick(VerticalView(), Qt::Key_PageDown);
    QTest::qWait(50);
  }
  // The glyphs of the page shown that are marked as hits.
  int HitGlyphs() {
    int marked = 0;
    for (CPageElement* glyph : Holder().GetPage()->CollectGlyphs()) {
      if ((static_cast<CGlyphElement*>(glyph)->GetFlags() & kCharMatch) != 0) ++marked;
    }
    return marked;
  }
  // Every item of the reading history file as written, one text each.
  std::vector<CString> ReadingItems() {
    const CString file = ReadUnicodeTextFile(m_app->GetUserFolder() + kReadingHistoryFile);
    std::vector<CString> items;
    for (int at = file.Find(u"<item "); at >= 0; at = file.Find(u"<item ", at + 1)) {
      items.push_back(file.Mid(at, file.Find(u"/>", at) - at));
    }
    return items;
  }
};

TEST_F(ReaderPlaceTest, PagingFromTheReadingHistoryKeepsThePlaceWhileASearchHidesTheBook) {
  // The chapter read from the tree, then a search that leaves only 集部 in the tree.
  QTreeWidgetItem* book = orvi::test::ExpandPath(Tree(), {"四庫全書", "經部", "四書類", "論語"});
  ASSERT_NE(book, nullptr);
  ASSERT_NO_FATAL_FAILURE(ClickChild(book, QStringLiteral("学而篇")));
  ASSERT_EQ(Doc().GetStatusText(), CString(kPlace) + u" 第1页") << FirstMessage();
  ASSERT_NO_FATAL_FAILURE(Search(ID_FULLTEXT_SEARCH, &CSearchCondition::m_keyword, kPoemKeyword));
  QTreeWidgetItem* library = orvi::test::ChildStartingWith(Tree(), nullptr, QStringLiteral("四庫全書"));
  ASSERT_NE(library, nullptr);
  ASSERT_EQ(orvi::test::ChildStartingWith(Tree(), library, QStringLiteral("經部")), nullptr);
  ASSERT_NE(orvi::test::ChildStartingWith(Tree(), library, QStringLiteral("集部")), nullptr);

  // The chapter again from the reading history, and the next page with the key.
  QTreeWidgetItem* reading = Root(kReadingHistoryRoot);
  reading->setExpanded(true);
  ASSERT_NO_FATAL_FAILURE(ClickChild(reading, QStringLiteral("論語/学而篇 第1页")));
  ASSERT_EQ(Doc().GetCurrentPage(), CString(u"p1")) << FirstMessage();
  ASSERT_NO_FATAL_FAILURE(PageDown());
  ASSERT_EQ(Doc().GetCurrentPage(), CString(u"p2"));
  EXPECT_EQ(Doc().GetStatusText(), CString(kPlace) + u" 第2页");
  EXPECT_EQ(FromQString(m_frame->StatusPane(kLocationPaneId)->text()), ShortenLocationText(Doc().GetStatusText()));
  EXPECT_NE(orvi::test::ChildStartingWith(Tree(), reading, QStringLiteral("論語/学而篇 第2页")), nullptr);
  const std::vector<CString> items = ReadingItems();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_NE(items[1].Find(u"title='論語/学而篇 第2页' classify='" + CString(kPlace) + u"'"), -1) << items[1].ToUtf8();

  // A bookmark there stands under the place, in the tree and in the markers file.
  ASSERT_TRUE(AddBookmarkWithNote(m_frame, u"眉批"));
  QTreeWidgetItem* article = Tree().FindChildByKey(nullptr, CTreeItemKey(NODE_MARKER_ARTICLE, u"lunyu/c1:p2"));
  ASSERT_NE(article, nullptr);
  EXPECT_EQ(FromQString(article->text(0)), CString(u"論語/学而篇"));
  EXPECT_EQ(FromQString(article->parent()->text(0)), CString(u"經部/四書類"));
  EXPECT_EQ(CMarkerStore::GetInstance()->FindArticle(u"lunyu/c1:p2", false).GetAttribute(u"title"), kPlace);

  // Opened from the bookmarks node, the page is read with its place: nothing new in the history.
  ASSERT_NO_FATAL_FAILURE(ClickChild(article->parent(), QStringLiteral("論語/学而篇")));
  EXPECT_EQ(Doc().GetStatusText(), CString(kPlace) + u" 第2页");
  EXPECT_EQ(ReadingItems(), items);
  EXPECT_TRUE(m_messages.empty()) << FirstMessage();
}

TEST_F(ReaderPlaceTest, HitsStayOnTheChapterTheyWereFoundIn) {
  ASSERT_NO_FATAL_FAILURE(Search(ID_FULLTEXT_SEARCH, &CSearchCondition::m_keyword, kPoemKeyword));
  QTest::mouseClick(Pane().viewport(), Qt::LeftButton, {}, PointOf(Pane(), QStringLiteral("行宮")));
  QTest::qWait(50);
  ASSERT_TRUE(m_messages.empty()) << FirstMessage();
  const CString chapter = Doc().GetDocKey();
  ASSERT_EQ(Holder().GetSelectedText(true, false), kPoemKeyword);
  ASSERT_EQ(HitGlyphs(), 2);

  // The next page is the next poem's: it holds no hit, so nothing is selected or marked.
  ASSERT_NO_FATAL_FAILURE(PageDown());
  ASSERT_NE(Doc().GetDocKey(), chapter);
  EXPECT_EQ(Holder().GetSelectedText(true, false), u"");
  EXPECT_EQ(HitGlyphs(), 0);
  EXPECT_TRUE(Doc().GetHits().empty());
  EXPECT_TRUE(m_messages.empty()) << FirstMessage();
}

}  // namespace
