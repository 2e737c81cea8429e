// CJobChannel: the worker's way to its dialog, and the worker thread itself. Send blocks the
// worker until the handler has run on the user-interface thread (a blocking queued call), so
// the worker's texts stay its own. Once the dialog is closed, messages are dropped. Join waits
// for the worker while delivering only the calls it may be blocked in (its messages and its
// message boxes), never the user's input. Send and Cancelled: the worker thread; the rest:
// the user-interface thread.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>
#include <thread>

#include "platform/cstring.h"
#include "platform/mutex.h"
#include "ui/jobs/work_item.h"

class CJobChannel : public QObject {
 public:
  using Handler = std::function<void(int message, const CString& text, int position)>;

  explicit CJobChannel(Handler handler);
  ~CJobChannel() override;
  CJobChannel(const CJobChannel&) = delete;
  CJobChannel& operator=(const CJobChannel&) = delete;

  // Starts proc on a new thread with item, whose m_notify becomes this channel.
  void Start(WorkerProc proc, CWorkItem& item);
  bool IsRunning() const { return m_thread.joinable() && !m_finished.load(); }
  // Drops every later message.
  void Close();
  // Sets the item's cancel flag, closes, and waits for the worker to end.
  void CancelAndJoin();
  // Waits for the worker to end (nothing when none was started or it is joined already).
  void Join();

  // Hands the message to the handler and returns once it has run (or at once when closed).
  void Send(int message, const CString& text, int position);

 private:
  struct Pending {
    int message = 0;
    CString text;
    int position = 0;
  };
  void Deliver();

  Handler m_handler;
  CWorkItem* m_item = nullptr;
  std::thread m_thread;
  std::atomic<bool> m_finished = false;
  std::atomic<bool> m_closed = false;
  // The message in flight: Qt's own hand-over is invisible to the thread sanitizer, so the
  // text crosses under this lock.
  CMutex m_sendMutex;  // one message in flight at a time
  CMutex m_pendingMutex ACQUIRED_AFTER(m_sendMutex);
  Pending m_pending GUARDED_BY(m_pendingMutex);
};
