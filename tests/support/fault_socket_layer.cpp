/*
 * Forwards socket calls to the POSIX layer and adds scripted faults, a send cap, a connect hook
 * and records of what was asked. Setters store their settings under one mutex; Send, Receive and
 * Connect read them in a short locked block and make the real call after the lock is released. A
 * blocking receive on one thread therefore does not hold up sends, or a test that arms a fault, on
 * another.
 */
#include "tests/support/fault_socket_layer.h"

#include <algorithm>
#include <cerrno>

namespace orvi::test {

namespace {

SocketLayer& Real() { return GetPosixSocketLayer(); }

}  // namespace

void FaultSocketLayer::SetSendCap(int cap) {
  CMutexLock lock(m_mutex);
  m_sendCap = cap;
}

void FaultSocketLayer::FailSend(int nth, int result, int error) {
  CMutexLock lock(m_mutex);
  m_sendFault = Fault{nth, result, error};
}

void FaultSocketLayer::FailReceive(int nth, int result, int error) {
  CMutexLock lock(m_mutex);
  m_receiveFault = Fault{nth, result, error};
}

// Disarms the faults and the cap but keeps the recorded lengths, the connect count and the connect
// hook.
void FaultSocketLayer::ClearFaults() {
  CMutexLock lock(m_mutex);
  m_sendFault = Fault{};
  m_receiveFault = Fault{};
  m_sendCap = 0;
}

std::vector<int> FaultSocketLayer::SendLengths() const {
  CMutexLock lock(m_mutex);
  return m_sendLengths;
}

std::vector<int> FaultSocketLayer::ReceiveLengths() const {
  CMutexLock lock(m_mutex);
  return m_receiveLengths;
}

int FaultSocketLayer::ConnectCount() const {
  CMutexLock lock(m_mutex);
  return m_connects;
}

void FaultSocketLayer::SetConnectHook(std::function<void()> hook) {
  CMutexLock lock(m_mutex);
  m_connectHook = std::move(hook);
}

bool FaultSocketLayer::Fire(Fault& fault, int* result, int* error) {
  // With nth = 3 the first two calls lower the countdown to 2 and 1 and pass; the third brings it
  // to 0 and fires. After that the countdown stays at 0, so a fault fires once, and an nth of 0 or
  // less does not fire at all.
  if (fault.countdown <= 0 || --fault.countdown > 0) return false;
  *result = fault.result;
  if (error) *error = fault.error;
  return true;
}

int FaultSocketLayer::Open(int* error) { return Real().Open(error); }

bool FaultSocketLayer::SetNoDelay(int handle, int* error) { return Real().SetNoDelay(handle, error); }

bool FaultSocketLayer::SetTimeouts(int handle, int receiveMs, int sendMs, int* error) {
  return Real().SetTimeouts(handle, receiveMs, sendMs, error);
}

bool FaultSocketLayer::Connect(int handle, uint32_t address, int port, int timeoutMs, int* error) {
  std::function<void()> hook;
  {
    CMutexLock lock(m_mutex);
    ++m_connects;
    // Copied under the lock and run outside it, so the hook may block or call back into this
    // object without a deadlock.
    hook = m_connectHook;
  }
  if (hook) hook();
  return Real().Connect(handle, address, port, timeoutMs, error);
}

bool FaultSocketLayer::Listen(int handle, uint32_t address, int port, int backlog, int* error) {
  return Real().Listen(handle, address, port, backlog, error);
}

int FaultSocketLayer::Accept(int handle, uint32_t* peerAddress, int* peerPort, int* error) {
  return Real().Accept(handle, peerAddress, peerPort, error);
}

int FaultSocketLayer::Send(int handle, const void* data, int length, int* error) {
  {
    CMutexLock lock(m_mutex);
    // The cap comes before the record, so SendLengths shows the shortened length. A call that then
    // fails by a fault is recorded as well.
    if (m_sendCap > 0) length = std::min(length, m_sendCap);
    m_sendLengths.push_back(length);
    int result = 0;
    if (Fire(m_sendFault, &result, error)) return result;
  }
  return Real().Send(handle, data, length, error);
}

int FaultSocketLayer::Receive(int handle, void* buffer, int length, int* error) {
  {
    CMutexLock lock(m_mutex);
    m_receiveLengths.push_back(length);
    int result = 0;
    if (Fire(m_receiveFault, &result, error)) return result;
  }
  return Real().Receive(handle, buffer, length, error);
}

bool FaultSocketLayer::HasPendingBytes(int handle) { return Real().HasPendingBytes(handle); }

bool FaultSocketLayer::GetLocalAddress(int handle, uint32_t* address, int* port) {
  return Real().GetLocalAddress(handle, address, port);
}

void FaultSocketLayer::Close(int handle) { Real().Close(handle); }

}  // namespace orvi::test
