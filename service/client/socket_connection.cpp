/*
 * Carries data source calls to a server as framed exchanges over pooled TCP sockets. Packed
 * messages pass through SendMessage and ExchangeWithRetry to ExchangeUntil, which picks and locks
 * a socket, and then to ExchangeOn, which sends the frame and reads, limits and deciphers the
 * reply. Init supplies the address and port that the exchanges read, and a successful Login keeps
 * the user id that later frames carry. Threads share the address and port under m_addressMutex,
 * while a socket's own lock keeps two exchanges from mixing their bytes on it.
 */
#include "service/client/socket_connection.h"

#include <string.h>  // explicit_bzero

#include <climits>
#include <cstring>
#include <new>

#include "common/cipher_settings.h"
#include "common/date_time_text.h"
#include "common/file_util.h"
#include "common/folders.h"
#include "common/ip_text.h"
#include "common/letter_hex.h"
#include "common/number_text.h"
#include "common/path_pieces.h"
#include "common/path_text.h"
#include "common/scoped_lock.h"
#include "common/text_split.h"
#include "common/text_validity.h"
#include "common/xml_access.h"
#include "common/xsl_template_cache.h"
#include "platform/byte_order.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/tcp_socket.h"
#include "service/client/request_builder.h"

namespace {

constexpr int kPieceSize = 655360;
constexpr int kMaxTotalRequestBytes = 1024;
constexpr char16_t kRequestLogName[] = u"OrviRequest.log";
constexpr char16_t kBadAddressMessage[] = u"网络地址不正确！";

// Narrowed to 32 bits, so a count past 2147483647 ms, about 24.8 days, comes out negative; do not
// compare two values as ordered times.
int32_t TickCount() { return static_cast<int32_t>(orvi::TickCountMs()); }

// The host of "<host>[:port][/path]", the part after "://".
CString UrlHost(const CString& rest) {
  // Cuts at the first colon or slash, whichever comes earlier: "host:80/x" gives "host", and a
  // text with neither is all host.
  const int end = rest.FindOneOf(u"/:");
  return end < 0 ? rest : rest.Left(end);
}

}  // namespace

CSocketConnectionSettings::CSocketConnectionSettings(const CSocketConnectionSettings& other) { *this = other; }

// Fields are copied one by one, and the copy constructor relies on this too, so a field added to
// the struct must be added here or copies lose it.
CSocketConnectionSettings& CSocketConnectionSettings::operator=(const CSocketConnectionSettings& other) {
  // memcpy must not be given overlapping ranges, so assigning an object to itself is skipped.
  if (this != &other) {
    std::memcpy(framingKey, other.framingKey, sizeof framingKey);
    diagnosticsFolder = other.diagnosticsFolder;
    maxReplyBody = other.maxReplyBody;
    exchangeDeadlineMs = other.exchangeDeadlineMs;
    notifier = other.notifier;
  }
  return *this;
}

// explicit_bzero is used because a compiler may drop a plain memset on memory about to be
// released. Each copy wipes its own key when it is destroyed.
CSocketConnectionSettings::~CSocketConnectionSettings() { explicit_bzero(framingKey, sizeof framingKey); }

CSocketConnection::CSocketConnection(const CSocketConnectionSettings& settings) : m_settings(settings) {
  // A body must fit an int for the cipher and for the callers' lengths.
  if (m_settings.maxReplyBody > static_cast<uint32_t>(INT_MAX)) m_settings.maxReplyBody = INT_MAX;
}

CSocketConnection::~CSocketConnection() { CXslTemplateCache::ReleaseInstance(); }

uint32_t CSocketConnection::GetServerAddress() const {
  // A retry on another thread may be replacing the address through ResolveServerAgain.
  CMutexLock lock(m_addressMutex);
  return m_serverAddress;
}

int CSocketConnection::Exchange(uint32_t messageId, const CPacketBuffer* payload, CPacketBuffer* reply) {
  return ExchangeUntil(messageId, payload, reply, CNetSocket::DeadlineAfter(m_settings.exchangeDeadlineMs));
}

