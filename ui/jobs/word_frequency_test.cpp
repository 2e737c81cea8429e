// The word frequency worker over a scripted connection: its counts against an oracle made
// with Python's Counter over the same chapter texts, the chapter requests, and the books it
// could not count whole.
#include "ui/jobs/word_frequency.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "common/letter_hex.h"
#include "tests/support/fault_file_system.h"
#include "ui/jobs/job_test_fixture.h"
#include "ui/jobs/progress_dialog.h"
#include "ui/platform/fake_data_source.h"

namespace {

// Counter(ch for ch in text if 0 < ord(ch) < 0x30000 and ord(ch) not in (9, 10, 13)) over the
// text nodes of the two chapters below, written in code-point order.
constexpr char16_t kOracle[] =
    u" \t1\r\n地\t1\r\n天\t3\r\n宇\t1\r\n宙\t1\r\n洪\t1\r\n玄\t1\r\n荒\t1\r\n黄\t1\r\n\U00020000\t3\r\n";

class WordFrequencyTest : public JobTest {
 protected:
  void SetUp() override {
    m_connection = LoggedInConnection();
    Script().ScriptReply(u"doi~lunyu/__TOC@", CFakeReply::Text(u"<toc><chapter id='c12#p3'/><chapter id='c12#p7'/>"
                                                               u"<chapter id=''/><chapter id='c13'/></toc>"));
    Script().ScriptReply(u"doi~lunyu/c12@", CFakeReply::Text(u"<page><p>天地\t玄黄\U00020000</p>\r\n"
                                                             u"<p>天 \U00030000</p></page>"));
    Script().ScriptReply(u"doi~lunyu/c13@", CFakeReply::Text(u"<page><p>宇宙洪荒天\U00020000\U00020000</p></page>"));
    Script().ScriptReply(u"doi~empty/__TOC@", CFakeReply::Text(u"<toc/>"));
  }
  void TearDown() override { delete m_connection; }
  CFakeDataSourceScript& Script() { return m_fake.Script(); }

  CString Run(const std::vector<CString>& dois, bool cancelled = false) {
    CWorkItem item;
    item.m_itemTexts = dois;
    item.m_cancelRequested = cancelled;
    m_incomplete.clear();
    CProgressDialog dialog([this](CWorkItem& work) { return WordFrequencyProc(work, u"v1", u"已取消", m_incomplete); },
                           item);
    dialog.exec();
    return item.m_jobText;
  }

