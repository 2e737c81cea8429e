// The reader as a scholar uses it, offline on the sample library, through its real widgets only:
// mouse clicks and keys on the library tree, the menus, the toolbar, the result page, the page
// view and the dialogs (answered from the event loop once they show). The tree is browsed, the
// full text searched, a hit opened from the result page and read in vertical text (against
// tests/end_to_end/testdata/), the pages and matches walked, a bookmark and a note set, the
// histories used, the page printed to a PDF (pdfinfo and pdftoppm), the interface language
// switched, and the reader started again to find its markers and histories.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "page/page_root.h"
#include "tests/end_to_end/reader_offline_fixture.h"
#include "tests/end_to_end/tree_item_clicks.h"
#include "tests/end_to_end/widget_answers.h"
#include "tests/support/command_output.h"
#include "tests/support/reference_image.h"
#include "tools/book_package/book_pages.h"
#include "ui/frame/image_toolbar.h"
#include "ui/frame/main_frame.h"
#include "ui/frame/reader_shell.h"
#include "ui/frame/reader_view_pane.h"
#include "ui/platform/command_ids.h"
#include "ui/results/html_pane.h"
#include "ui/results/html_pane_test_points.h"
#include "ui/results/result_pane.h"
#include "ui/tree/library_node_kinds.h"
#include "ui/tree/library_tree_view.h"
#include "ui/views/orvi_base_view.h"
#include "ui/views/reader_view.h"
#include "ui/views/tab_view.h"

namespace {

using orvi::test::Click;
using orvi::test::TypeText;
using orvi::test::WhenModalShows;
using orvi::test::WhenPopupShows;

constexpr char kKeyword[] = "不亦";
// The sample pages in page units: 12 columns of 40 between margins of 20 (book_pages.h).
constexpr int kGridWidth = kPageColumns * 40;
constexpr int kSheetMargin = 20;

// Appends to path the items from menu down to the item of command; false when menu holds none.
bool FindMenuPath(QMenu* menu, int command, std::vector<QAction*>* path) {
  for (QAction* action : menu->actions()) {
    path->push_back(action);
    if (action->menu() ? FindMenuPath(action->menu(), command, path) : action->data().toInt() == command) return true;
    path->pop_back();
  }
  return false;
}

// The width in pixels that the dark ink spans in the upper half of the picture.
double InkWidth(const QImage& picture) {
  int left = picture.width();
  int right = -1;
  for (int y = 0; y < picture.height() / 2; ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (qGray(picture.pixel(x, y)) >= 128) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  return right - left + 1;
}

std::string Joined(const QStringList& texts) { return texts.join(u'|').toStdString(); }

// Every menu item's text, in order, for the comparison of two languages.
QStringList MenuTexts(QMenuBar* bar) {
  QStringList texts;
  std::function<void(const QList<QAction*>&)> walk = [&](const QList<QAction*>& actions) {
    for (QAction* action : actions) {
      texts << action->text();
      if (action->menu()) walk(action->menu()->actions());
    }
  };
  walk(bar->actions());
  return texts;
}

class ReaderScenarioTest : public orvi::test::ReaderOfflineTest {
 protected:
  // Starts the reader offline and waits for its window; the frame, tree, results and views.
  void Start() {
    m_frame = StartReaderShown();
    ASSERT_NE(m_frame, nullptr);
    m_tree = dynamic_cast<CLeftView2*>(m_frame->GetLeftView());
    m_results = dynamic_cast<CResultPane*>(m_frame->GetResultView());
    m_pane = dynamic_cast<CReaderViewPane*>(m_frame->GetTabView());
    ASSERT_TRUE(m_tree && m_results && m_pane);
    QTest::qWait(50);
  }
  // Exits as the exit command does, and clears what the offline start installed.
  void Exit() {
    ExitReader();
    m_frame = nullptr;
  }
  std::string FirstMessage() const { return m_messages.empty() ? std::string() : m_messages[0].ToUtf8(); }

  CDataTreeCtrl& Tree() { return m_tree->Tree(); }
  COrviBaseView* VerticalView() { return m_pane->View()->GetPageView(1); }
  COrviReaderDoc& Doc() { return *m_frame->GetReaderDoc(); }

  // The child of parent (null: the top level) whose text starts with text.
  QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& text) {
    return orvi::test::ChildStartingWith(Tree(), parent, text);
  }
  QTreeWidgetItem* FixedRoot(int number) {
    return Tree().FindChildByKey(nullptr, CTreeItemKey::Number(NODE_FIXED, number));
  }
  // Clicks the item, as the user selects it.
  void ClickItem(QTreeWidgetItem* item) { orvi::test::ClickTreeItem(Tree(), item); }
  // Selects the item and opens it with the right arrow key.
  void ExpandItem(QTreeWidgetItem* item) {
    ClickItem(item);
    QTest::keyClick(&Tree(), Qt::Key_Right);
    EXPECT_TRUE(item->isExpanded()) << item->text(0).toStdString();
  }
  QStringList ChildTexts(QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; item && i < item->childCount(); ++i) texts << item->child(i)->text(0);
    return texts;
  }

