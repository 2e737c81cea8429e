// The page tabs of the reader as a new user meets them, offline on the sample library through
// the real start: the first page after start-up fitted in every tab, whether it was opened from
// the tree, a bookmark or a hit; the horizontal tab showing the page's text and the picture tab
// its picture (or saying that it has none); the copy command keeping a note's brackets; the
// paging keys and the pane keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QPainter>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>
#include <tuple>

#include "page/page_holder.h"
#include "page/page_root.h"
#include "tests/end_to_end/reader_offline_fixture.h"
#include "tests/end_to_end/tree_item_clicks.h"
#include "tools/book_package/book_pages.h"
#include "tools/sample_library/sample_books.h"
#include "ui/frame/main_frame.h"
#include "ui/frame/reader_view_pane.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/qt_text.h"
#include "ui/results/html_pane.h"
#include "ui/results/html_pane_test_points.h"
#include "ui/results/result_pane.h"
#include "ui/search/search_condition.h"
#include "ui/tree/library_node_kinds.h"
#include "ui/tree/library_tree_view.h"
#include "ui/views/holder_page.h"
#include "ui/views/orvi_base_view.h"
#include "ui/views/reader_view.h"
#include "ui/views/tab_view.h"
#include "ui/views/zoom_rules.h"

namespace {

constexpr char16_t kTitle[] = u"論語//学而篇";
// The background the page is drawn on: COLORREF 0x8B8B00.
const QColor kTeal(0, 139, 139);
// The book of one page with a picture and a note: its body text runs into the note.
constexpr char16_t kNoteBody[] =
    u"天地玄黃宇宙洪荒日月盈昃辰宿列張寒來暑往秋收冬藏閏餘成歲律呂調陽雲騰致雨露結為霜金生麗水玉出崑";
constexpr char16_t kNoteText[] = u"注文甚長之言";

bool IsTeal(QRgb pixel) {
  return std::abs(qRed(pixel) - kTeal.red()) + std::abs(qGreen(pixel) - kTeal.green()) +
             std::abs(qBlue(pixel) - kTeal.blue()) <
         30;
}

// The rectangle the pixels matching the test cover.
QRect Extent(const QImage& picture, const std::function<bool(QRgb)>& test) {
  QRect found;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (test(picture.pixel(x, y))) found |= QRect(x, y, 1, 1);
    }
  }
  return found;
}

int CountPixels(const QImage& picture, const std::function<bool(QRgb)>& test) {
  int count = 0;
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) count += test(picture.pixel(x, y)) ? 1 : 0;
  }
  return count;
}

bool IsInk(QRgb pixel) { return qGray(pixel) < 100 && !IsTeal(pixel); }
bool IsPictureRed(QRgb pixel) { return qRed(pixel) > 180 && qGreen(pixel) < 80 && qBlue(pixel) < 80; }

// A picture of a page: red, with a black frame.
std::vector<uint8_t> PagePictureBytes() {
  QImage picture(300, 400, QImage::Format_RGB32);
  picture.fill(Qt::red);
  QPainter painter(&picture);
  painter.setPen(QPen(Qt::black, 8));
  painter.drawRect(picture.rect().adjusted(10, 10, -10, -10));
  painter.end();
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  return {buffer.data().begin(), buffer.data().end()};
}

class PageViewsEndToEndTest : public orvi::test::ReaderOfflineTest {
 protected:
  void Start() {
    m_frame = StartReaderShown();
    ASSERT_NE(m_frame, nullptr);
    m_pane = dynamic_cast<CReaderViewPane*>(m_frame->GetTabView());
    m_tree = dynamic_cast<CLeftView2*>(m_frame->GetLeftView());
    ASSERT_TRUE(m_pane && m_tree);
  }
  void Exit() {
    ExitReader();
    m_frame = nullptr;
  }
  std::string FirstMessage() const { return m_messages.empty() ? std::string() : m_messages[0].ToUtf8(); }

