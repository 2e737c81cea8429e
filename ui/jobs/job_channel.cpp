/*
 * Runs a worker on its own thread and carries its messages to a handler on the thread that owns
 * the channel. Send puts a message in the pending slot and waits while Deliver passes it on. After
 * Close, Send returns early and Deliver skips the handler, so Join can release a blocked worker
 * without reaching the dialog.
 */
#include "ui/jobs/job_channel.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>

CJobChannel::CJobChannel(Handler handler) : m_handler(std::move(handler)) {}

CJobChannel::~CJobChannel() { CancelAndJoin(); }

void CJobChannel::Start(WorkerProc proc, CWorkItem& item) {
  m_item = &item;
  item.m_notify = this;
  m_finished = false;
  m_thread = std::thread([this, proc = std::move(proc), &item] {
    proc(item);
    m_finished = true;
  });
}

void CJobChannel::Close() { m_closed = true; }

void CJobChannel::CancelAndJoin() {
  if (m_item != nullptr) m_item->m_cancelRequested = true;
  Close();
  Join();
}

void CJobChannel::Join() {
  if (!m_thread.joinable()) return;
  // The worker may be waiting in Send or in a message box: deliver those calls, and only them.
  while (!m_finished) {
    QCoreApplication::sendPostedEvents(this);
    QCoreApplication::sendPostedEvents(QCoreApplication::instance());
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  m_thread.join();
}

void CJobChannel::Send(int message, const CString& text, int position) {
  if (m_closed) return;
  CMutexLock sending(m_sendMutex);
  {
    CMutexLock lock(m_pendingMutex);
    m_pending = {message, text, position};
  }
  if (QThread::currentThread() == thread()) {
    Deliver();  // a queued call to this very thread would wait for itself
  } else {
    QMetaObject::invokeMethod(
        this, [this] { Deliver(); }, Qt::BlockingQueuedConnection);
  }
}

void CJobChannel::Deliver() {
  Pending pending;
  {
    // Copied out so that the lock is free again before the handler runs.
    CMutexLock lock(m_pendingMutex);
    pending = m_pending;
  }
  // Checked again, as the channel may have closed while this call was queued.
  if (!m_closed) m_handler(pending.message, pending.text, pending.position);
}
