// CSocketConnection: the connection that reaches a remote library server in framed
// exchanges over TCP (docs/formats/socket_frame.md).
//
// Sockets come from a pool keyed by address and port and stay open between exchanges.
// A transport failure (status::IsSocketStep) closes the socket and drops it from the pool
// before any other thread may use it, writes one line to "OrviRequest.log" in the
// diagnostics folder and tries the exchange once more on a fresh socket.
// Each send and receive call is bounded by the socket layer's time-outs
// (platform/tcp_socket.h), and one exchange with its retry by the exchange deadline (a
// setting), so that a peer trickling its reply cannot hold a call for longer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "common/status_codes.h"
#include "platform/cstring.h"
#include "platform/mutex.h"
#include "platform/types.h"
#include "service/client/data_source.h"
#include "service/client/socket_frame.h"
#include "service/client/socket_pool.h"

// What a socket connection needs besides the server: the framing key shared with the
// server, where its diagnostics go, its limit on reply bodies, and how it tells the user
// of a bad server address.
struct CSocketConnectionSettings {
  static constexpr uint32_t kDefaultMaxReplyBody = 256u * 1024 * 1024;
  static constexpr int kDefaultExchangeDeadlineMs = 300000;

  BYTE framingKey[16] = {};
  // The folder of "OrviRequest.log" and the socket layer's "OrviError.log"; empty: the data
  // folder's "log/".
  CString diagnosticsFolder;
  // Reply bodies announced longer than this are refused before anything is allocated;
  // shorter ones are given memory as their bytes arrive, not as announced.
  uint32_t maxReplyBody = kDefaultMaxReplyBody;
  // One exchange, the retry included, may take this long from its start (0 or less: no
  // limit but the per-call time-outs). Sending and receiving are cut at it, a cut step
  // failing with its own transport status; waiting for the socket and connecting are
  // not cut, but no send starts after it, and no retry. The default leaves room for a
  // 256 MiB reply at about 1 MB/s.
  int exchangeDeadlineMs = kDefaultExchangeDeadlineMs;
  // Shows a message to the user; called from whichever thread runs the exchange, so the
  // user interface marshals it to its own thread. Null: the message is dropped.
  std::function<void(const CString& message)> notifier;

  CSocketConnectionSettings() = default;
  CSocketConnectionSettings(const CSocketConnectionSettings& other);
  CSocketConnectionSettings& operator=(const CSocketConnectionSettings& other);
  // Wipes the key.
  ~CSocketConnectionSettings();
};

class CSocketConnection : public CDataSource {
 public:
  // Statuses of the exchange.
  static constexpr int kNoSocket = status::kNoSocket;
  static constexpr int kRequestNotSent = status::kRequestNotSent;
  static constexpr int kHeaderNotSent = status::kHeaderNotSent;
  static constexpr int kReplyHeaderShort = status::kReplyHeaderShort;
  static constexpr int kReplyBodyShort = status::kReplyBodyShort;
  static constexpr int kExchangeFailed = status::kExchangeFailed;

  explicit CSocketConnection(const CSocketConnectionSettings& settings);
  // Releases the stylesheet cache; the pool drops its sockets.
  ~CSocketConnection() override;

  // One framed exchange within the exchange deadline: sends message id with payload (none
  // when null) and reads the reply. The reply header's status, or a transport status
  // (kNoSocket, kRequestNotSent to kExchangeFailed). A success reply without the body its
  // message needs (ReplyCarriesFields) or with a body that is not a whole payload gives
  // kExchangeFailed. When reply is given it receives the deciphered body, empty when the
  // reply has none or on failure. Holds the socket's lock for the whole exchange; a socket
  // found broken when its lock comes is passed over for another, and one with unread
  // bytes fails the exchange unsent (kRequestNotSent or kHeaderNotSent). On a transport
  // status the socket is closed under its lock and removed from the pool. Any thread.
  int Exchange(uint32_t messageId, const CPacketBuffer* payload, CPacketBuffer* reply);
  // Exchange, with the diagnostic line for any negative status but status::kFileDeleted
  // and, for a transport failure (status::IsSocketStep), while the deadline of the first
  // attempt has not passed, one more exchange on a fresh socket within what is left of it.
  // A server named by a URL is resolved again first; a scheme other than "http" is told
  // through the notifier and gives kNoSocket. Any thread.
  int ExchangeWithRetry(uint32_t messageId, const CPacketBuffer* payload, CPacketBuffer* reply);

  // The diagnostics folder in use (with a trailing separator once Init has run).
  const CString& GetDiagnosticsFolder() const { return m_diagnosticsFolder; }
  // The server address the next exchange goes to. Any thread.
  uint32_t GetServerAddress() const;