  COrviReaderDoc& Doc() { return *m_frame->GetReaderDoc(); }
  CDataTreeCtrl& Tree() { return m_tree->Tree(); }
  COrviBaseView* View(int tab) { return m_pane->View()->GetPageView(tab); }
  CPageHolder& Holder() { return *PageHolderOf(Doc()); }

  QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& text) {
    return orvi::test::ChildStartingWith(Tree(), parent, text);
  }
  void ClickItem(QTreeWidgetItem* item) {
    ASSERT_NE(item, nullptr);
    orvi::test::ClickTreeItem(Tree(), item);
    QTest::qWait(50);
  }
  // Clicks the tab's caption, as the user shows it, and waits until its view has settled.
  void ClickTab(int tab) {
    QTabBar* bar = m_pane->View()->GetTabView()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    Settle(tab);
  }
  // Waits until the view of the tab is shown and its size, zoom and scroll position stay as they
  // are over a few rounds of events: the re-application after a load or a tab switch is posted, and
  // a loaded machine may run it after a fixed wait.
  void Settle(int tab) {
    COrviBaseView* view = View(tab);
    const auto state = [&] {
      const POINT scroll = view->GetScrollPosition();
      return std::make_tuple(view->isVisible(), view->size(), Doc().GetZoom(view->IsGroup1()), scroll.x, scroll.y);
    };
    auto last = state();
    int steady = 0;
    for (int round = 0; round < 150 && steady < 3; ++round) {
      QTest::qWait(20);
      const auto now = state();
      steady = now == last && std::get<0>(now) ? steady + 1 : 0;
      last = now;
    }
  }
  QImage Shown(int tab) { return View(tab)->viewport()->grab().toImage(); }

  // The group's zoom is the fit of the view's shown size, and the page drawn fills the view:
  // its height in group 1, its width in group 0.
  void ExpectFitted(int tab, const std::string& label) {
    COrviBaseView* view = View(tab);
    const bool group1 = view->IsGroup1();
    const SIZE page = Holder().GetPageSize(group1);
    const double fit = group1 ? FitHeightZoom(view->width(), view->height(), page.cx, page.cy)
                              : FitWidthZoom(view->width(), view->height(), page.cx, page.cy);
    // Within a pixel or two: the status bar may settle after the first paint.
    EXPECT_NEAR(Doc().GetZoom(group1), fit, fit / 100) << label << " tab " << tab;
    if (view->GetKind() == TabKind::kPagePicture) return;  // the sample pages have no picture
    const QImage shown = Shown(tab);
    const QRect sheet = Extent(shown, [](QRgb pixel) { return !IsTeal(pixel); });
    if (group1) {
      EXPECT_GT(sheet.height(), shown.height() * 85 / 100) << label << " tab " << tab;
    } else {
      EXPECT_GT(sheet.width(), shown.width() * 85 / 100) << label << " tab " << tab;
    }
  }

  // Drags across the first row of the page in the view of the tab and gives the selected text.
  CString SelectFirstRow(int tab) {
    COrviBaseView* view = View(tab);
    const CPageElement* row = Holder().GetPage();
    for (int level = 0; level < 3 && row != nullptr; ++level) {  // the sheet, its block, its first row
      row = static_cast<const CElementContainer*>(row)->GetChild(0);
    }
    if (row == nullptr) return CString();
    const RECT rect = row->GetRect(view->IsGroup1());
    const double zoom = Doc().GetZoom(view->IsGroup1());
    const POINT scroll = view->GetScrollPosition();
    const auto at = [&](int x, int y) {
      return QPoint(static_cast<int>(x * zoom) - scroll.x, static_cast<int>(y * zoom) - scroll.y);
    };
    const int middleX = (rect.left + rect.right) / 2;
    const int middleY = (rect.top + rect.bottom) / 2;
    // Down the column in the page as printed, along the line in the flowed text.
    const QPoint from = view->IsGroup1() ? at(middleX, rect.top + 2) : at(rect.left + 2, middleY);
    const QPoint to = view->IsGroup1() ? at(middleX, rect.bottom - 2) : at(rect.right - 2, middleY);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(view->viewport(), to);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
    QTest::qWait(20);
    return Holder().GetSelectedText(true, false);
  }

  // Imports the book "notes" of one page: a picture, and a body running into a note.
  void ImportBookWithAPictureAndANote() {
    CBookPackage book;
    book.doi = u"notes";
    book.metadataXml = MakeBookMetadataXml({u"notes", u"注書", u"", SampleBooks().front().classPath, u"notes"});
    AddPagedChapters(&book, {{u"注", {u"一二三"}}});
    const CString page =
        u"<page width='400' height='560' no='pic1'><block type='vtext' no='1' pos='20,20,380,540'>"
        u"<row no='1' pos='340,20,380,540'><segment type='B' pos='345,20,375,400'>"
        u"<__offset value='0'/>" +
        CString(kNoteBody) + u"</segment><segment type='N' pos='345,400,375,540'>" + kNoteText +
        u"</segment></row></block></page>";
    for (CBookResource& resource : book.resources) {
      if (resource.name == u"c1:p1") resource.bytes = TextEntryBytes(page);
    }
    book.resources.push_back({u"pic1", PagePictureBytes()});
    CString problem;
    ASSERT_EQ(ImportBookAsEbooks(*CDataSource::CurrentInstance(), std::move(book), &problem), 0) << problem.ToUtf8();
  }

  CMainFrame* m_frame = nullptr;
  CReaderViewPane* m_pane = nullptr;
  CLeftView2* m_tree = nullptr;
};

