/*
 * Shows a message on the user-interface thread and brings the answer back to whichever thread
 * asked. A call made on that thread goes straight to Present; a call from another thread is queued
 * to the application object, and the caller sleeps on a condition variable until the answer is
 * stored. Present uses the installed presenter if there is one and a QMessageBox otherwise.
 */
#include "ui/platform/message_sink.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/mutex.h"
#include "ui/platform/qt_text.h"

namespace {

CMutex g_presenterMutex;
// Empty means that the standard message box is used.
MessagePresenter g_presenter GUARDED_BY(g_presenterMutex);

QMessageBox::StandardButtons ButtonsOf(UINT type) {
  // Buttons and icon share one number: MB_YESNO | MB_ICONQUESTION is 0x24, of which the type mask
  // keeps 0x4 and the icon mask 0x20.
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
    default: return QMessageBox::Ok;
  }
}

QMessageBox::Icon IconOf(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// Translates Qt's button values into the Windows ones that callers compare with; anything but Yes,
// No and Cancel counts as OK.
int ResultOf(int button) {
  switch (button) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return IDOK;
  }
}

int ShowMessageBox(const CString& text, UINT type) {
  QMessageBox box(IconOf(type), ToQString(CString(kMessageTitle)), ToQString(text), ButtonsOf(type),
                  QApplication::activeWindow());
  return ResultOf(box.exec());
}

// On the user-interface thread.
int Present(const CString& text, UINT type) {
  // The presenter is copied under the lock and called after its release, since a box may stay open
  // for long and its event loop may bring in another message.
  MessagePresenter presenter;
  {
    CMutexLock lock(g_presenterMutex);
    presenter = g_presenter;
  }
  return presenter ? presenter(text, type) : ShowMessageBox(text, type);
}

// Returns the presenter that was installed before, which the scoped class keeps in order to
// restore it.
MessagePresenter SwapPresenter(MessagePresenter presenter) {
  CMutexLock lock(g_presenterMutex);
  std::swap(g_presenter, presenter);
  return presenter;
}

}  // namespace

int AfxMessageBox(const CString& text, UINT type) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return 0;
  // A call queued to this very thread would wait for itself.
  if (QThread::currentThread() == app->thread()) return Present(text, type);
  // The answer comes back under a lock of our own, not through a blocking queued call: Qt's
  // semaphore would hand the result over unseen by the thread sanitizer.
  struct Answer {
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    int result = 0;
  };
  // Shared by the waiting caller and the queued call, so the mutex and the condition live until
  // both have finished with them.
  auto answer = std::make_shared<Answer>();
  QMetaObject::invokeMethod(
      app,
      [answer, text, type] {
        // Runs before the lock is taken; the mutex guards only the handing over of the result.
        const int result = Present(text, type);
        std::lock_guard<std::mutex> lock(answer->mutex);
        answer->result = result;
        answer->answered = true;
        answer->done.notify_one();
      },
      Qt::QueuedConnection);
  std::unique_lock<std::mutex> lock(answer->mutex);
  // The flag covers both a wake-up without cause and an answer stored before the wait began.
  answer->done.wait(lock, [&] { return answer->answered; });
  return answer->result;
}

ScopedMessagePresenter::ScopedMessagePresenter(MessagePresenter presenter)
    : m_previous(SwapPresenter(std::move(presenter))) {}

// Nested presenters must end in reverse order, or an earlier one would be put back after its own
// scope had ended.
ScopedMessagePresenter::~ScopedMessagePresenter() { SwapPresenter(std::move(m_previous)); }