  // Opens the menus down to the item of command with the mouse and clicks it.
  void ClickMenuItem(int command) {
    QMenuBar* bar = m_frame->menuBar();
    std::vector<QAction*> path;
    bool found = false;
    for (QAction* top : bar->actions()) {
      path = {top};
      if (top->menu() && FindMenuPath(top->menu(), command, &path)) {
        found = true;
        break;
      }
    }
    ASSERT_TRUE(found) << "no menu item " << command;
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(path[0]).center());
    for (size_t i = 1; i < path.size(); ++i) {
      QMenu* menu = path[i - 1]->menu();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
      const QPoint at = menu->actionGeometry(path[i]).center();
      QTest::mouseMove(menu, at);  // a submenu opens as the pointer rests on its item
      QTest::mouseClick(menu, Qt::LeftButton, {}, at);
    }
  }
  void ClickToolButton(int command) {
    for (QAction* action : m_frame->ToolBar()->Buttons()) {
      if (action->data().toInt() != command) continue;
      QWidget* button = m_frame->ToolBar()->widgetForAction(action);
      ASSERT_NE(button, nullptr);
      // The update rules enable the buttons from a timer, as the state changed.
      EXPECT_TRUE(QTest::qWaitFor([action] { return action->isEnabled(); }, 2000)) << command;
      QTest::mouseClick(button, Qt::LeftButton);
      QTest::qWait(20);
      return;
    }
    ADD_FAILURE() << "no toolbar button " << command;
  }
  QImage ShownPage() {
    QTest::qWait(50);  // the re-application after the load, then the paint
    return orvi::test::UpperPart(VerticalView()->viewport()->grab().toImage());
  }
  QStringList TabCaptions() {
    CMyTabView* tabs = m_pane->View()->GetTabView();
    QStringList captions;
    for (int i = 0; tabs && i < tabs->count(); ++i) captions << tabs->tabText(i);
    return captions;
  }

  CMainFrame* m_frame = nullptr;
  CLeftView2* m_tree = nullptr;
  CResultPane* m_results = nullptr;
  CReaderViewPane* m_pane = nullptr;
};