TEST_F(PageViewsEndToEndTest, TheFirstPageAfterAFreshStartIsFittedInEveryTab) {
  // A bookmark made in an earlier run, for the start that opens it.
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(Doc().OpenLocation(kTitle, u"lunyu/c1", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
  ASSERT_TRUE(AddBookmarkWithNote(m_frame, u"眉批"));
  Exit();

  const struct {
    const char* name;
    std::function<void()> open;
  } ways[] = {
      {"tree",
       [this] {
         QTreeWidgetItem* book = orvi::test::ExpandPath(Tree(), {"四庫全書", "經部", "四書類", "論語"});
         ASSERT_NE(book, nullptr);
         ClickItem(Child(book, QStringLiteral("学而篇")));
       }},
      {"bookmark",
       [this] {
         QTreeWidgetItem* article = Tree().FindChildByKey(nullptr, CTreeItemKey(NODE_MARKER_ARTICLE, u"lunyu/c1"));
         ASSERT_NE(article, nullptr);
         article->setExpanded(true);
         ASSERT_EQ(article->childCount(), 1);
         ClickItem(article->child(0));
       }},
      {"hit",
       [this] {
         m_frame->App().GetSearchCondition().m_keyword = u"不亦";
         QTimer::singleShot(0, [] {
           if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
         });
         ASSERT_TRUE(m_frame->Router().Dispatch(ID_FULLTEXT_SEARCH));
         auto* results = dynamic_cast<CResultPane*>(m_frame->GetResultView());
         ASSERT_NE(results, nullptr);
         HtmlPane& pane = *results->View().Pane();
         QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, PointOf(pane, QStringLiteral("学而篇")));
         QTest::qWait(50);
       }},
  };
  for (const auto& way : ways) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(way.open());
    ASSERT_TRUE(m_messages.empty()) << way.name << ": " << FirstMessage();
    ASSERT_EQ(Doc().GetDocKey(), CString(u"lunyu/c1")) << way.name;
    ASSERT_EQ(m_pane->GetActiveIndex(), 1) << way.name;
    ExpectFitted(1, way.name);
    for (int tab : {2, 3}) {
      ClickTab(tab);
      ExpectFitted(tab, way.name);
    }
    Exit();
  }
}