  ScopedFakeConnection m_fake;
  CDataSource* m_connection = nullptr;
  std::vector<CString> m_incomplete;
};

TEST_F(WordFrequencyTest, CountsEqualTheOracleWithOneRequestPerChapter) {
  EXPECT_EQ(Run({u"lunyu", u"empty"}), kOracle);
  EXPECT_TRUE(m_incomplete.empty());
  std::vector<CString> chapters;
  for (const CString& request : Script().Requests()) {
    if (request.Find(u"/c1") >= 0) chapters.push_back(request);
  }
  EXPECT_EQ(chapters,
            (std::vector<CString>{u"=user~T@request~ZPM_DOCUMENT@template~XML@doi~lunyu/c12@expr2~@version~v1@"
                                  u"encoding~utf16@",
                                  u"=user~T@request~ZPM_DOCUMENT@template~XML@doi~lunyu/c13@expr2~@version~v1@"
                                  u"encoding~utf16@"}));
  // A second run starts from zero.
  EXPECT_EQ(Run({u"lunyu"}), kOracle);
}

TEST_F(WordFrequencyTest, BooksNotCountedWholeAreNamedAndTheirCountsSoFarKept) {
  Script().ScriptReply(u"doi~lunyu/c13@expr2", CFakeReply::Failure(-5));
  // A DOI that would add request pairs, or name another book's chapter, is never sent.
  const CString counted = Run({u"missing", u"lunyu", u"empty", u"bad@doi", u"lunyu/c12", u""});
  EXPECT_EQ(m_incomplete, (std::vector<CString>{u"missing", u"lunyu", u"bad@doi", u"lunyu/c12", u""}));
  for (const CString& request : Script().Requests()) EXPECT_EQ(request.Find(u"lunyu/c12/"), -1) << request.ToUtf8();
  EXPECT_EQ(counted, u" \t1\r\n地\t1\r\n天\t2\r\n玄\t1\r\n黄\t1\r\n\U00020000\t1\r\n");
}

TEST_F(WordFrequencyTest, NothingToCountGivesAnEmptyText) {
  EXPECT_EQ(Run({}), u"");
  EXPECT_EQ(Run({u"lunyu"}, true), u"");  // cancelled before the first book
  EXPECT_TRUE(Script().Requests().empty());
}

// The user stops the job while the first book is being counted: that book is counted whole, the
// next one is not started, and the worker has ended when the dialog returns.
using WordFrequencyConcurrencyTest = WordFrequencyTest;

TEST_F(WordFrequencyConcurrencyTest, AStopMidRunKeepsTheCountsSoFarAndASecondRunCountsAll) {
  std::atomic<bool> held = false;
  std::atomic<bool> released = false;
  Script().SetRequestHook([&](const CString& request) {
    if (request.Find(u"doi~lunyu/__TOC@") < 0) return;
    held = true;
    while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  CString stoppedText;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    auto* progress = dynamic_cast<CProgressDialog*>(QApplication::activeModalWidget());
    if (progress == nullptr || !held || released) return;
    auto* stop = progress->findChild<QPushButton*>(QString::number(CProgressDialog::kStop));
    stop->click();
    stop->click();  // a second press is the same as one
    released = true;
  });
  watch.start(1);
  EXPECT_EQ(Run({u"lunyu", u"empty"}), kOracle);
  watch.stop();
  EXPECT_TRUE(released);
  EXPECT_TRUE(m_incomplete.empty());
  for (const CString& request : Script().Requests()) EXPECT_EQ(request.Find(u"doi~empty/"), -1) << request.ToUtf8();
  Script().SetRequestHook(nullptr);
  EXPECT_EQ(Run({u"lunyu", u"lunyu"}),
            u" \t2\r\n地\t2\r\n天\t6\r\n宇\t2\r\n宙\t2\r\n洪\t2\r\n玄\t2\r\n荒\t2\r\n黄\t2\r\n"
            u"\U00020000\t6\r\n");
}

TEST_F(WordFrequencyTest, TheBookListRequestAndItsDois) {
  CString request;
  ASSERT_EQ(BuildBookListRequest(&request, u"T", u"(title=论语)", u"PMWT", 7), 0);
  EXPECT_EQ(request, u"user~T@request~ZPM_SEARCH.DOI_LIST@template~XML@expr~" + EncodeLetterHex(u"(title=论语)") +
                         u"@classify_PMWT~7@");
  EXPECT_NE(BuildBookListRequest(&request, u"T", u"", u"PMWT@classify_X", 0), 0);

  EXPECT_EQ(DoisOfBookList(u"<books><book doi='lunyu'/><x><book doi='mengzi'/></x><book/></books>"),
            (std::vector<CString>{u"lunyu", u"mengzi", u""}));
  EXPECT_EQ(DoisOfBookList(u"<books/>"), std::vector<CString>());
  EXPECT_EQ(DoisOfBookList(u"not xml"), std::nullopt);
  EXPECT_EQ(DoisOfBookList(u""), std::nullopt);
}

TEST_F(WordFrequencyTest, TheSavedFileAndTheClosingMessage) {
  orvi::test::FaultFileSystem fs;
  orvi::ScopedFileSystem scope{fs};
  fs.PutFolder("/out");
  EXPECT_TRUE(SaveWordFrequency(u"/out/empty.txt", u"", {}));
  EXPECT_EQ(fs.GetFile("/out/empty.txt"), std::string("\xFF\xFE"));
  EXPECT_TRUE(SaveWordFrequency(u"/out/counts.txt", u"天\t3\r\n", {u"lunyu", u"mengzi"}));
  EXPECT_EQ(fs.GetFile("/out/counts.txt"), std::string("\xFF\xFE\x29\x59\t\0\x33\0\r\0\n\0", 12));
  EXPECT_FALSE(SaveWordFrequency(u"/missing/counts.txt", u"天\t3\r\n", {}));
  ASSERT_EQ(m_shown.size(), 3u);
  EXPECT_EQ(m_shown[0].text, u"统计完毕!");
  EXPECT_EQ(m_shown[1].text, u"统计完毕!\r\n未能完整统计的书：lunyu、mengzi");
  EXPECT_FALSE(m_shown[2].text.StartsWith(u"统计完毕"));
}

}  // namespace