TEST_F(ReaderScenarioTest, AScholarReadsSearchesMarksPrintsAndComesBack) {
  ASSERT_NO_FATAL_FAILURE(Start());

  // 1. The tree: a class, its subclass and a book opened, then a chapter chosen.
  QTreeWidgetItem* book = Child(nullptr, QStringLiteral("四庫全書"));
  ASSERT_NE(book, nullptr) << Tree().topLevelItemCount();
  std::vector<CTreeItemKey> opened;
  for (const char* level : {"經部", "四書類", "論語"}) {
    QTreeWidgetItem* parent = book;
    book = Child(parent, QString::fromUtf8(level));
    ASSERT_NE(book, nullptr) << level << " in " << Joined(ChildTexts(parent));
    ExpandItem(book);
    opened.push_back(CDataTreeCtrl::GetItemKey(book));
  }
  QTreeWidgetItem* chapter = Child(book, QStringLiteral("学而篇"));
  ASSERT_NE(chapter, nullptr) << Joined(ChildTexts(book));
  ClickItem(chapter);
  QTest::qWait(50);
  EXPECT_EQ(Doc().GetDocKey(), CString(u"lunyu/c1")) << FirstMessage();
  EXPECT_EQ(m_frame->GetActiveTabKind(), TabKind::kVerticalText);
  ASSERT_TRUE(m_messages.empty()) << FirstMessage();

  // 2. The full-text search from its toolbar button, the keyword typed into its dialog.
  WhenModalShows([](QWidget* dialog) {
    auto* keyword = dialog->findChild<QLineEdit*>(QStringLiteral("1002"));
    ASSERT_NE(keyword, nullptr);
    keyword->clear();
    TypeText(keyword, QString::fromUtf8(kKeyword));
    Click(dialog, QStringLiteral("1"));
  });
  ClickToolButton(ID_FULLTEXT_SEARCH);
  QTest::qWait(50);
  EXPECT_EQ(m_frame->GetActiveTabKind(), TabKind::kResult);
  HtmlPane& resultPage = *m_results->View().Pane();
  const QString results = resultPage.toPlainText();
  for (const char* title : {"学而篇", "雍也篇", "泰伯篇"}) {
    EXPECT_TRUE(results.contains(QString::fromUtf8(title))) << title << " in " << results.toStdString();
  }

  // 3. The hit of the first chapter opened by its link.
  QTest::mouseClick(resultPage.viewport(), Qt::LeftButton, {}, PointOf(resultPage, QStringLiteral("学而篇")));
  QTest::qWait(50);
  ASSERT_TRUE(m_messages.empty()) << FirstMessage();
  EXPECT_EQ(Doc().GetDocKey(), CString(u"lunyu/c1"));

  // 4. Vertical text in tab 1, the hits of the page outlined.
  EXPECT_EQ(m_frame->GetActiveTabKind(), TabKind::kVerticalText);
  EXPECT_EQ(m_pane->GetActiveIndex(), 1);
  EXPECT_EQ(Doc().GetCurrentPage(), CString(u"p1"));
  EXPECT_FALSE(Doc().GetHits().empty());
  orvi::test::ExpectMatchesReference(ShownPage(),
                                     orvi::test::SourceDir() + "/tests/end_to_end/testdata/lunyu_c1_p1_hits.png");

  // 5. Next and previous page, then the next page with matches: the next chapter that has them.
  ClickToolButton(ID_NEXT_PAGE);
  EXPECT_EQ(Doc().GetCurrentPage(), CString(u"p2"));
  ClickToolButton(ID_PREV_PAGE);
  EXPECT_EQ(Doc().GetCurrentPage(), CString(u"p1"));
  for (int step = 0; step < 5 && Doc().GetDocKey() == u"lunyu/c1"; ++step) ClickToolButton(ID_NEXT_MATCH_PAGE);
  EXPECT_EQ(Doc().GetDocKey(), CString(u"lunyu/c6"));
  EXPECT_FALSE(Doc().GetHits().empty());
  ASSERT_TRUE(m_messages.empty()) << FirstMessage();

  // 6. A bookmark placed with the bookmark tool, and one through the context menu's note
  // dialog; both stand under the markers root, in the chapter's article.
  ClickMenuItem(ID_ADD_BOOKMARK);
  WhenModalShows([](QWidget* dialog) { Click(dialog, QStringLiteral("1")); });
  QTest::mouseClick(VerticalView()->viewport(), Qt::LeftButton, {}, QPoint(120, 120));
  QTest::qWait(50);
  WhenPopupShows(ID_ADD_BOOKMARK_WITH_NOTE);
  WhenModalShows([](QWidget* dialog) {
    auto* note = dialog->findChild<QPlainTextEdit*>(QStringLiteral("1028"));
    ASSERT_NE(note, nullptr);
    TypeText(note, QStringLiteral("仁者之言"));
    Click(dialog, QStringLiteral("1"));
  });
  QTest::mouseClick(VerticalView()->viewport(), Qt::RightButton, {}, QPoint(200, 160));
  QTest::qWait(50);
  const auto markerItems = [this] {
    QStringList items;
    QTreeWidgetItem* article = Tree().FindChildByKey(nullptr, CTreeItemKey(NODE_MARKER_ARTICLE, u"lunyu/c6"));
    if (article == nullptr) return items;
    article->setExpanded(true);
    return ChildTexts(article);
  };
  EXPECT_EQ(markerItems().size(), 2) << Joined(markerItems());
  EXPECT_TRUE(markerItems().join(u',').contains(QStringLiteral("仁者之言"))) << Joined(markerItems());
  ASSERT_TRUE(m_messages.empty()) << FirstMessage();

  // 7. The search and the chapters read under the history roots; the first chapter read opens
  // again from there.
  EXPECT_EQ(ChildTexts(FixedRoot(kSearchHistoryRoot)).size(), 1);
  const QStringList read = ChildTexts(FixedRoot(kReadingHistoryRoot));
  ASSERT_FALSE(read.isEmpty());
  EXPECT_TRUE(read.join(u',').contains(QStringLiteral("学而篇"))) << Joined(read);
  EXPECT_TRUE(read.join(u',').contains(QStringLiteral("雍也篇"))) << Joined(read);
  QTreeWidgetItem* readingRoot = FixedRoot(kReadingHistoryRoot);
  if (!readingRoot->isExpanded()) ExpandItem(readingRoot);
  QTreeWidgetItem* firstRead = Child(readingRoot, read.filter(QStringLiteral("学而篇")).front());
  ClickItem(firstRead);
  QTest::qWait(50);
  EXPECT_EQ(Doc().GetDocKey(), CString(u"lunyu/c1"));
  ASSERT_TRUE(m_messages.empty()) << FirstMessage();

  // 8. The page printed from its toolbar button, the print dialog set to a PDF file.
  const std::string pdf = m_root.Join("page.pdf");
  double printableWidth = 0;  // in points, as the dialog set the printer up
  WhenModalShows([pdf, &printableWidth](QWidget* dialog) {
    auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
    auto* file = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    if (printers == nullptr || file == nullptr || buttons == nullptr) {
      ADD_FAILURE() << "not the print dialog: " << dialog->metaObject()->className();
      dialog->close();
      return;
    }
    // The file output comes after the printer queues.
    const int fileOutput = printers->findText(QStringLiteral("PDF"), Qt::MatchContains);
    printers->setCurrentIndex(fileOutput >= 0 ? fileOutput : printers->count() - 1);
    file->setText(QString::fromStdString(pdf));
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    if (auto* print = qobject_cast<QPrintDialog*>(dialog)) {
      printableWidth = print->printer()->pageLayout().paintRect(QPageLayout::Point).width();
    }
  });
  ClickToolButton(ID_PRINT_PAGE);
  ASSERT_TRUE(m_messages.empty()) << FirstMessage();
  EXPECT_EQ(orvi::test::PdfPageCount(pdf), 1);
  // The page is wider in proportion than A4, so its width limits: the page, its sheet and the gap
  // after it, is drawn 0.95 of the printable width wide. The widest ink is the column grid, the
  // sheet less its margins.
  orvi::test::CommandOutput("pdftoppm -r 144 -gray -png -singlefile '" + pdf + "' '" + m_root.Join("page") + "'");
  const QImage printed(QString::fromStdString(m_root.Join("page.png")));
  ASSERT_FALSE(printed.isNull());
  const double gridShare = double{kGridWidth} / (kGridWidth + 2 * kSheetMargin + kSheetGap);
  const double printedShare = InkWidth(printed) / 2 / printableWidth;  // at 144 dpi, in points
  EXPECT_NEAR(printedShare / gridShare, 0.95, 0.005) << printableWidth;
  ASSERT_TRUE(m_messages.empty()) << FirstMessage();

  // 9. Traditional Chinese from the language menu: other menus and tab captions, the same
  // nodes open in the tree.
  const QStringList menusBefore = MenuTexts(m_frame->menuBar());
  const QStringList captionsBefore = TabCaptions();
  ClickMenuItem(ID_LANGUAGE_950);
  QTest::qWait(50);
  EXPECT_EQ(m_frame->GetMenuResourceId(), 150);
  const QStringList menusAfter = MenuTexts(m_frame->menuBar());
  EXPECT_NE(Joined(menusAfter), Joined(menusBefore));
  EXPECT_TRUE(menusAfter.join(u',').contains(QStringLiteral("添加書籤"))) << Joined(menusAfter);
  const QStringList captionsAfter = TabCaptions();
  ASSERT_EQ(captionsAfter.size(), 4) << Joined(captionsAfter);
  EXPECT_NE(Joined(captionsAfter), Joined(captionsBefore));
  for (const CTreeItemKey& key : opened) {
    QTreeWidgetItem* node = Tree().FindChildByKey(nullptr, key);
    ASSERT_NE(node, nullptr) << key.text.ToUtf8();
    EXPECT_TRUE(node->isExpanded()) << node->text(0).toStdString();
  }
  ASSERT_TRUE(m_messages.empty()) << FirstMessage();

  // 10. Exit and start again: the bookmarks, the search and the chapters read are still there.
  const QStringList marked = markerItems();
  Exit();
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(Joined(markerItems()), Joined(marked));
  EXPECT_EQ(ChildTexts(FixedRoot(kSearchHistoryRoot)).size(), 1);
  EXPECT_EQ(Joined(ChildTexts(FixedRoot(kReadingHistoryRoot))), Joined(read));
  EXPECT_TRUE(m_messages.empty()) << FirstMessage();
}

}  // namespace