TEST_F(PageViewsEndToEndTest, TheHorizontalTabShowsThePagesTextAndThePictureTabItsPicture) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_EQ(Doc().OpenLocation(kTitle, u"lunyu/c1", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
  Settle(1);
  const CString column = SelectFirstRow(1);
  EXPECT_FALSE(column.IsEmpty());

  // The horizontal tab: ink, and its first line holds the characters of the first column.
  ClickTab(2);
  EXPECT_EQ(FromQString(m_pane->View()->GetTabView()->tabText(2)), CString(u"横排文本"));
  EXPECT_GT(CountPixels(Shown(2), IsInk), 500);
  EXPECT_EQ(SelectFirstRow(2), column);

  // The picture tab of a page without a picture: the teal area says so.
  ClickTab(3);
  EXPECT_EQ(FromQString(m_pane->View()->GetTabView()->tabText(3)), CString(u"原书图像"));
  const QImage empty = Shown(3);
  EXPECT_GT(CountPixels(empty, IsTeal), empty.width() * empty.height() * 9 / 10);
  const QRect notice = Extent(empty, [](QRgb pixel) { return qGray(pixel) > 200; });
  EXPECT_FALSE(notice.isEmpty());
  EXPECT_TRUE(empty.rect().adjusted(0, empty.height() / 3, 0, -empty.height() / 3).contains(notice.center()));

  // A page with a picture shows it, fitted to the tab's height.
  ASSERT_NO_FATAL_FAILURE(ImportBookWithAPictureAndANote());
  ASSERT_EQ(Doc().OpenLocation(u"注書//注", u"notes/c1", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
  ClickTab(3);
  const QImage picture = Shown(3);
  const QRect red = Extent(picture, IsPictureRed);
  EXPECT_GT(red.height(), picture.height() * 8 / 10) << red.height() << " of " << picture.height();
  EXPECT_TRUE(m_messages.empty()) << FirstMessage();
}

TEST_F(PageViewsEndToEndTest, CopyKeepsTheNoteBracketsAndClosesTheOneItCut) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ImportBookWithAPictureAndANote());
  ASSERT_EQ(Doc().OpenLocation(u"注書//注", u"notes/c1", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
  QTest::qWait(50);
  for (CPageElement* glyph : Holder().GetPage()->CollectGlyphs()) glyph->SetHighlight(1);
  Holder().GetPage()->MarkSelectionDirty();
  QApplication::clipboard()->clear();
  ASSERT_TRUE(m_frame->Router().Dispatch(ID_COPY));
  // The offline account copies 50 characters: the body's 47, the bracket and two of the note;
  // the cut inside the note is closed.
  const CString copied = FromQString(QApplication::clipboard()->text());
  EXPECT_EQ(copied, CString(kNoteBody) + u"〖注文〗") << copied.ToUtf8();
}

TEST_F(PageViewsEndToEndTest, PageKeysTurnPagesAndF6MovesBetweenTheTreeAndThePage) {
  ASSERT_NO_FATAL_FAILURE(Start());
  m_frame->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(m_frame));
  ASSERT_EQ(Doc().OpenLocation(kTitle, u"lunyu/c1", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
  QTest::qWait(50);
  View(1)->setFocus();
  QTest::keyClick(View(1), Qt::Key_PageDown);
  EXPECT_EQ(Doc().GetCurrentPage(), CString(u"p2"));
  QTest::keyClick(View(1), Qt::Key_PageUp);
  EXPECT_EQ(Doc().GetCurrentPage(), CString(u"p1"));

  Tree().setFocus();
  for (const auto& [modifiers, toTree] : {std::pair{Qt::NoModifier, false},
                                          {Qt::NoModifier, true},
                                          {Qt::ShiftModifier, false},
                                          {Qt::ShiftModifier, true}}) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6, modifiers);
    EXPECT_EQ(QApplication::focusWidget(), toTree ? static_cast<QWidget*>(&Tree()) : View(1)) << toTree;
  }
}

}  // namespace
