// What the real reader offline names and lists as a reader meets it on the sample library: a
// bookmark placed with the bookmark tool under the tree's markers at once, the reading history
// naming the page of each place read, the search history's labels and a search run again from
// there under its classification's heading, and the status bar and the printed page's name with
// one slash where the class path ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <string>
#include <vector>

#include "tests/end_to_end/started_reader_fixture.h"
#include "tests/support/command_output.h"
#include "ui/platform/command_ids.h"
#include "ui/views/orvi_base_view.h"
#include "ui/views/reader_view.h"

namespace {

using Texts = std::vector<CString>;

Texts ChildTexts(const QTreeWidgetItem* item) {
  Texts texts;
  for (int i = 0; item != nullptr && i < item->childCount(); ++i) {
    texts.push_back(CDataTreeCtrl::GetItemText(item->child(i)));
  }
  return texts;
}

std::string Joined(const Texts& texts) {
  std::string joined;
  for (const CString& text : texts) joined += text.ToUtf8() + "|";
  return joined;
}

// Answers the next modal dialog with its OK button (object name "1") once it shows.
void AcceptNextDialog() {
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* ok = modal->findChild<QPushButton*>(QStringLiteral("1"))) {
      QTest::mouseClick(ok, Qt::LeftButton);
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->accept();
    }
    poll->stop();
    poll->deleteLater();
  });
  poll->start();
}

class ReaderLabelsTest : public orvi::test::StartedReaderTest {
 protected:
  std::string FirstMessage() const { return m_messages.empty() ? std::string() : m_messages[0].ToUtf8(); }

  // Clicks the item, as the user selects it.
  void ClickItem(QTreeWidgetItem* item) {
    Tree().scrollToItem(item);
    QTest::mouseClick(Tree().viewport(), Qt::LeftButton, {}, Tree().visualItemRect(item).center());
    QTest::qWait(20);
  }
  // Opens 学而篇 of the Analects from the tree: its classes and book expanded, the chapter
  // clicked.
  void OpenFirstChapter() {
    QTreeWidgetItem* node = Tree().topLevelItem(0);
    for (const CString& text : {CString(u"經部(2)"), CString(u"四書類(1)"), CString(u"論語")}) {
      node->setExpanded(true);
      QTreeWidgetItem* parent = node;
      node = nullptr;
      for (int i = 0; i < parent->childCount(); ++i) {
        if (CDataTreeCtrl::GetItemText(parent->child(i)) == text) node = parent->child(i);
      }
      ASSERT_NE(node, nullptr) << text.ToUtf8() << " in " << Joined(ChildTexts(parent));
    }
    node->setExpanded(true);
    ASSERT_GT(node->childCount(), 0);
    ClickItem(node->child(0));
    ASSERT_EQ(Doc().GetDocKey(), u"lunyu/c1") << FirstMessage();
    ASSERT_EQ(Doc().GetCurrentPage(), u"p1");
  }
};

TEST_F(ReaderLabelsTest, ABookmarkPlacedWithTheBookmarkToolStandsUnderTheMarkersAtOnce) {
  ASSERT_NO_FATAL_FAILURE(OpenFirstChapter());
  ASSERT_EQ(Root(kMarkerRoot)->childCount(), 0);
  // The tool, then a click on the page: the note dialog, answered OK without a note.
  ASSERT_TRUE(m_frame->Router().Dispatch(ID_ADD_BOOKMARK));
  AcceptNextDialog();
  QTest::mouseClick(m_pane->View()->GetPageView(1)->viewport(), Qt::LeftButton, {}, QPoint(120, 120));
  QTest::qWait(20);

  // The page's title from the tree: its class path is the folder, its book and chapter the article.
  QTreeWidgetItem* folder = Tree().FindChildByKey(nullptr, CTreeItemKey(NODE_MARKER_FOLDER, u"經部/四書類"));
  ASSERT_NE(folder, nullptr) << Joined(ChildTexts(Root(kMarkerRoot)));
  ASSERT_EQ(ChildTexts(folder), Texts{u"論語/学而篇"});
  folder->child(0)->setExpanded(true);
  EXPECT_EQ(ChildTexts(folder->child(0)), Texts{u"[书签]"});
  EXPECT_TRUE(m_messages.empty()) << FirstMessage();
}

