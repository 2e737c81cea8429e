// The similar-keywords dialog with real workers; the suite runs under the thread sanitizer.
#include "ui/jobs/match_dialog.h"

#include <QClipboard>
#include <QListWidget>
#include <QProgressBar>
#include <QTest>
#include <atomic>
#include <thread>

#include "service/client/stub_data_source.h"
#include "ui/jobs/job_messages.h"
#include "ui/jobs/job_test_fixture.h"
#include "ui/jobs/similar_keywords.h"
#include "ui/platform/qt_text.h"

namespace {

class MatchDialogConcurrencyTest : public JobTest {
 protected:
  static std::vector<CString> Rows(const CMatchDialog& dialog) {
    std::vector<CString> rows;
    for (int r = 0; r < dialog.m_list->count(); ++r) rows.push_back(FromQString(dialog.m_list->item(r)->text()));
    return rows;
  }
};

// Sends its texts as keyword messages, then its last message, then waits for the dialog to go.
struct KeywordWorker {
  std::vector<CString> texts;
  unsigned operator()(CWorkItem& work) const {
    for (size_t i = 0; i < texts.size(); ++i) work.m_notify->Send(kJobRow, texts[i], 40);
    work.m_notify->Send(kJobDone, u"", 100);
    while (!work.m_cancelRequested) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
  }
};

TEST_F(MatchDialogConcurrencyTest, KeywordsAppearOnceInOrderOfArrivalAndTheDialogStaysOpenAtTheEnd) {
  CWorkItem item;
  CMatchDialog dialog(KeywordWorker{{u"春秋\r\n左传\r\n", u"左传\r\n\r\n公羊\r\n春秋"}}, item);
  std::vector<CString> rows;
  int bar = 0;
  WhenModal([&] {
    // Wait here, inside the loop, for the worker's last message.
    QProgressBar* progress = dialog.findChild<QProgressBar*>(QString::number(CMatchDialog::kProgress));
    while (progress->value() != 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    bar = progress->value();
    rows = Rows(dialog);
    dialog.reject();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_EQ(bar, 100);
  EXPECT_EQ(rows, (std::vector<CString>{u"春秋", u"左传", u"公羊"}));
  EXPECT_FALSE(dialog.IsWorkerRunning());
}

// A connection that is slow to answer, so that the dialog is closed while the worker waits.
class SlowConnection : public CStubDataSource {
 public:
  std::vector<int> GetTotal(const CString&) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    answered = true;
    return {};
  }
  std::atomic<bool> answered = false;
};

TEST_F(MatchDialogConcurrencyTest, ClosingWhileTheWorkerAsksTheConnectionCancelsAndJoins) {
  auto connection = std::make_unique<SlowConnection>();
  CWorkItem item;
  item.m_jobText = u"春秋";
  SlowConnection& slow = *connection;
  CMatchDialog dialog([&slow](CWorkItem& work) { return SimilarKeywordsProc(work, slow); }, item);
  WhenModal([&] { dialog.reject(); });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_TRUE(item.m_cancelRequested);
  EXPECT_TRUE(slow.answered);  // the worker had finished before exec() returned
  EXPECT_FALSE(dialog.IsWorkerRunning());
  connection.reset();  // nothing is left to use it
}

TEST_F(MatchDialogConcurrencyTest, OkNeedsASelectionAndCopyAllJoinsTheRowsWithCrLf) {
  CWorkItem item;
  CMatchDialog dialog(KeywordWorker{{u"春秋\r\n左传"}}, item);
  std::vector<CString> clipboards;
  bool openWithoutSelection = false;
  WhenModal([&] {
    while (dialog.m_list->count() < 2) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    dialog.OnDoubleClick();  // nothing selected: nothing happens
    dialog.OnOK();
    openWithoutSelection = dialog.isVisible();
    dialog.OnCopyAll();
    clipboards.push_back(FromQString(QApplication::clipboard()->text()));
    dialog.m_list->setCurrentRow(1);
    dialog.OnDoubleClick();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_TRUE(openWithoutSelection);
  ASSERT_EQ(m_shown.size(), 1u);
  EXPECT_EQ(m_shown[0].text, u"请选择一个关键词检索");
  EXPECT_EQ(clipboards, (std::vector<CString>{u"春秋\r\n左传\r\n"}));
  EXPECT_EQ(dialog.m_keyword, u"左传");

  CWorkItem emptyItem;
  CMatchDialog empty(KeywordWorker{}, emptyItem);
  QApplication::clipboard()->setText(QStringLiteral("before"));
  WhenModal([&] {
    empty.OnCopyAll();
    empty.reject();
  });
  empty.exec();
  EXPECT_EQ(QApplication::clipboard()->text(), QString());
}

}  // namespace