int CSocketConnection::ExchangeUntil(uint32_t messageId, const CPacketBuffer* payload, CPacketBuffer* reply,
                                     Deadline deadline) {
  // Emptied before the first step that can fail, since callers such as SendRequest take a
  // non-empty reply as proof that a body arrived.
  if (reply) reply->bytes().clear();
  CPacketBuffer frame;
  if (!BuildRequestFrame(messageId, m_userId, payload, m_settings.framingKey, &frame)) return kExchangeFailed;
  const bool withPayload = payload && !payload->empty();
  const int notSent = withPayload ? kRequestNotSent : kHeaderNotSent;
  uint32_t address = 0;
  int port = 0;
  {
    // Address and port are copied as a pair, and the mutex is released before a socket is fetched,
    // so a slow connect does not hold up Init or GetServerAddress.
    CMutexLock lock(m_addressMutex);
    address = m_serverAddress;
    port = m_port;
  }
  // Declared outside the loop so that the socket outlives the lock taken on it in each pass and
  // can still be handed to DeleteConnection afterwards.
  std::shared_ptr<CNetSocket> socket;
  int status = 0;
  for (;;) {
    socket = m_pool.GetConnection(address, port);
    if (!socket) return kNoSocket;
    CScopedLock lock(socket->GetLock());
    // Checked once the lock is held, because the wait for it is not cut by the deadline. Nothing
    // has been sent yet, so the socket stays usable and is left in the pool.
    if (deadline && CNetSocket::Clock::now() >= *deadline) return notSent;
    // Broken by the exchange we waited for: the pool gives another.
    if (socket->IsBroken()) continue;
    // Bytes on an idle socket answer no request of ours (a reply sent twice, say).
    status = socket->HasUnreadBytes() ? notSent : ExchangeOn(*socket, messageId, frame, reply, deadline);
    // Anything but a transport failure, a refusal by the server included, leaves the connection
    // open for the next exchange.
    if (!status::IsSocketStep(status)) return status;
    // Closed before the lock is released, so that no waiting thread reads what is left.
    socket->MarkBroken();
    // Leaving the loop releases the socket's lock, so the pool removes the socket without this
    // thread still holding it.
    break;
  }
  m_pool.DeleteConnection(socket, u"CLIENT_REQUEST");
  return status;
}

int CSocketConnection::ExchangeOn(CNetSocket& socket, uint32_t messageId, const CPacketBuffer& frame,
                                  CPacketBuffer* reply, Deadline deadline) {
  try {
    CSocketDeadline bounded(socket, deadline);
    const CString action = LogActionName(static_cast<int32_t>(messageId));
    const int frameLength = static_cast<int>(frame.size());
    const bool withPayload = frameLength > kFrameHeaderSize;
    // The digit added to the action name marks the step: 1 for a request with payload, 2 for a
    // bare header, 3 for the reply header and 4 for the reply body.
    if (socket.Send(frame.data(), frameLength, 1, action + (withPayload ? u"1" : u"2")) != frameLength) {
      return withPayload ? kRequestNotSent : kHeaderNotSent;
    }
    BYTE header[kReplyHeaderSize];
    if (socket.Receive(header, kReplyHeaderSize, 1, action + u"3") != kReplyHeaderSize) return kReplyHeaderShort;
    const CReplyHeader replyHeader = ParseReplyHeader(header);
    CPacketBuffer body;
    if (replyHeader.bodyLength > 0) {
      // Refused before anything is allocated: the peer chooses this number.
      if (replyHeader.bodyLength > m_settings.maxReplyBody) return kReplyBodyShort;
      // The cast cannot overflow: the check above holds the length to maxReplyBody, which the
      // constructor caps at INT_MAX.
      const int length = static_cast<int>(replyHeader.bodyLength);
      if (socket.ReceiveGrowing(&body.bytes(), length, 1, action + u"4") != length) return kReplyBodyShort;
      if (!DecipherReplyBody(&body, m_settings.framingKey)) return kExchangeFailed;
    }
    // A success must carry what the caller reads: never an empty success in its place.
    const bool answers = body.empty() ? !ReplyCarriesFields(messageId) : IsWholePacket(body.data(), body.size());
    // Only status 0 is held to this rule; another status is passed on with whatever body came, so
    // an error reply may still carry fields.
    if (replyHeader.status == 0 && !answers) return kExchangeFailed;
    if (reply) *reply = std::move(body);
    return replyHeader.status;
  } catch (const std::exception&) {
    return kExchangeFailed;
  }
}