TEST_F(ReaderLabelsTest, TheReadingHistoryNamesThePageOfEachPlaceReadAndOpensItAgain) {
  ASSERT_NO_FATAL_FAILURE(OpenFirstChapter());
  ASSERT_TRUE(m_frame->Router().Dispatch(ID_NEXT_PAGE));
  ASSERT_TRUE(m_frame->Router().Dispatch(ID_NEXT_PAGE));
  ASSERT_EQ(Doc().GetCurrentPage(), u"p3");
  QTreeWidgetItem* reading = Root(kReadingHistoryRoot);
  ASSERT_EQ(ChildTexts(reading), (Texts{u"論語/学而篇 第1页", u"論語/学而篇 第2页", u"論語/学而篇 第3页"}));

  // Opened again, the second page carries its title as the tree gave it, with its page once.
  ClickItem(reading->child(1));
  EXPECT_EQ(Doc().GetCurrentPage(), u"p2");
  EXPECT_EQ(Doc().GetStatusText(), u"經部/四書類//論語/学而篇 第2页");
  EXPECT_EQ(ChildTexts(Root(kReadingHistoryRoot)).size(), 3u);
  EXPECT_TRUE(m_messages.empty()) << FirstMessage();
}

TEST_F(ReaderLabelsTest, ASearchRunAgainFromItsHistoryKeepsItsLabelAndItsClassificationHeading) {
  Search(ID_FULLTEXT_SEARCH, &CSearchCondition::m_keyword, u"君子");
  const CString first = Shown();
  const int heading = first.Find(u"四庫全書");
  ASSERT_GE(heading, 0) << first.ToUtf8();
  const CString headingLine = first.Mid(heading, first.Find(u'\n', heading) - heading);
  QTreeWidgetItem* searches = Root(kSearchHistoryRoot);
  ASSERT_EQ(searches->childCount(), 1);
  EXPECT_EQ(CDataTreeCtrl::GetItemText(searches->child(0)), u"全文检索：[全文关键词]:君子");

  // Another search in between, then the first one again from the history.
  m_frame->App().GetSearchCondition().m_keyword.Empty();
  Search(ID_BIBLIOGRAPHIC_SEARCH, &CSearchCondition::m_title, u"詩經");
  ASSERT_EQ(Shown().Find(u"君子"), -1);
  ClickItem(Root(kSearchHistoryRoot)->child(0));
  EXPECT_EQ(m_frame->GetActiveTabKind(), TabKind::kResult);
  const CString again = Shown();
  EXPECT_GE(again.Find(headingLine), 0) << headingLine.ToUtf8() << "\n" << again.ToUtf8();
  EXPECT_EQ(again.Find(u"根目錄"), -1) << again.ToUtf8();
  EXPECT_TRUE(m_messages.empty()) << FirstMessage();
}

TEST_F(ReaderLabelsTest, TheStatusBarAndThePrintedPagesNameEndTheClassPathWithOneSlash) {
  ASSERT_NO_FATAL_FAILURE(OpenFirstChapter());
  QTest::qWait(50);  // the panes follow the document from the frame's update timer
  EXPECT_EQ(FromQString(m_frame->StatusPane(kLocationPaneId)->text()), u"經部/四書類/論語/学而篇 第1页");

  const std::string pdf = m_root.Join("page.pdf");
  m_frame->SetPrintDialog([pdf](QPrinter* printer) {
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(pdf));
    return true;
  });
  ASSERT_TRUE(m_frame->Router().Dispatch(ID_PRINT_PAGE));
  ASSERT_TRUE(m_messages.empty()) << FirstMessage();
  const std::string info = orvi::test::CommandOutput("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("經部/四書類/論語/学而篇 第1页"), std::string::npos) << info;
  // The text layer holds the page's own characters, never the radicals that share their glyphs.
  CString text = CString::FromUtf8(orvi::test::CommandOutput("pdftotext '" + pdf + "' -"));
  for (const char16_t* ideograph : {u"子", u"曰", u"而", u"人", u"言", u"页"}) {
    EXPECT_GE(text.Find(ideograph), 0) << CString(ideograph).ToUtf8() << " in " << text.ToUtf8();
  }
  for (int i = 0; i < text.GetLength(); ++i) {
    EXPECT_FALSE(text[i] >= 0x2E80 && text[i] <= 0x2FDF) << "a radical in " << text.ToUtf8();
  }
}

}  // namespace
