// The store compression command with its worker; the suite runs under the thread sanitizer.
#include "ui/jobs/compress_store.h"

#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "common/error_text.h"
#include "common/status_codes.h"
#include "service/client/stub_data_source.h"
#include "tests/support/test_paths.h"
#include "ui/jobs/job_test_fixture.h"
#include "ui/jobs/progress_dialog.h"
#include "ui/jobs/result_dialog.h"
#include "ui/platform/qt_text.h"
#include "ui/platform/ui_text.h"

namespace {

// A store of scripted redundancy whose compaction steps give scripted statuses. The calls are
// recorded in order, with the command's own steps ("ClearPage", "RebuildTree") among them.
class CompactingConnection : public CStubDataSource {
 public:
  // The list of calls is the fixture's own, held by reference. The command's callbacks write to
  // the same list, so one sequence shows the order between them and the connection.
  CompactingConnection(int redundancy, std::vector<int> steps, std::vector<CString>& calls)
      : m_redundancy(redundancy), m_steps(std::move(steps)), m_calls(calls) {}
  int GetRedundancy() override { return m_redundancy; }
  int BeginCompact() override {
    m_calls.push_back(u"BeginCompact");
    return static_cast<int>(m_steps.size());
  }
  // Gives the next scripted status without a bounds check. It relies on the worker taking no more
  // steps than BeginCompact announced.
  int CompactStep() override {
    m_calls.push_back(u"CompactStep");
    return m_steps[m_next++];
  }
  // Records whether database 1 was asked for and returns 0 in every case. A scripted write failure
  // is given by GetLastFlushStatus instead.
  int FlushAll(int database) override {
    m_calls.push_back(database == 1 ? u"FlushAll(1)" : u"FlushAll");
    return 0;
  }
  int GetLastFlushStatus() const override { return m_flushStatus; }
  int m_flushStatus = 0;

 private:
  int m_redundancy;
  std::vector<int> m_steps;
  size_t m_next = 0;
  std::vector<CString>& m_calls;
};

// CompressStore blocks in its modal dialogs, so a test cannot look at them from the outside. Run
// therefore sets a timer that looks at the active dialog from inside the dialog's own event loop,
// and leaves what it saw in the members for the test to check.
class CompressStoreConcurrencyTest : public JobTest {
 protected:
  // Runs the command; the progress dialog's state and the report are taken while they show.
  void Run(int redundancy, std::vector<int> steps, int flushStatus = 0) {
    // The connection, the texts and the host are locals that the command uses by pointer. That is
    // enough, because CompressStore returns only when its dialogs are done.
    CompactingConnection connection(redundancy, std::move(steps), m_calls);
    connection.m_flushStatus = flushStatus;
    const CUiTexts texts(CString::FromUtf8(orvi::test::SourceDir() + "/"), 936);
    CCompressStoreHost host;
    host.connection = &connection;
    host.texts = &texts;
    host.clearPage = [this] { m_calls.push_back(u"ClearPage"); };
    host.rebuildTree = [this] { m_calls.push_back(u"RebuildTree"); };
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* progress = dynamic_cast<CProgressDialog*>(modal)) {
        // The stop button is found by its object name, which is the number kStop written as text.
        m_stopEnabled = progress->findChild<QPushButton*>(QString::number(CProgressDialog::kStop))->isEnabled();
      } else if (auto* report = dynamic_cast<CResultDialog*>(modal)) {
        for (int r = 0; r < report->m_list->rowCount(); ++r) {
          // One entry per reported row, the step and its reason joined by a space, such as "2 "
          // followed by the error text.
          m_reported.push_back(FromQString(report->m_list->item(r, 0)->text() + QStringLiteral(" ") +
                                           report->m_list->item(r, 1)->text()));
        }
        // Closes the report once it has been read. Otherwise its exec would wait for a user and
        // Run would not return.
        report->accept();
      }
    });
    watch.start(1);
    CompressStore(host);
  }

  std::vector<CString> m_calls;
  std::vector<CString> m_reported;
  // Starts as true, so a false at the end proves that the timer saw the progress dialog with its
  // button disabled.
  bool m_stopEnabled = true;
};