int CSocketConnection::ExchangeWithRetry(uint32_t messageId, const CPacketBuffer* payload, CPacketBuffer* reply) {
  // Taken once and given to both attempts, so the retry gets only the remainder: with a limit of
  // 300000 ms and a first failure after 200000, it has 100000 left.
  const Deadline deadline = CNetSocket::DeadlineAfter(m_settings.exchangeDeadlineMs);
  const int status = ExchangeUntil(messageId, payload, reply, deadline);
  // The line is written before the retry and describes the first attempt; if the second fails too,
  // its status is returned without a line here.
  if (status < 0 && status != status::kFileDeleted) WriteRetryLine(status, messageId);
  // The failed socket is closed and out of the pool already.
  if (!status::IsSocketStep(status)) return status;
  if (deadline && CNetSocket::Clock::now() >= *deadline) return status;
  if (!ResolveServerAgain()) return kNoSocket;
  return ExchangeUntil(messageId, payload, reply, deadline);
}

bool CSocketConnection::ResolveServerAgain() {
  CString scheme;
  CString rest;
  // A server text without "://" has no URL host to look up, so the retry goes to the stored
  // address.
  if (!SplitAtFirst(m_serverText, u"://", &scheme, &rest)) return true;
  if (scheme.CompareNoCase(u"http") != 0) {
    if (m_settings.notifier) m_settings.notifier(kBadAddressMessage);
    return false;
  }
  uint32_t address = 0;
  // The lookup runs outside the mutex because it can be slow. If it fails, the previous address
  // stays and the result is still true, so the retry goes ahead with it. The port is not changed.
  if (orvi::ResolveIpv4Address(UrlHost(rest).ToUtf8(), &address)) {
    CMutexLock lock(m_addressMutex);
    m_serverAddress = address;
  }
  return true;
}

void CSocketConnection::WriteRetryLine(int status, uint32_t messageId) {
  // The folder is set by Init, so an exchange made before that leaves no line.
  if (m_diagnosticsFolder.IsEmpty()) return;
  CreateFolderPath(m_diagnosticsFolder);
  const CString line = FormatText(u"%s:Time=%s,Error=%d,Method=%s\r\n", MakeLogFieldText(m_label),
                                  FormatLocalTime(orvi::NowSeconds(), u"%Y-%m-%d %H:%M:%S"), status,
                                  LogActionName(static_cast<int32_t>(messageId)));
  const std::string bytes = line.ToUtf8();
  AppendFileData(bytes.data(), static_cast<int>(bytes.size()), JoinPath(m_diagnosticsFolder, kRequestLogName));
}

int CSocketConnection::SendMessage(uint32_t messageId, const CPacketWriter& writer, CPacketBuffer* reply) {
  // A writer that is not ok is refused before a socket is touched, so this failure is neither
  // retried nor logged.
  if (!writer.ok()) return kExchangeFailed;
  return ExchangeWithRetry(messageId, &writer.Buffer(), reply);
}

int CSocketConnection::IsClosed() { return 0; }

int CSocketConnection::Ping(int, int) {
  CString reply;
  return Request(u"request~ZPM_PING@", reply);
}

int CSocketConnection::Logout(int, int) {
  CString reply;
  return Request(u"request~ZPM_LOGOUT@", reply);
}

int CSocketConnection::Login(const CString& user, const CString& password, const CString& productName,
                             int sessionNumber, int group, int clientVersion, int& tokenLength, CString& tokenText,
                             const CString&) {
  // The three free texts go through EncodeLetterHex, since a '~' or '@' typed into them would
  // otherwise read as a delimiter. The numbers need no encoding.
  const CString request = FormatText(
      u"request~ZPM_LOGIN@user~%s@expr~%s@productName~%s@group~%d@version~%d@session_id~%d@", EncodeLetterHex(user),
      EncodeLetterHex(password), EncodeLetterHex(productName), group, clientVersion, sessionNumber);
  CString contentType;
  CString reply;
  const int status = SendLoginRequest(request, contentType, reply);
  if (status != 0) return status;
  CXmlDocumentPtr document = LoadXmlString(reply.view());
  if (!document) return status::kNoConnection;
  CXmlNode root = document->GetDocumentElement();
  if (root.GetAttribute(u"type") != u"success") {
    // A refusal must never read as a user id.
    const int id = GetXmlAttrInt(root, u"id");
    return id < 0 ? id : status::kNoConnection;
  }
  // Session members are set here only after every failure return, so a refused log-in does not
  // overwrite them. The token comes from the attribute "user_id", the numeric user id from "id".
  m_sessionToken = root.GetAttribute(u"user_id");
  tokenLength = m_sessionToken.GetLength() + 1;
  tokenText = m_sessionToken;
  m_userId = GetXmlAttrInt(root, u"id");
  m_sessionNumber = GetXmlAttrInt(root, u"session_id");
  return m_userId;
}

