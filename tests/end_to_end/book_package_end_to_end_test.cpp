// A book whose package file is cut in half, met through the real reader offline on the set-up
// tool's library: opening the book in the tree, its table of contents and its page name the file,
// the error log says so once, the other books still open and nothing in the library changes.
#include <gtest/gtest.h>

#include <QTest>
#include <fstream>
#include <map>
#include <string>

#include "tests/end_to_end/folder_content.h"
#include "tests/end_to_end/reader_offline_fixture.h"
#include "tests/end_to_end/tree_item_clicks.h"
#include "tests/support/read_only_file_system.h"
#include "tests/support/test_files.h"
#include "ui/doc/document.h"
#include "ui/tree/data_tree_ctrl.h"
#include "ui/tree/library_tree_view.h"

namespace {

class BookPackageEndToEndTest : public orvi::test::ReaderOfflineTest {
 protected:
  // The library's books: their databases and packages (the logs and sessions change as the
  // reader runs).
  std::map<std::string, std::string> Books() const { return orvi::test::FolderContent(m_root.Join("data/storage")); }
  // The lines of the error log that hold text.
  int LogLinesHolding(const std::string& text) const {
    std::ifstream log(m_root.Join("data/log/error.log"));
    int lines = 0;
    for (std::string line; std::getline(log, line);) lines += line.find(text) != std::string::npos ? 1 : 0;
    return lines;
  }
  // The tree's node of the book of P_00000002.pkg, its class expanded; null (with a failure) when
  // it is not there.
  static QTreeWidgetItem* PoemsBook(QTreeWidget& tree) {
    QTreeWidgetItem* collection = orvi::test::ExpandPath(tree, {"四庫全書", "集部"});
    EXPECT_TRUE(collection != nullptr && collection->childCount() > 0);
    if (collection == nullptr || collection->childCount() == 0) return nullptr;
    collection->child(0)->setExpanded(true);
    QTreeWidgetItem* book = orvi::test::ChildStartingWith(tree, collection->child(0), QStringLiteral("唐詩三百首"));
    EXPECT_NE(book, nullptr);
    return book;
  }
  std::string Package() const { return m_root.Join("data/storage/dbBook1/package/P_00000002.pkg"); }
  // The messages shown since the count was taken, each as UTF-8.
  std::vector<std::string> MessagesSince(size_t count) const {
    std::vector<std::string> texts;
    for (size_t i = count; i < m_messages.size(); ++i) texts.push_back(m_messages[i].ToUtf8());
    return texts;
  }
};

TEST_F(BookPackageEndToEndTest, ABookWhosePackageIsCutInHalfIsNamedWhereItIsOpenedAndTheOthersStillOpen) {
  const std::string package = Package();
  const std::string whole = orvi::test::ReadFileBytes(package);
  std::ofstream(package, std::ios::binary | std::ios::trunc) << whole.substr(0, whole.size() / 2);
  const auto books = Books();
  CMainFrame* frame = StartReaderShown();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(m_messages.empty()) << m_messages[0].ToUtf8();
  QTreeWidget& tree = dynamic_cast<CLeftView2*>(frame->GetLeftView())->Tree();
  QTreeWidgetItem* book = PoemsBook(tree);
  ASSERT_NE(book, nullptr);
  const std::string named = "此文件已损坏或无法读取：" + package;

  // Expanded, the book says which file is damaged and stays closed; clicked, its table of contents
  // says so too; its page the same, instead of a book the library does not hold.
  book->setExpanded(true);
  std::vector<std::string> shown = MessagesSince(0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(named), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("系统文件不正确"), std::string::npos) << shown[0];
  EXPECT_FALSE(book->isExpanded());
  orvi::test::ClickTreeItem(tree, book);
  EXPECT_EQ(tree.currentItem(), book);
  shown = MessagesSince(1);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(named), std::string::npos) << shown[0];
  COrviReaderDoc& doc = *frame->GetReaderDoc();
  EXPECT_NE(doc.OpenLocation(u"唐詩三百首", u"tangshi300/c1", ScrollRequest::kPlaceByMatch, MatchOperation::kFirst), 0);
  shown = MessagesSince(2);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(named), std::string::npos) << shown[0];
  // However often it was asked, the error log names the file once.
  EXPECT_EQ(LogLinesHolding(package), 1);
  EXPECT_EQ(LogLinesHolding("(-30)"), 1);

  // The other books open as before.
  QTreeWidgetItem* analects = orvi::test::ExpandPath(tree, {"四庫全書", "經部", "四書類", "論語"});
  ASSERT_NE(analects, nullptr);
  EXPECT_EQ(analects->childCount(), 12);
  orvi::test::ClickTreeItem(tree, analects->child(1));
  EXPECT_EQ(doc.GetDocKey(), u"lunyu/c2");
  EXPECT_EQ(m_messages.size(), 3u) << m_messages.back().ToUtf8();
  ExitReader();
  EXPECT_TRUE(Books() == books);
}

// A package the file layer does not let be read is named with the cause, not called damaged.
TEST_F(BookPackageEndToEndTest, APackageThatMayNotBeReadIsNamedWithItsCauseNotAsDamaged) {
  orvi::test::ReadOnlyFileSystem denied(orvi::GetFileSystem());
  denied.LimitTo(Package());
  denied.DenyPath(Package());
  orvi::ScopedFileSystem scope(denied);
  CMainFrame* frame = StartReaderShown();
  ASSERT_NE(frame, nullptr);
  QTreeWidgetItem* book = PoemsBook(dynamic_cast<CLeftView2*>(frame->GetLeftView())->Tree());
  ASSERT_NE(book, nullptr);
  book->setExpanded(true);
  const std::vector<std::string> shown = MessagesSince(0);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("无法读取此文件：" + Package()), std::string::npos) << shown[0];
  EXPECT_NE(shown[0].find("Permission denied"), std::string::npos) << shown[0];
  EXPECT_EQ(shown[0].find("损坏"), std::string::npos) << shown[0];
  EXPECT_EQ(LogLinesHolding(Package()), 1);
  ExitReader();
}

}  // namespace
