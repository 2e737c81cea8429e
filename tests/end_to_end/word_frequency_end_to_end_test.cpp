// The word frequency command of the reader offline on the real stack: the set-up tool's library
// with one more book whose text holds a character of the supplementary planes, one beyond
// U+2FFFF, a tab and a line break; the class 經部 clicked in the library tree, the command run
// from the frame with its dialog answered, and the file compared with the counts that Python's
// Counter gives over the same texts (tools/word_frequency_oracle.py).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/end_to_end/reader_offline_fixture.h"
#include "tests/support/test_files.h"
#include "tools/sample_library/sample_books.h"
#include "ui/dialogs/zipin_dialog.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/qt_text.h"
#include "ui/tree/library_tree_view.h"

namespace {

const std::string kTestData = orvi::test::SourceDir() + "/tests/end_to_end/testdata/";

class WordFrequencyEndToEndTest : public orvi::test::ReaderOfflineTest {
 protected:
  // The book of the test data beside the Analects, imported as the set-up imports its books.
  static void ImportTestBook() {
    const CSampleBook sample{
        u"zengzi", u"增字", u"", u"經部/四書類", u"word_frequency_book.json", SampleForm::kSections};
    CBookPackage book;
    CString problem;
    ASSERT_EQ(ReadSampleBook(CString::FromUtf8(kTestData), sample, &book, &problem), 0) << problem.ToUtf8();
    ASSERT_EQ(ImportBookAsEbooks(*CDataSource::CurrentInstance(), std::move(book), &problem), 0) << problem.ToUtf8();
  }

  // Clicks the class of the first level of the tree, as the user chooses it.
  void ClickClass(const CString& text) {
    CDataTreeCtrl& tree = dynamic_cast<CLeftView2*>(m_frame->GetLeftView())->Tree();
    QTreeWidgetItem* classes = tree.topLevelItem(0);
    ASSERT_TRUE(classes->isExpanded());
    for (int i = 0; i < classes->childCount(); ++i) {
      if (CDataTreeCtrl::GetItemText(classes->child(i)) != text) continue;
      QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(classes->child(i)).center());
      return;
    }
    FAIL() << text.ToUtf8();
  }

  // Runs the command from the frame, the dialog answered OK for the output path with the count
  // limited to the chosen class.
  void CountInto(const CString& path) {
    m_messages.clear();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* dialog = dynamic_cast<CZipinDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      EXPECT_TRUE(dialog->findChild<QCheckBox*>(QString::number(CZipinDialog::kLimitToClassBox))->isChecked());
      dialog->findChild<QLineEdit*>(QString::number(CZipinDialog::kOutputPathEdit))->setText(ToQString(path));
      dialog->accept();
    });
    watch.start(1);
    EXPECT_TRUE(m_frame->Router().Dispatch(ID_WORD_FREQUENCY));
  }

  CMainFrame* m_frame = nullptr;
};

TEST_F(WordFrequencyEndToEndTest, TheCountsOfAClassEqualTheOracleAndAnUnwritableFileIsReported) {
  m_frame = StartReader();
  ASSERT_NE(m_frame, nullptr);
  ImportTestBook();
  // The new book is in the tree once it is built again; the click needs the window shown.
  m_frame->GetLeftView()->RebuildTree(CLibraryTreePane::kFromClasses);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(m_frame));
  ClickClass(u"經部(3)");
  CountInto(Path("counts.txt"));
  EXPECT_EQ(m_messages, std::vector<CString>{u"统计完毕!"});

  const std::string oracle = m_root.Join("oracle.txt");
  ASSERT_EQ(QProcess::execute(QStringLiteral("python3"),
                              {QString::fromStdString(orvi::test::SourceDir() + "/tools/word_frequency_oracle.py"),
                               QString::fromStdString(oracle)}),
            0);
  const std::string expected = orvi::test::ReadFileBytes(oracle);
  EXPECT_NE(expected.find("\x40\xD8\x00\xDC\t\0"
                          "3\0",
                          0, 8),
            std::string::npos);  // U+20000 three times
  EXPECT_EQ(orvi::test::ReadFileBytes(m_root.Join("counts.txt")), expected);

  // A folder that is not there cannot be written, also for the super-user.
  CountInto(Path("missing/counts.txt"));
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_FALSE(m_messages[0].StartsWith(u"统计完毕")) << m_messages[0].ToUtf8();
  EXPECT_FALSE(std::filesystem::exists(m_root.Join("missing")));
}

}  // namespace