int CSocketConnection::SendRequest(const CString& request, int&, CString& contentType, int& length,
                                   std::unique_ptr<BYTE[]>& buffer) {
  CPacketWriter writer;
  writer.AddText(kTagRequestText, request);
  writer.AddInt(kTagTickCount, TickCount());
  CPacketBuffer reply;
  const int status = SendMessage(kMessageSendRequest, writer, &reply);
  // Without a body the outs keep the caller's values, so callers should initialise them as
  // GetTotal does. A body is read whatever the status, so an error reply can fill them too.
  if (reply.empty()) return status;
  const BYTE* data = nullptr;
  uint32_t n = 0;
  if (ReadPacketBytes(reply.data(), reply.size(), kTagData, &data, &n)) {
    // The bytes are copied because reply is destroyed on return. A field that is present but empty
    // gives a non-null buffer with length 0, which differs from a missing field.
    buffer = std::make_unique<BYTE[]>(n);
    if (n) std::memcpy(buffer.get(), data, n);
    length = static_cast<int>(n);
  } else {
    buffer.reset();
    length = 0;
  }
  CString type;
  contentType = ReadPacketText(reply.data(), reply.size(), kTagContentType, &type) ? type : CString();
  return status;
}

int CSocketConnection::ClearCache(int& transferNumber) {
  CPacketWriter writer;
  writer.AddInt(kTagTickCount, TickCount());
  CPacketBuffer reply;
  const int status = SendMessage(kMessageClearCache, writer, &reply);
  if (!reply.empty()) {
    int32_t value = 0;
    transferNumber = ReadPacketInt(reply.data(), reply.size(), kTagTransferNumber, &value) ? value : 0;
  }
  return status;
}

int CSocketConnection::NewCacheFile(int transferNumber, int fileKind, int& fileNumber) {
  CPacketWriter writer;
  writer.AddInt(kTagTransferNumber, transferNumber);
  writer.AddInt(kTagFileKind, fileKind);
  writer.AddInt(kTagTickCount, TickCount());
  CPacketBuffer reply;
  const int status = SendMessage(kMessageNewCacheFile, writer, &reply);
  int32_t value = 0;
  // Unlike the transfer number in ClearCache, a missing field does not become 0: fileNumber keeps
  // what the caller put there.
  if (!reply.empty() && ReadPacketInt(reply.data(), reply.size(), kTagFileNumber, &value)) fileNumber = value;
  return status;
}

int CSocketConnection::WriteCacheFile(int transferNumber, int fileKind, int fileNumber, int piece, int length,
                                      const BYTE* bytes) {
  // Null bytes with length 0 pass this check and go out as an empty piece.
  if (length < 0 || (length > 0 && !bytes)) return status::kNoConnection;
  CPacketWriter writer;
  writer.AddInt(kTagTransferNumber, transferNumber);
  writer.AddInt(kTagFileKind, fileKind);
  writer.AddInt(kTagFileNumber, fileNumber);
  writer.AddInt(kTagPieceIndex, piece);
  writer.AddBytes(kTagData, bytes, length);
  writer.AddInt(kTagTickCount, TickCount());
  return SendMessage(kMessageWriteCacheFile, writer, nullptr);
}

int CSocketConnection::CopyCacheFile(int transferNumber, int fileKind, int fileNumber, const CString& path) {
  std::unique_ptr<orvi::File> file = orvi::GetFileSystem().Open(ToFsPath(path), orvi::OpenMode::kRead);
  if (!file) return status::kNoConnection;
  // The 640 KiB piece lives on the heap, and nothrow turns a lack of memory into a status instead
  // of an exception.
  std::unique_ptr<BYTE[]> piece(new (std::nothrow) BYTE[kPieceSize]);
  if (!piece) return status::kNoConnection;
  int64_t offset = 0;
  for (int index = 0;; ++index) {
    // Fill the piece: a read may return less than asked before the end.
    int filled = 0;
    while (filled < kPieceSize) {
      const int64_t n = file->ReadAt(offset + filled, piece.get() + filled, static_cast<size_t>(kPieceSize - filled));
      if (n < 0) return status::kNoConnection;
      if (n == 0) break;
      filled += static_cast<int>(n);
    }
    // Reached by an empty file and by one that is an exact multiple of the piece size: 1310720
    // bytes go as pieces 0 and 1, then the third pass reads nothing.
    if (filled == 0) return 0;
    const int status = WriteCacheFile(transferNumber, fileKind, fileNumber, index, filled, piece.get());
    if (status != 0) return status;
    // Only the last piece can be short, as the inner loop stops early just at the end of the file:
    // 700000 bytes go as 655360 and 44640.
    if (filled < kPieceSize) return 0;
    offset += filled;
  }
}

