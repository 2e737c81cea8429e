/*
 * Exercises message boxes asked for by worker threads while the test's own thread acts as the
 * user-interface thread and pumps events. The first test lets a real QMessageBox open and clicks
 * it from a timer; the second installs a presenter that records and answers without a box.
 */
#include "ui/platform/message_sink.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/gui/gui_application.h"

namespace {

class MessageSinkConcurrency : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }
};

TEST_F(MessageSinkConcurrency, AWorkersBoxShowsOnTheGuiThreadAndHoldsTheWorkerUntilAnswered) {
  // No button has the value -1, so it stands for a worker that is still waiting.
  std::atomic<int> result{-1};
  std::atomic<bool> answered{false};
  // The box runs its own event loop; the timer finds it from inside that loop.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The timer keeps firing during the qWait below, whose event loop would otherwise enter this
    // block again for the same box.
    if (box == nullptr || answered) return;
    answered = true;
    EXPECT_EQ(box->thread(), QApplication::instance()->thread());
    EXPECT_EQ(box->text(), QString::fromUtf16(u"是否删除？"));
    EXPECT_EQ(box->windowTitle(), QString::fromUtf16(kMessageTitle));
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    QTest::qWait(50);
    EXPECT_EQ(result.load(), -1);  // the worker still waits while the box is open
    box->button(QMessageBox::No)->click();
  });
  poll.start(10);
  std::thread worker([&] { result = AfxMessageBox(u"是否删除？", MB_YESNO | MB_ICONQUESTION); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The queued call runs inside processEvents, which returns only after the box is closed; the
  // deadline is checked between such calls.
  while (result.load() == -1 && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  ASSERT_TRUE(answered);
  worker.join();
  EXPECT_EQ(result.load(), IDNO);
}

TEST_F(MessageSinkConcurrency, EveryCallerIsAnsweredInTurnOnTheGuiThread) {
  // Needs no lock: the presenter appends on the user-interface thread, which is also the one that
  // reads it.
  std::vector<std::pair<CString, bool>> shown;
  ScopedMessagePresenter presenter([&](const CString& text, UINT type) {
    shown.emplace_back(text, QThread::currentThread() == QApplication::instance()->thread());
    return type == MB_OKCANCEL ? IDCANCEL : IDOK;
  });
  std::atomic<int> done{0};
  // Plain integers suffice, because each is written by one thread and read only after that thread
  // has been joined.
  int first = 0;
  int second = 0;
  std::thread a([&] {
    first = AfxMessageBox(u"a", MB_OKCANCEL);
    ++done;
  });
  std::thread b([&] {
    second = AfxMessageBox(u"b");
    ++done;
  });
  while (done.load() < 2) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  a.join();
  b.join();
  EXPECT_EQ(first, IDCANCEL);
  EXPECT_EQ(second, IDOK);
  ASSERT_EQ(shown.size(), 2u);
  // Either worker may come first, so both entries are checked without assuming an order.
  EXPECT_TRUE(shown[0].second && shown[1].second);
  // From the GUI thread itself the call is direct (a queued wait there would never end).
  EXPECT_EQ(AfxMessageBox(u"c"), IDOK);
  EXPECT_EQ(shown.back().first, u"c");
}

}  // namespace
