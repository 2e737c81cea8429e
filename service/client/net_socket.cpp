/*
 * Runs blocking TCP exchanges over handles from the socket layer, moving buffers and files piece
 * by piece until the whole length is done or a call fails. Listen or Create makes a handle,
 * Connect needs one to exist already, and Accept wraps each new connection in its own object.
 * Before each piece FitCallToDeadline trims the handle's time-outs to the time left, and clearing
 * the deadline restores them. Failed sends and receives pass through CallError and WriteFailure to
 * a log whose folder is shared by all sockets and guarded by a mutex.
 */
#include "service/client/net_socket.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include "common/date_time_text.h"
#include "common/file_util.h"
#include "common/folders.h"
#include "common/ip_text.h"
#include "common/path_pieces.h"
#include "common/path_text.h"
#include "common/status_codes.h"
#include "common/text_validity.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/mutex.h"
#include "platform/tcp_socket.h"

namespace {

CMutex g_diagnosticsMutex;
CString g_diagnosticsFolder GUARDED_BY(g_diagnosticsMutex);

constexpr int kListenBacklog = 10;

// Asks for the layer at each use instead of keeping it, so a layer installed later also serves
// sockets that already exist.
orvi::SocketLayer& Layer() { return orvi::GetSocketLayer(); }

}  // namespace

CNetSocket::CNetSocket(int handle) : m_handle(handle) {}

// A virtual call in a destructor stops at this class, so a derived class's own Close does not run
// here.
CNetSocket::~CNetSocket() { Close(); }

std::unique_ptr<CNetSocket> CNetSocket::ConnectNew(const CString& host, int port) {
  auto socket = std::make_unique<CNetSocket>();
  // On failure the unique_ptr destroys the socket, whose destructor closes a handle Create may
  // have left open.
  if (!socket->Create() || !socket->Connect(host, port)) return nullptr;
  return socket;
}

bool CNetSocket::Listen(int port) {
  // The former handle must go first: the assignment below would overwrite the only copy of it.
  Close();
  m_handle = Layer().Open(nullptr);
  if (m_handle == orvi::kNoSocket) return false;
  if (!Layer().SetNoDelay(m_handle, nullptr) ||
      !Layer().Listen(m_handle, orvi::GetTcpSettings().listenAddress, port, kListenBacklog, nullptr)) {
    Close();
    return false;
  }
  return true;
}

bool CNetSocket::Create() {
  Close();
  m_handle = Layer().Open(nullptr);
  if (m_handle == orvi::kNoSocket) return false;
  return Layer().SetNoDelay(m_handle, nullptr) && TakeTimeouts(m_handle);
}

bool CNetSocket::TakeTimeouts(int handle) {
  const orvi::TcpSettings settings = orvi::GetTcpSettings();
  if (!Layer().SetTimeouts(handle, settings.receiveTimeoutMs, settings.sendTimeoutMs, nullptr)) return false;
  // Own and applied values change together, and only after the system accepted them, so
  // ApplyTimeouts can trust the applied pair to skip needless calls.
  m_receiveTimeoutMs = m_appliedReceiveMs = settings.receiveTimeoutMs;
  m_sendTimeoutMs = m_appliedSendMs = settings.sendTimeoutMs;
  return true;
}

std::unique_ptr<CNetSocket> CNetSocket::Accept() {
  if (m_handle == orvi::kNoSocket) return nullptr;
  uint32_t address = 0;
  int port = 0;
  const int accepted = Layer().Accept(m_handle, &address, &port, nullptr);
  if (accepted == orvi::kNoSocket) return nullptr;
  // The object owns the handle before any option is set, so returning null below closes it through
  // the destructor.
  auto socket = std::make_unique<CNetSocket>(accepted);
  if (!Layer().SetNoDelay(accepted, nullptr) || !socket->TakeTimeouts(accepted)) return nullptr;
  socket->m_address = address;
  socket->m_port = port;
  return socket;
}

bool CNetSocket::Connect(const CString& host, int port) {
  if (m_handle == orvi::kNoSocket) return false;
  const std::string text = host.ToUtf8();
  uint32_t address = 0;
  // Digits and dots go to the strict parser because a system resolver may take short forms such as
  // "127.1" for an address.
  const bool found = IsDottedAddress(host) ? orvi::ParseIpv4Address(text, &address)
                                           : orvi::ResolveIpv4Address(text, &address);
  if (!found) return false;
  if (!Layer().Connect(m_handle, address, port, orvi::GetTcpSettings().connectTimeoutMs, nullptr)) return false;
  m_address = address;
  m_port = port;
  return true;
}

