// The reader's history files as a user's damaged ones meet the real reader offline: a file that
// does not load is kept beside itself and the start says so once; the next search writes a new
// file and leaves the copy as it was. A history over its bounds is cut to its newest items, and
// only the start that cuts it says so.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <string>

#include "common/file_util.h"
#include "tests/end_to_end/reader_offline_fixture.h"
#include "tests/support/test_files.h"
#include "ui/platform/command_ids.h"
#include "ui/search/search_condition.h"

namespace {

class HistoryFilesTest : public orvi::test::ReaderOfflineTest {
 protected:
  void Exit() {
    EXPECT_EQ(m_app->ExitInstance(), 0);
    m_app.reset();
    m_shell.reset();
    orvi::test::ClearOfflineStart();
    SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
  }
};

TEST_F(HistoryFilesTest, ADamagedHistoryIsKeptAsideAndTheStartSaysSoOnce) {
  // A first start makes the user's folder; the histories are then damaged between two starts.
  ASSERT_NE(StartReader(), nullptr);
  const CString folder = m_app->GetUserFolder();
  Exit();
  const std::string searches("\xFF\xFE<\0i\0t\0e\0m\0", 12);  // cut short
  const std::string reading = "<markers maxid='1'/>";         // another file's root
  ASSERT_EQ(WriteFileData(searches.data(), static_cast<int>(searches.size()), folder + kSearchHistoryFile, 1), 1);
  ASSERT_EQ(WriteFileData(reading.data(), static_cast<int>(reading.size()), folder + kReadingHistoryFile, 1), 1);
  m_messages.clear();

  CMainFrame* frame = StartReader();
  ASSERT_NE(frame, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
  ASSERT_EQ(m_messages.size(), 1u);
  const CString& said = m_messages[0];
  EXPECT_NE(said.Find(m_app->GetUiText(u"history_set_aside")), -1) << said.ToUtf8();
  EXPECT_NE(said.Find(folder + kSearchHistoryFile + u".damaged"), -1) << said.ToUtf8();
  EXPECT_NE(said.Find(folder + kReadingHistoryFile + u".damaged"), -1) << said.ToUtf8();

  // A search writes a new search history; the copies keep what the user had.
  frame->App().GetSearchCondition().m_keyword = u"君子";
  QTimer::singleShot(0, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
  });
  ASSERT_TRUE(frame->Router().Dispatch(ID_FULLTEXT_SEARCH));
  EXPECT_EQ(CHistoryList::GetInstance(kSearchHistory)->GetCount(), 1);
  EXPECT_NE(ReadUnicodeTextFile(folder + kSearchHistoryFile).Find(u"<item "), -1);
  EXPECT_EQ(orvi::test::ReadFileBytes((folder + kSearchHistoryFile + u".damaged").ToUtf8()), searches);
  EXPECT_EQ(orvi::test::ReadFileBytes((folder + kReadingHistoryFile + u".damaged").ToUtf8()), reading);
  EXPECT_EQ(m_messages.size(), 1u);
  Exit();

  // The next start has nothing to say.
  m_messages.clear();
  ASSERT_NE(StartReader(), nullptr);
  EXPECT_TRUE(m_messages.empty()) << m_messages[0].ToUtf8();
  EXPECT_EQ(CHistoryList::GetInstance(kSearchHistory)->GetCount(), 1);
}

// A search history of 5 items over the item bound, ids 1 up, as the reader writes one.
CString OverTheItemBound() {
  CString xml = u"<items>";
  for (int id = 1; id <= kMaxHistoryItems + 5; ++id) {
    xml += FormatText(u"<item id='%d' type='2' title='t%d' classify='' condition='' />", id, id);
  }
  return xml + u"</items>";
}

TEST_F(HistoryFilesTest, AHistoryOverItsBoundsIsCutAndTheStartSaysSoOnce) {
  ASSERT_NE(StartReader(), nullptr);
  const CString folder = m_app->GetUserFolder();
  Exit();
  ASSERT_EQ(WriteUnicodeTextFile(folder + kSearchHistoryFile, OverTheItemBound().view(), 1), 1);
  m_messages.clear();

  ASSERT_NE(StartReader(), nullptr);
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_NE(m_messages[0].Find(m_app->GetUiText(u"history_cut")), -1) << m_messages[0].ToUtf8();
  EXPECT_NE(m_messages[0].Find(folder + kSearchHistoryFile), -1) << m_messages[0].ToUtf8();
  Exit();

  m_messages.clear();
  ASSERT_NE(StartReader(), nullptr);
  EXPECT_TRUE(m_messages.empty()) << m_messages[0].ToUtf8();
  const CHistoryList& searches = *CHistoryList::GetInstance(kSearchHistory);
  ASSERT_EQ(searches.GetCount(), kMaxHistoryItems);
  EXPECT_EQ(searches.GetItemId(0), 6);
}

}  // namespace
