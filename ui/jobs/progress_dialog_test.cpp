// The progress dialog with real workers; the suite runs under the thread sanitizer.
#include "ui/jobs/progress_dialog.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <thread>

#include "ui/jobs/job_messages.h"
#include "ui/jobs/job_test_fixture.h"
#include "ui/jobs/progress_reporter.h"
#include "ui/platform/qt_text.h"

namespace {

class ProgressDialogConcurrencyTest : public JobTest {};

// Workers report their thread's end through this flag; joined, it must be set.
std::atomic<bool> g_workerEnded = false;

// Declared first in a worker, this is destroyed last, as the worker's function returns. The 20 ms
// delay puts that well after the last message, so an exec() that returned without joining would
// find the flag still false.
struct WorkerEnd {
  ~WorkerEnd() {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a worker slow to clean up
    g_workerEnded = true;
  }
};

TEST_F(ProgressDialogConcurrencyTest, MessagesAreShownLoggedAndTheLastClosesWithTheWorkerJoined) {
  g_workerEnded = false;
  std::vector<std::pair<CString, int>> seen;  // the text box and the bar after each message
  CWorkItem item;
  CProgressDialog* dialogPointer = nullptr;
  auto proc = [&dialogPointer, &seen](CWorkItem& work) -> unsigned {
    WorkerEnd end;
    const auto look = [&] {
      // Send has returned by now, so the widgets already show the message. They are read on their
      // own thread, and the blocking call keeps the worker from touching seen at the same time.
      QMetaObject::invokeMethod(
          dialogPointer,
          [&] {
            const auto* text = dialogPointer->findChild<QPlainTextEdit*>(QStringLiteral("1007"));
            seen.emplace_back(FromQString(text->toPlainText()),
                              dialogPointer->findChild<QProgressBar*>(QStringLiteral("1008"))->value());
          },
          Qt::BlockingQueuedConnection);
    };
    // The "&" in the path tells the two forms apart: escaped in the log, plain in the text box.
    CProgressReporter reporter(work.m_notify, u"/b/x&y.okb");
    reporter.SendRow(kJobRow, u"成功添加", 10);
    look();
    reporter.SendRow(kJobLoggedText, u"失败", 20);
    look();
    reporter.SendRow(kJobStatus, u"正在添加", 30);
    look();
    // No look() follows this message. It ends the modal loop, and Join delivers calls to the
    // channel and the application object but not to the dialog, so a blocking call to the dialog
    // could wait forever.
    work.m_notify->Send(kJobDone, u"Need Time 5", 100);
    return 1;
  };
  CProgressDialog dialog(proc, item);
  // The worker's lambda was made before the dialog and holds this pointer by reference; it must be
  // set before exec() starts the thread.
  dialogPointer = &dialog;
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_TRUE(g_workerEnded);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(CString(u"[/b/x&y.okb]--[成功添加]"), 10));
  EXPECT_EQ(seen[1], std::make_pair(CString(u"[/b/x&y.okb]--[失败]"), 20));
  EXPECT_EQ(seen[2], std::make_pair(CString(u"/b/x&y.okb   正在添加"), 30));  // not logged
  // Two of the four messages are logged: the status text and the last message are left out.
  EXPECT_EQ(dialog.m_log,
            u"<row><field>/b/x&amp;y.okb</field><field>成功添加</field></row>"
            u"<row><field>/b/x&amp;y.okb</field><field>失败</field></row>");
  EXPECT_EQ(dialog.m_text, u"Need Time 5");
}

// The item is given no texts, so the loop sends nothing and the last message alone must set the
// text and close the dialog.
TEST_F(ProgressDialogConcurrencyTest, AJobWithoutUnitsSendsOnlyItsLastMessage) {
  CWorkItem item;
  CProgressDialog dialog(
      [](CWorkItem& work) -> unsigned {
        for (size_t i = 0; i < work.m_itemTexts.size(); ++i) work.m_notify->Send(kJobStatus, u"unit", 0);
        work.m_notify->Send(kJobDone, u"Need Time 0", 100);
        return 1;
      },
      item);
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_EQ(dialog.m_log, u"");
  EXPECT_EQ(dialog.m_text, u"Need Time 0");
}

TEST_F(ProgressDialogConcurrencyTest, EscAndTheCloseBoxWaitForTheWorkerAndStopOnlyAsksItToStop) {
  CWorkItem item;
  std::atomic<int> unitsDone = 0;
  CProgressDialog dialog(
      [&unitsDone](CWorkItem& work) -> unsigned {
        // The cancel flag is the one way out of this loop, so exec() can return only if the stop
        // click reached the worker.
        while (!work.m_cancelRequested) {
          ++unitsDone;
          work.m_notify->Send(kJobStatus, u"unit", 50);
        }
        work.m_notify->Send(kJobDone, u"stopped", 100);
        return 1;
      },
      item);
  bool openAfterEsc = false;
  bool openAfterClose = false;
  bool openAfterStop = false;
  WhenModal([&] {
    // Esc and close() both arrive at reject(), which does nothing while the worker runs.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    openAfterEsc = dialog.isVisible();
    dialog.close();
    openAfterClose = dialog.isVisible();
    auto* stop = dialog.findChild<QPushButton*>(QStringLiteral("1005"));
    stop->click();
    stop->click();  // twice is once
    // This action occupies the user-interface thread, so the worker's last message cannot be
    // delivered until it ends; the click by itself must leave the dialog open.
    openAfterStop = dialog.isVisible();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_TRUE(openAfterEsc);
  EXPECT_TRUE(openAfterClose);
  EXPECT_TRUE(openAfterStop);
  EXPECT_TRUE(item.m_cancelRequested);
  EXPECT_EQ(dialog.m_text, u"stopped");
}

TEST_F(ProgressDialogConcurrencyTest, ADisabledStopSetsNoFlag) {
  CWorkItem item;
  std::atomic<bool> release = false;
  CProgressDialog dialog(
      [&release](CWorkItem& work) -> unsigned {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        work.m_notify->Send(kJobDone, u"", 100);
        return 1;
      },
      item);
  dialog.SetStopEnabled(false);
  WhenModal([&] {
    // Called directly, because a click on a disabled button would not get this far. The worker is
    // held until release is set, so it is still running at this point.
    dialog.OnStop();
    release = true;
  });
  dialog.exec();
  EXPECT_FALSE(item.m_cancelRequested);
}

TEST_F(ProgressDialogConcurrencyTest, AMessageBoxAskedByTheWorkerShowsOnTheUserInterfaceThread) {
  CWorkItem item;
  std::atomic<int> answer = 0;
  CProgressDialog dialog(
      [&answer](CWorkItem& work) -> unsigned {
        // The worker waits here for the answer, which is therefore stored before the last message
        // closes the dialog.
        answer = AfxMessageBox(u"连接失败", MB_YESNO);
        work.m_notify->Send(kJobDone, u"", 100);
        return 1;
      },
      item);
  // Set before exec() starts the worker. IDNO differs from both the fixture's default IDYES and
  // the initial 0, so the final check shows that the box's own answer came back.
  m_answer = IDNO;
  dialog.exec();
  ASSERT_EQ(m_shown.size(), 1u);
  EXPECT_EQ(m_shown[0].text, u"连接失败");
  EXPECT_TRUE(m_shown[0].onUiThread);
  EXPECT_EQ(answer, IDNO);
}

}  // namespace
