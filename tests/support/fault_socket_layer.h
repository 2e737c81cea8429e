// A socket layer for tests: real POSIX sockets underneath, with faults on top.
//
// Every call goes to the real layer, except that
//   - each send passes at most a capped number of bytes (SetSendCap), so partial sends
//     happen on demand;
//   - the nth send or receive, counted from the moment the fault is set, gives a chosen
//     result (0, or -1 with an errno) without reaching the socket (FailSend, FailReceive);
//   - the length asked of every send and receive call is recorded (SendLengths,
//     ReceiveLengths);
//   - connects are counted and may run a hook first (ConnectCount, SetConnectHook), so a
//     test can hold several connects at one point.
// Install it with ScopedSocketLayer. All members may be called from any thread.
#pragma once

#include <cerrno>
#include <functional>
#include <vector>

#include "platform/mutex.h"
#include "platform/tcp_socket.h"

namespace orvi::test {

class FaultSocketLayer final : public SocketLayer {
 public:
  // cap <= 0: no cap.
  void SetSendCap(int cap);
  void FailSend(int nth, int result, int error = ECONNRESET);
  void FailReceive(int nth, int result, int error = ECONNRESET);
  void ClearFaults();
  // The length given to each Send call since construction (after the cap).
  std::vector<int> SendLengths() const;
  // The length asked of each Receive call since construction.
  std::vector<int> ReceiveLengths() const;
  int ConnectCount() const;
  // Runs before each connect, outside the layer's own lock.
  void SetConnectHook(std::function<void()> hook);

  int Open(int* error) override;
  bool SetNoDelay(int handle, int* error) override;
  bool SetTimeouts(int handle, int receiveMs, int sendMs, int* error) override;
  bool Connect(int handle, uint32_t address, int port, int timeoutMs, int* error) override;
  bool Listen(int handle, uint32_t address, int port, int backlog, int* error) override;
  int Accept(int handle, uint32_t* peerAddress, int* peerPort, int* error) override;
  int Send(int handle, const void* data, int length, int* error) override;
  int Receive(int handle, void* buffer, int length, int* error) override;
  bool HasPendingBytes(int handle) override;
  bool GetLocalAddress(int handle, uint32_t* address, int* port) override;
  void Close(int handle) override;

 private:
  struct Fault {
    int countdown = 0;  // 0: none
    int result = 0;
    int error = 0;
  };
  // True when the fault fires on this call; its result and error are then given out.
  static bool Fire(Fault& fault, int* result, int* error);

  mutable CMutex m_mutex;
  int m_sendCap GUARDED_BY(m_mutex) = 0;
  Fault m_sendFault GUARDED_BY(m_mutex);
  Fault m_receiveFault GUARDED_BY(m_mutex);
  std::vector<int> m_sendLengths GUARDED_BY(m_mutex);
  std::vector<int> m_receiveLengths GUARDED_BY(m_mutex);
  int m_connects GUARDED_BY(m_mutex) = 0;
  std::function<void()> m_connectHook GUARDED_BY(m_mutex);
};

}  // namespace orvi::test