  int IsClosed() override;
  int Ping(int userId, int sessionNumber) override;
  int Logout(int userId, int sessionNumber) override;
  // The LOGIN request; the user id, the server's (negative) status of a refusal,
  // status::kNoConnection when the reply is not XML or a refusal carries no negative
  // status, or a transport status.
  // On success the session token, user id and session number are kept and tokenText gets a
  // copy of the token (tokenLength: its characters + 1). serverUrl is not used.
  int Login(const CString& user, const CString& password, const CString& productName, int sessionNumber, int group,
            int clientVersion, int& tokenLength, CString& tokenText, const CString& serverUrl) override;
  // Message 1007. When the reply has a body its data field becomes buffer and length (null
  // and 0 without one) and its content-type field contentType (empty without one); without
  // a body the outs are untouched. kind is not set.
  int SendRequest(const CString& request, int& kind, CString& contentType, int& length,
                  std::unique_ptr<BYTE[]>& buffer) override;
  // Message 1008; transferNumber from a reply body (0 when the body lacks it).
  int ClearCache(int& transferNumber) override;
  // Message 1009; fileNumber from a reply body that has it.
  int NewCacheFile(int transferNumber, int fileKind, int& fileNumber) override;
  // Message 1010 with one piece; the exchange's status. status::kNoConnection without
  // sending for a negative length or null bytes with a positive length.
  int WriteCacheFile(int transferNumber, int fileKind, int fileNumber, int piece, int length,
                     const BYTE* bytes) override;
  // Sends the file in pieces of 655360 bytes through WriteCacheFile (none for an empty
  // file). 0 when every piece went; status::kNoConnection when the file cannot be opened
  // or read; the status of the first piece that failed, the rest then not sent.
  int CopyCacheFile(int transferNumber, int fileKind, int fileNumber, const CString& path) override;
  // Message 1011; the exchange's status.
  int ImportPackage(int transferNumber, int fileKind, int fileNumber, int targetNumber) override;
  int FlushAll(int databaseNumber) override;
  int BeginCompact() override;
  int CompactStep() override;
  int GetRedundancy() override;
  // "request~ZPM_DATABASE_CLEAR@" as a user request; 1.
  int ClearDatabase() override;
  // Stores the server text, the address (a dotted IPv4 text), the port and the folders, and
  // hands the program folder to the stylesheet cache and the diagnostics folder to the
  // socket layer. False, with nothing stored, for an address that is not dotted IPv4 text
  // or a port outside 1..65535.
  bool Init(const CString& server, const CString& address, int port, const CString& programFolder,
            const CString& dataFolder) override;
  // The counts of "request~ZPM_GET_TOTAL@expr~<letter-hex>@", sent without the session
  // wrapper: the reply bytes as little-endian int32 values (a remainder ignored). Empty
  // when the request would need more than 1024 bytes (nothing is sent then), on failure,
  // or without reply bytes.
  std::vector<int> GetTotal(const CString& expression) override;
  // The reply text of "request~ZPM_GET_AUTH_USER@"; empty on failure.
  CString GetAuthUser() override;
  // The reply of "request~ZPM_CLASS_ID@doi~..@classType~..@" read as a decimal number; the
  // request's status on failure, status::kBadParameter when the reply is not exactly a
  // number.
  int GetClassId(const CString& classType, const CString& doi) override;
  // The markers upload; 0 only when it was accepted.
  int SaveUserInfo(const CString& data) override;

 private:
  using Deadline = std::optional<CNetSocket::Clock::time_point>;
  // Exchange with the deadline given.
  int ExchangeUntil(uint32_t messageId, const CPacketBuffer* payload, CPacketBuffer* reply, Deadline deadline);
  // The exchange of the built frame on socket, whose lock the caller holds: the status as
  // Exchange gives it; *reply is set on a reply only, the caller having emptied it.
  int ExchangeOn(CNetSocket& socket, uint32_t messageId, const CPacketBuffer& frame, CPacketBuffer* reply,
                 Deadline deadline);
  // The exchange of a message whose payload the caller built.
  int SendMessage(uint32_t messageId, const CPacketWriter& writer, CPacketBuffer* reply);
  void WriteRetryLine(int status, uint32_t messageId);
  // Step of the retry: when the server was named by a URL, resolves its host again. False
  // (after telling the user) when the URL's scheme is not "http".
  bool ResolveServerAgain();

  CSocketConnectionSettings m_settings;
  CString m_diagnosticsFolder;
  mutable CMutex m_addressMutex;  // guards m_serverAddress and m_port
  CSocketPool m_pool;
};

// Registers the factory that GetInstance uses for the socket kind, with these settings.
// The application calls it at start-up, before the first GetInstance. Any thread.
void RegisterSocketConnection(const CSocketConnectionSettings& settings);

// The same with the framing key read from the cipher settings file of the per-user folder
// (common/cipher_settings.h); settings.framingKey is not read. 0 when registered; the
// loader's status (status::kFileNotFound, kSystemFileWrong, kSystemConfigWrong) otherwise,
// nothing registered then.
int RegisterSocketConnection(const CString& userFolder, const CSocketConnectionSettings& settings);