void CNetSocket::Close() {
  if (m_handle == orvi::kNoSocket) return;
  // Clearing the handle afterwards makes a second Close, such as the destructor's, return at once.
  Layer().Close(m_handle);
  m_handle = orvi::kNoSocket;
}

void CNetSocket::MarkBroken() {
  m_broken = true;
  Close();
}

bool CNetSocket::HasUnreadBytes() const { return m_handle != orvi::kNoSocket && Layer().HasPendingBytes(m_handle); }

int CNetSocket::Send(const void* data, int length, int channel, const CString& method) {
  if (length <= 0) return 0;
  const char* bytes = static_cast<const char*>(data);
  int sent = 0;
  while (sent < length) {
    int error = 0;
    const int result = FitCallToDeadline(&error)
                           ? Layer().Send(m_handle, bytes + sent, std::min(length - sent, kPieceSize), &error)
                           : status::kFailed;
    // Zero counts as a failure too, otherwise the loop would spin without advancing. The record
    // gets the raw result, the caller 0 or kFailed.
    if (result <= 0) {
      WriteFailure(u"Send", CallError(true, error), result, channel, method);
      return result < 0 ? status::kFailed : 0;
    }
    sent += result;
  }
  return length;
}

int CNetSocket::SendFile(const CString& path) {
  const int64_t length = GetFileLength(path);
  if (length > INT_MAX) return status::kFailed;
  std::unique_ptr<orvi::File> file = orvi::GetFileSystem().Open(ToFsPath(path), orvi::OpenMode::kRead);
  if (!file) return 0;
  char piece[kPieceSize];
  int64_t sent = 0;
  while (sent < length) {
    // Reads by offset and never past the length measured at the start, so a file that grows
    // meanwhile is cut at that length.
    const int64_t got = file->ReadAt(sent, piece, static_cast<size_t>(std::min<int64_t>(length - sent, kPieceSize)));
    if (got < 0) return status::kFailed;
    if (got == 0) break;  // the file shrank meanwhile: what was sent is all there is
    // got is positive here, so a Send that returns 0 also ends up as kFailed.
    if (Send(piece, static_cast<int>(got), 1, u"SEND_FILE") != got) return status::kFailed;
    sent += got;
  }
  return static_cast<int>(sent);
}

int CNetSocket::Receive(void* buffer, int length, int channel, const CString& method) {
  if (length <= 0) return 0;
  char* bytes = static_cast<char*>(buffer);
  int received = 0;
  while (received < length) {
    int error = 0;
    const int result = FitCallToDeadline(&error) ? Layer().Receive(m_handle, bytes + received,
                                                                   std::min(length - received, kPieceSize), &error)
                                                 : status::kFailed;
    // The peer closed in order. Pieces already received do not count: 10 bytes of 20 still give 0.
    if (result == 0) return 0;
    if (result < 0) {
      WriteFailure(u"Receive", CallError(false, error), status::kFailed, channel, method);
      return status::kFailed;
    }
    received += result;
  }
  return length;
}

int CNetSocket::ReceiveGrowing(std::vector<BYTE>* buffer, int length, int channel, const CString& method) {
  buffer->clear();
  size_t filled = 0;
  const size_t total = length > 0 ? static_cast<size_t>(length) : 0;
  while (filled < total) {
    // For 300000 bytes the sizes are 65536, 131072, 262144 and 300000. A larger step starts only
    // once the former one is full, which ties memory to what arrived. Doubling stays below 2^32,
    // as filled is less than INT_MAX.
    const size_t next = std::min(total, filled == 0 ? static_cast<size_t>(kFirstGrowStep) : 2 * filled);
    buffer->reserve(next);  // exactly next: resize alone may take more
    buffer->resize(next);
    const int piece = static_cast<int>(next - filled);
    const int result = Receive(buffer->data() + filled, piece, channel, method);
    if (result != piece) return result;
    filled = next;
  }
  return length > 0 ? length : 0;
}

int CNetSocket::ReceiveFile(const CString& path, int length) {
  std::unique_ptr<orvi::File> file = orvi::GetFileSystem().Open(ToFsPath(path), orvi::OpenMode::kTruncate);
  if (!file) return 0;
  char piece[kPieceSize];
  int received = 0;
  while (received < length) {
    int error = 0;
    if (!FitCallToDeadline(&error)) break;
    // Calls the layer directly because Receive would hide a partial count and write a record,
    // while here the bytes already stored are the result.
    const int got = Layer().Receive(m_handle, piece, std::min(length - received, kPieceSize), nullptr);
    if (got <= 0) break;
    if (file->WriteAt(received, piece, static_cast<size_t>(got)) != got) break;
    received += got;
  }
  // Closed explicitly, since a write error may show only now and the destructor could not report
  // it.
  if (!file->Close()) return 0;
  return received;
}

