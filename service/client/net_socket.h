// CNetSocket: one blocking TCP socket over IPv4 that moves whole buffers and files in
// pieces, writing a diagnostic record when a send or a receive fails.
//
// The records go to "OrviError.log" in the socket layer's diagnostics folder (a setting,
// SetDiagnosticsFolder), one UTF-8 record per failure:
//   "\r\nSend:Time=%S,IP=%S,Port=%d,Error=%d,Ret=%d,Socket=%d,Method=%S\r\n"
//   "\r\nReceive:Time=%S,IP=%S,Port=%d,Error=%d,Ret=%d,Socket=%d,Method=%S\r\n"
// with the local time "%Y-%m-%d %H:%M:%S", the peer's dotted address and port, the errno
// value, the failing call's result, the channel and the method text. A record that cannot
// be written is lost and nothing else changes. Time-outs and the listening address come
// from the socket layer's settings (platform/tcp_socket.h).
//
// A socket is used by one thread at a time: its users take its lock (GetLock) around a
// whole exchange; the socket never takes it itself. An exchange may carry a deadline
// (CSocketDeadline): the time-outs then bound each call and the deadline the calls
// together. Shared sockets are held through std::shared_ptr, and the last holder closes
// the handle. A socket whose exchange failed is marked broken and closed under its lock, so
// that a thread that waited for the lock meanwhile never reads a reply meant for another.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/critical_section.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CNetSocket {
 public:
  // Largest piece moved by one send or receive call.
  static constexpr int kPieceSize = 8192;
  // What ReceiveGrowing sets aside before the first byte arrives.
  static constexpr int kFirstGrowStep = 64 * 1024;
  using Clock = std::chrono::steady_clock;

  // Takes ownership of handle (orvi::kNoSocket, -1, for a socket not yet made).
  explicit CNetSocket(int handle = -1);
  CNetSocket(const CNetSocket&) = delete;
  CNetSocket& operator=(const CNetSocket&) = delete;
  // Closes the handle when there is one.
  virtual ~CNetSocket();

  // A new socket connected to host:port (Create, then Connect); null when either fails.
  // The caller owns the result. Any thread.
  static std::unique_ptr<CNetSocket> ConnectNew(const CString& host, int port);

  // Makes a TCP socket (closing any former handle), sets TCP_NODELAY, binds it to the
  // configured listening address (127.0.0.1 unless set) at port (0: the system picks one,
  // see GetLocalPort) and listens with a backlog of 10. False on failure, the socket then
  // closed.
  virtual bool Listen(int port);
  // Makes a TCP socket (closing any former handle) with TCP_NODELAY and the configured
  // send and receive time-outs. False when the socket cannot be made or an option cannot
  // be set; a handle made stays and is closed by Close or the destructor.
  virtual bool Create();
  // Waits for one connection on a listening socket: a new socket holding it, with
  // TCP_NODELAY, the time-outs and the peer's address and port. Null on failure. The
  // caller owns the result.
  virtual std::unique_ptr<CNetSocket> Accept();
  // Connects the socket made by Create to host:port within the connect time-out. The host
  // is a dotted IPv4 text, taken without a lookup, or a name resolved through the
  // system's resolver; a text of digits and dots that is not exactly four numbers 0..255
  // ("", "999.1.1.1", "010.0.0.1") is refused without a lookup. On success the peer's
  // address and port are kept. False when the host is refused or unresolvable, the port
  // is out of range, or the connect fails or times out.
  virtual bool Connect(const CString& host, int port);
  // Closes the handle when there is one; the socket then has none.
  virtual void Close();
  // Sends length bytes from data, in calls of at most kPieceSize bytes, each advancing by
  // the count the system took. length on success, 0 when length <= 0. When a call sends
  // nothing (0) or fails (-1, also on the send time-out or the deadline) writes the Send
  // record with that result and returns it; how much was sent before is not reported.
  virtual int Send(const void* data, int length, int channel, const CString& method);
  // Sends the whole file at path in pieces of at most kPieceSize bytes (channel 1, method
  // "SEND_FILE"), stopping at the first failed send. The file's length on success (0 for
  // an empty file or one that cannot be opened); -1 when a send or a read fails, or the
  // file is longer than an int can count.
  virtual int SendFile(const CString& path);
  // Receives exactly length bytes into buffer, in calls of at most kPieceSize bytes.
  // length on success, 0 when length <= 0. 0 without a record when the peer closes before
  // all arrived; -1 after writing the Receive record (Ret=-1) on an error, the receive
  // time-out or the deadline. The buffer's content is then unspecified.
  virtual int Receive(void* buffer, int length, int channel, const CString& method);
  // Receives length bytes into *buffer, which grows as the bytes arrive (kFirstGrowStep, then doubling up
  // to length) rather than being sized by a length the peer chose. length, with *buffer
  // holding exactly the length bytes, on success; 0 when length <= 0 (*buffer empty). 0 or
  // -1 as Receive on failure, *buffer then holding unspecified bytes in at most
  // max(kFirstGrowStep, twice the bytes that arrived) of capacity. The caller owns *buffer.
  int ReceiveGrowing(std::vector<BYTE>* buffer, int length, int channel, const CString& method);
  // Creates (or empties) the file at path and writes into it the next length bytes from
  // the peer as they arrive, in pieces of at most kPieceSize bytes. The number of bytes
  // received and written; the loop ends without a record when the peer closes or a
  // receive fails, and at the first failed write. 0 when the file cannot be made or
  // closing it fails.
  virtual int ReceiveFile(const CString& path, int length);

  // True when every unit of text is a decimal digit or '.', also for the empty text. Such
  // texts are never looked up as names.
  static bool IsDottedAddress(const CString& text);
  // Nothing needs starting on POSIX; true. Kept for the application's start-up sequence.
  static bool InitWinsock();

  // The folder of "OrviError.log"; records are dropped while it is empty (the default).
  // The connection sets it, normally to its data folder's "log/". Any thread.
  static void SetDiagnosticsFolder(const CString& folder);
  // The full path of "OrviError.log", empty while no folder is set. Any thread.
  static CString GetDiagnosticsFile();
  // Appends the record "\r\n<kind>:Time=<local time>,<fields>\r\n" in UTF-8 to the
  // diagnostics file, making its folder when missing; the record is lost when that fails.
  // Any thread.
  static void WriteDiagnostic(const CString& kind, const CString& fields);

  // The end of the current exchange (none: nullopt). While it is set, a send or receive
  // call whose own time-out would reach past it waits only for the time left, and once it
  // has passed every call fails at once; such a failure is a time-out (errno ETIMEDOUT,
  // with its record). Set by the thread that holds the socket's lock, normally through
  // CSocketDeadline; clearing it restores the socket's own time-outs.
  void SetDeadline(std::optional<Clock::time_point> deadline);
  // now + ms, or none when ms <= 0. Any thread.
  static std::optional<Clock::time_point> DeadlineAfter(int ms);

  // Closes the socket for good: after a failed exchange, or bytes that came between two, the
  // stream may hold a reply that belongs to no request (late, cut, unread or sent twice).
  // Called by the thread that holds its lock.
  void MarkBroken();
  // True once MarkBroken has run. Any thread.
  bool IsBroken() const { return m_broken.load(); }
  // True when bytes have arrived that no receive has taken, found without waiting. Between
  // exchanges they answer no request of ours. Called by the thread that holds its lock.
  bool HasUnreadBytes() const;

  // The lock that users hold for one whole exchange.
  CCriticalSection* GetLock() { return &m_lock; }
  int GetHandle() const { return m_handle; }
  // The peer's address (host order, first number most significant) and port, set by a
  // successful Connect or by Accept; 0 before.
  uint32_t GetAddress() const { return m_address; }
  int GetPort() const { return m_port; }
  // The local port of the handle (a listening socket's port after Listen(0)); -1 on failure.
  int GetLocalPort() const;

 private:
  void WriteFailure(const char16_t* kind, int error, int result, int channel, const CString& method) const;

  // Before each send or receive call; false, with *error ETIMEDOUT, once the deadline has
  // passed. When the time-outs cannot be shortened the call keeps its own, and the next
  // one sees the deadline.
  bool FitCallToDeadline(int* error);
  // A failed call's errno: ETIMEDOUT when it timed out against the deadline.
  int CallError(bool send, int error) const;
  // Gives the handle these time-outs unless it has them; a failure leaves the former ones.
  void ApplyTimeouts(int receiveMs, int sendMs);
  // Create and Accept: the settings' time-outs become the socket's own. False on failure.
  bool TakeTimeouts(int handle);

  CCriticalSection m_lock;
  std::atomic<bool> m_broken{false};
  int m_handle = -1;
  // The time-outs of Create or Accept (0: none), and those the handle has now.
  int m_receiveTimeoutMs = 0;
  int m_sendTimeoutMs = 0;
  int m_appliedReceiveMs = 0;
  int m_appliedSendMs = 0;
  std::optional<Clock::time_point> m_deadline;
  uint32_t m_address = 0;
  int m_port = 0;
};

// Sets a socket's deadline for the lifetime of the object and clears it after. Made and
// destroyed by the thread that holds the socket's lock.
class CSocketDeadline {
 public:
  CSocketDeadline(CNetSocket& socket, std::optional<CNetSocket::Clock::time_point> deadline) : m_socket(socket) {
    m_socket.SetDeadline(deadline);
  }
  ~CSocketDeadline() { m_socket.SetDeadline(std::nullopt); }
  CSocketDeadline(const CSocketDeadline&) = delete;
  CSocketDeadline& operator=(const CSocketDeadline&) = delete;

 private:
  CNetSocket& m_socket;
};
