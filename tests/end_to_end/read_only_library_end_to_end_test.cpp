// The reader started offline on a library whose whole data folder refuses writing, as a read-only
// mount or a folder the user may only read leaves it: the start, the reading and the searching
// work and change no byte of it; every change the reader offers is refused before it starts,
// naming the folder; the user's own markers in the profile folder are still kept.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <map>
#include <memory>
#include <string>

#include "tests/end_to_end/folder_content.h"
#include "tests/end_to_end/reader_offline_fixture.h"
#include "tests/support/read_only_file_system.h"
#include "ui/doc/document.h"
#include "ui/frame/main_frame.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/qt_text.h"
#include "ui/results/html_pane.h"
#include "ui/results/result_pane.h"
#include "ui/search/search_condition.h"
#include "ui/tree/data_tree_ctrl.h"
#include "ui/tree/library_node_kinds.h"
#include "ui/tree/library_tree_view.h"

namespace {

class ReadOnlyLibraryTest : public orvi::test::ReaderOfflineTest {
 protected:
  void SetUp() override {
    ReaderOfflineTest::SetUp();
    if (HasFatalFailure()) return;
    m_library = orvi::test::FolderContent(m_root.Join("data"));
    m_readOnly.LimitTo(m_root.Join("data"));
    m_scope = std::make_unique<orvi::ScopedFileSystem>(m_readOnly);
    m_frame = StartReaderShown();
    ASSERT_NE(m_frame, nullptr);
  }
  void TearDown() override {
    if (m_frame != nullptr) ExitReader();
    m_scope.reset();
    if (!m_library.empty()) {
      EXPECT_EQ(orvi::test::FolderContent(m_root.Join("data")), m_library);
    }
    ReaderOfflineTest::TearDown();
  }

  CDataTreeCtrl& Tree() { return dynamic_cast<CLeftView2*>(m_frame->GetLeftView())->Tree(); }
  CString Shown() {
    return FromQString(dynamic_cast<CResultPane*>(m_frame->GetResultView())->View().Pane()->toPlainText());
  }
  // The messages shown while command runs, a yes/no question answered yes.
  std::vector<CString> MessagesOf(int command) {
    m_messages.clear();
    ScopedMessagePresenter boxes{[this](const CString& text, UINT type) {
      m_messages.push_back(text);
      return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    }};
    // A dialog the command opens before it is refused (the file chooser) is closed unanswered.
    QTimer::singleShot(0, [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    EXPECT_TRUE(m_frame->Router().Dispatch(command));
    return m_messages;
  }
  // Opens the first chapter of the Analects as a click on it in the tree does; its status.
  int OpenFirstChapter() {
    return m_frame->GetReaderDoc()->OpenLocation(u"論語//学而篇", u"lunyu/c1", ScrollRequest::kKeep,
                                                 MatchOperation::kFirst);
  }
  CString ReadOnlyMessage() const { return u"此书库是只读的，不能修改：" + Path("data/"); }

  std::map<std::string, std::string> m_library;
  orvi::test::ReadOnlyFileSystem m_readOnly{orvi::GetFileSystem()};
  std::unique_ptr<orvi::ScopedFileSystem> m_scope;
  CMainFrame* m_frame = nullptr;
};

TEST_F(ReadOnlyLibraryTest, StartsWithoutAMessageShowsTheTreeReadsAPageAndAnswersASearch) {
  EXPECT_TRUE(m_messages.empty()) << m_messages[0].ToUtf8();
  EXPECT_EQ(CDataTreeCtrl::GetItemText(Tree().topLevelItem(0)), u"四庫全書(3)");
  ASSERT_EQ(OpenFirstChapter(), 0);
  EXPECT_GE(m_frame->GetReaderDoc()->GetStatusText().Find(u"学而篇"), 0)
      << m_frame->GetReaderDoc()->GetStatusText().ToUtf8();

  m_frame->App().GetSearchCondition().m_keyword = u"君子";
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
  });
  ASSERT_TRUE(m_frame->Router().Dispatch(ID_FULLTEXT_SEARCH));
  EXPECT_GE(Shown().Find(u"1. 学而篇"), 0) << Shown().ToUtf8();
  EXPECT_TRUE(m_messages.empty()) << m_messages[0].ToUtf8();
}

// Each change the library menu offers says the library is read-only, and where, before it asks
// anything or opens a dialog; the library keeps every book.
TEST_F(ReadOnlyLibraryTest, EveryChangeOfTheLibraryIsRefusedBeforeItStartsNamingTheFolder) {
  m_frame->SelectedDois().push_back(u"lunyu");  // as a tick in the tree leaves it
  for (const int command : {ID_LOAD_EBOOKS, ID_COMPRESS_STORE, ID_DELETE_SELECTED_BOOKS, ID_CLEAR_STORE}) {
    SCOPED_TRACE(command);
    const std::vector<CString> messages = MessagesOf(command);
    ASSERT_EQ(messages.size(), 1u) << (messages.empty() ? "" : messages.back().ToUtf8());
    EXPECT_GE(messages[0].Find(ReadOnlyMessage()), 0) << messages[0].ToUtf8();
  }
  EXPECT_EQ(CDataTreeCtrl::GetItemText(Tree().topLevelItem(0)), u"四庫全書(3)");
}

// The markers are the user's, in the profile folder: a read-only library does not stop them. The
// copy the exit sends to the library cannot be kept there, and the user is told why.
TEST_F(ReadOnlyLibraryTest, ABookmarkIsKeptInTheProfileFolderAndTheExitSaysWhyTheLibraryHasNoCopy) {
  ASSERT_EQ(OpenFirstChapter(), 0);
  const auto profile = orvi::test::FolderContent(m_root.Join("home"));
  ASSERT_TRUE(AddBookmarkWithNote(m_frame, u"眉批"));
  EXPECT_NE(Tree().FindChildByKey(nullptr, CTreeItemKey(NODE_MARKER_FOLDER, u"論語")), nullptr);
  ExitReader();
  m_frame = nullptr;
  EXPECT_NE(orvi::test::FolderContent(m_root.Join("home")), profile);
  ASSERT_EQ(m_messages.size(), 1u) << m_messages[0].ToUtf8();
  EXPECT_EQ(m_messages[0], u"此书库是只读的，不能修改\n书签已保留在本机，下次启动时将再次上传。")
      << m_messages[0].ToUtf8();
}

}  // namespace