// 4 lies below the limit and gets only the information, even with a yes waiting as the answer. 5
// is the first value that asks, and the no stops it before the page is cleared. 123 is answered
// with yes and goes on.
TEST_F(CompressStoreConcurrencyTest, TheRedundancyDecidesWhetherToAsk) {
  const struct {
    int redundancy;
    int answer;
    const char16_t* message;
    bool compacts;
  } cases[] = {
      {4, IDYES, u"您的书库已是最佳状态，无需压缩！", false},
      {5, IDNO, u"书库的冗余度是0.5（冗余度小于5，一般无需压缩），您确定要压缩书库吗？", false},
      {123, IDYES, u"书库的冗余度是12.3（冗余度小于5，一般无需压缩），您确定要压缩书库吗？", true},
  };
  for (const auto& c : cases) {
    m_shown.clear();
    m_calls.clear();
    m_answer = c.answer;
    // No steps are needed here: a command that goes on records at least ClearPage, so an empty
    // list of calls means it stopped.
    Run(c.redundancy, {});
    ASSERT_EQ(m_shown.size(), 1u) << c.redundancy;
    EXPECT_EQ(m_shown[0].text, c.message);
    EXPECT_EQ(!m_calls.empty(), c.compacts) << c.redundancy;
  }
}

TEST_F(CompressStoreConcurrencyTest, ThePageIsClearedBeforeAndTheTreeRebuiltAfterWithoutAStop) {
  Run(50, {0, 0});
  EXPECT_EQ(m_calls, (std::vector<CString>{u"ClearPage", u"BeginCompact", u"CompactStep", u"CompactStep",
                                           u"FlushAll(1)", u"RebuildTree"}));
  EXPECT_FALSE(m_stopEnabled);
  EXPECT_TRUE(m_reported.empty());
}

// The failures sit at indexes 1 and 3 of the script and are reported as steps 2 and 4. The good
// steps between them leave no row, and the tree is still rebuilt last.
TEST_F(CompressStoreConcurrencyTest, FailedStepsAreNamedInTheReport) {
  Run(50, {0, status::kCacheFileFailed, 0, status::kBadParameter});
  EXPECT_EQ(m_calls.back(), u"RebuildTree");
  EXPECT_EQ(m_reported, (std::vector<CString>{u"2 " + GetErrorText(status::kCacheFileFailed),
                                              u"4 " + GetErrorText(status::kBadParameter)}));
}

// The only step succeeds, so the single row comes from the flush. It carries the text for an
// unsaved store where a step number would stand.
TEST_F(CompressStoreConcurrencyTest, AStoreThatCannotBeWrittenOutIsNamedInTheReport) {
  Run(50, {0}, status::kSystemFileWrong);
  const CUiTexts texts(CString::FromUtf8(orvi::test::SourceDir() + "/"), 936);
  EXPECT_EQ(m_reported, (std::vector<CString>{texts.GetUiText(u"store_not_saved") + u" " +
                                              GetErrorText(status::kSystemFileWrong)}));
}

TEST_F(CompressStoreConcurrencyTest, NoPackagesSendsOnlyTheLastMessage) {
  // The worker is run without the command, so the redundancy of 0 is not consulted and neither
  // ClearPage nor RebuildTree is recorded. The flush comes even when there was no step.
  CompactingConnection connection(0, {}, m_calls);
  CWorkItem item;
  CProgressDialog dialog([&connection](CWorkItem& work) { return CompressStoreProc(work, connection, u"", u""); },
                         item);
  dialog.exec();
  EXPECT_TRUE(dialog.m_text.StartsWith(u"Need Time "));
  EXPECT_TRUE(item.m_jobText.IsEmpty());
  EXPECT_EQ(m_calls, (std::vector<CString>{u"BeginCompact", u"FlushAll(1)"}));
}

}  // namespace