int CSocketConnection::ImportPackage(int transferNumber, int fileKind, int fileNumber, int targetNumber) {
  CPacketWriter writer;
  writer.AddInt(kTagTransferNumber, transferNumber);
  writer.AddInt(kTagFileKind, fileKind);
  writer.AddInt(kTagFileNumber, fileNumber);
  writer.AddInt(kTagTargetNumber, targetNumber);
  writer.AddInt(kTagTickCount, TickCount());
  return SendMessage(kMessageImportPackage, writer, nullptr);
}

int CSocketConnection::FlushAll(int) {
  CString reply;
  return Request(u"request~ZPM_FLUSH_ALL@", reply);
}

int CSocketConnection::BeginCompact() { return 0; }

int CSocketConnection::CompactStep() { return 0; }

int CSocketConnection::GetRedundancy() { return 0; }

int CSocketConnection::ClearDatabase() { return ClearDatabaseRequest(); }

bool CSocketConnection::Init(const CString& server, const CString& address, int port, const CString& programFolder,
                             const CString& dataFolder) {
  uint32_t value = 0;
  if (!TextToIpChecked(address, &value) || port < 1 || port > 65535) return false;
  // The base call comes before the lines below, which use the m_programFolder and m_dataFolder it
  // stores.
  CDataSource::Init(server, address, port, programFolder, dataFolder);
  // Kept as given, since ResolveServerAgain needs its scheme and host later.
  m_serverText = server;
  {
    CMutexLock lock(m_addressMutex);
    m_serverAddress = value;
    m_port = port;
  }
  CXslTemplateCache::GetInstance()->SetBasePath(m_programFolder);
  m_diagnosticsFolder = AddBackslash(m_settings.diagnosticsFolder.IsEmpty() ? JoinPath(m_dataFolder, u"log")
                                                                            : m_settings.diagnosticsFolder);
  // This setting is static, so it applies to the socket class as a whole and the latest Init
  // decides the folder.
  CNetSocket::SetDiagnosticsFolder(m_diagnosticsFolder);
  return true;
}

std::vector<int> CSocketConnection::GetTotal(const CString& expression) {
  const CString request = u"request~ZPM_GET_TOTAL@expr~" + EncodeLetterHex(expression) + u'@';
  // Counts two bytes per UTF-16 unit plus two more: 511 units make 1024 and pass, 512 make 1026
  // and are refused. The 64-bit product keeps the doubling from overflowing.
  if (2 * static_cast<int64_t>(request.GetLength()) + 2 > kMaxTotalRequestBytes) return {};
  int kind = 0;
  int length = 0;
  CString contentType;
  std::unique_ptr<BYTE[]> buffer;
  if (SendRequest(request, kind, contentType, length, buffer) != 0 || !buffer) return {};
  std::vector<int> counts;
  // Only whole groups of four are read, so 10 bytes give two counts and the last two bytes are
  // dropped.
  for (int i = 0; i + 4 <= length; i += 4) counts.push_back(static_cast<int32_t>(orvi::LoadLE32(buffer.get() + i)));
  return counts;
}

CString CSocketConnection::GetAuthUser() {
  CString reply;
  return Request(u"request~ZPM_GET_AUTH_USER@", reply) == 0 ? reply : CString();
}

int CSocketConnection::GetClassId(const CString& classType, const CString& doi) {
  return ClassIdRequest(classType, doi);
}

int CSocketConnection::SaveUserInfo(const CString& data) { return SaveUserInfoRequest(data); }

void RegisterSocketConnection(const CSocketConnectionSettings& settings) {
  // The settings are captured by value because the factory outlives this call. Its copy holds the
  // framing key for as long as the factory exists, and each connection takes another.
  CDataSource::SetFactory(ConnectionKind::kSocket,
                          [settings]() -> CDataSource* { return new CSocketConnection(settings); });
}

int RegisterSocketConnection(const CString& userFolder, const CSocketConnectionSettings& settings) {
  CCipherSettings cipher;
  const int status = LoadCipherSettings(userFolder, &cipher);
  if (status != 0) return status;
  CSocketConnectionSettings withKey(settings);
  // Replaces whatever key the caller's settings held. The size is that of the destination, so
  // cipher.framingKey must be at least 16 bytes long.
  std::memcpy(withKey.framingKey, cipher.framingKey, sizeof withKey.framingKey);
  RegisterSocketConnection(withKey);
  return 0;
}