void CNetSocket::SetDeadline(std::optional<Clock::time_point> deadline) {
  m_deadline = deadline;
  // Setting a deadline leaves the handle alone; the next send or receive call fits the time-outs
  // to it.
  if (!deadline) ApplyTimeouts(m_receiveTimeoutMs, m_sendTimeoutMs);
}

std::optional<CNetSocket::Clock::time_point> CNetSocket::DeadlineAfter(int ms) {
  if (ms <= 0) return std::nullopt;
  return Clock::now() + std::chrono::milliseconds(ms);
}

bool CNetSocket::FitCallToDeadline(int* error) {
  if (!m_deadline) return true;
  // Rounds up, so 0.4 ms left becomes 1 ms rather than an early failure.
  const int64_t left = std::chrono::ceil<std::chrono::milliseconds>(*m_deadline - Clock::now()).count();
  if (left <= 0) {
    *error = ETIMEDOUT;
    return false;
  }
  const int leftMs = static_cast<int>(std::min<int64_t>(left, INT_MAX));
  // With 300 ms left, an own time-out of 5000 gives 300, 200 stays 200, and 0 (none) gives 300.
  const auto fit = [leftMs](int own) { return own > 0 && own <= leftMs ? own : leftMs; };
  ApplyTimeouts(fit(m_receiveTimeoutMs), fit(m_sendTimeoutMs));
  return true;
}

int CNetSocket::CallError(bool send, int error) const {
  // Only a time-out shortened to the deadline differs from the socket's own.
  const bool shortened = send ? m_appliedSendMs != m_sendTimeoutMs : m_appliedReceiveMs != m_receiveTimeoutMs;
  // A socket time-out shows up as EAGAIN. It is renamed only when the deadline had shortened it,
  // so the log tells the two apart.
  return shortened && (error == EAGAIN || error == EWOULDBLOCK) ? ETIMEDOUT : error;
}

void CNetSocket::ApplyTimeouts(int receiveMs, int sendMs) {
  // Skips the system call when nothing changes, the usual case without a deadline.
  if (m_handle == orvi::kNoSocket || (receiveMs == m_appliedReceiveMs && sendMs == m_appliedSendMs)) return;
  if (!Layer().SetTimeouts(m_handle, receiveMs, sendMs, nullptr)) return;
  m_appliedReceiveMs = receiveMs;
  m_appliedSendMs = sendMs;
}

bool CNetSocket::IsDottedAddress(const CString& text) {
  return std::all_of(text.view().begin(), text.view().end(),
                     [](char16_t unit) { return unit == u'.' || (unit >= u'0' && unit <= u'9'); });
}

bool CNetSocket::InitWinsock() { return true; }

void CNetSocket::SetDiagnosticsFolder(const CString& folder) {
  CMutexLock lock(g_diagnosticsMutex);
  g_diagnosticsFolder = folder;
}

namespace {

// Returns a copy, so the lock is not held during file work.
CString DiagnosticsFolder() {
  CMutexLock lock(g_diagnosticsMutex);
  return g_diagnosticsFolder;
}

}  // namespace

CString CNetSocket::GetDiagnosticsFile() {
  const CString folder = DiagnosticsFolder();
  return folder.IsEmpty() ? CString() : JoinPath(folder, u"OrviError.log");
}

void CNetSocket::WriteDiagnostic(const CString& kind, const CString& fields) {
  const CString folder = DiagnosticsFolder();
  if (folder.IsEmpty()) return;
  CreateFolderPath(folder);
  const CString time = FormatLocalTime(orvi::NowSeconds(), u"%Y-%m-%d %H:%M:%S");
  const std::string bytes = FormatText(u"\r\n%s:Time=%s,%s\r\n", kind, time, fields).ToUtf8();
  AppendFileData(bytes.data(), static_cast<int>(bytes.size()), JoinPath(folder, u"OrviError.log"));
}

int CNetSocket::GetLocalPort() const {
  int port = 0;
  if (m_handle == orvi::kNoSocket || !Layer().GetLocalAddress(m_handle, nullptr, &port)) return status::kFailed;
  return port;
}

void CNetSocket::WriteFailure(const char16_t* kind, int error, int result, int channel, const CString& method) const {
  // MakeLogFieldText replaces control units, so a method text cannot start a new record.
  WriteDiagnostic(kind, FormatText(u"IP=%s,Port=%d,Error=%d,Ret=%d,Socket=%d,Method=%s", IpToText(m_address), m_port,
                                   error, result, channel, MakeLogFieldText(method)));
}
