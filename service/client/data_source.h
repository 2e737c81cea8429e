// CDataSource: the one connection through which the reader reaches library data.
//
// The class is abstract; the socket, CGI and local connections implement it. The first
// GetInstance call fixes which connection the process uses; the application owns that
// object and destroys it at exit, which clears the instance.
//
// Threads. The process-wide calls (GetInstance, CurrentInstance, SetFactory, WasClosed,
// CheckSessionToken, SetSessionTokenParser) may come from any thread. Init and Login run
// at start-up, before any other thread uses the connection: they write the members that
// every other operation and the getters then read without a lock. From then on any thread
// may call the operations (the user-interface thread and the workers of the long jobs); the
// base takes no lock of its own. The socket connection serialises each exchange on its
// socket's lock, the local connection holds the store lock, and the CGI connection opens
// one HTTP session per request. The log operations run inside the in-process server, under
// the store lock. Every status below is one of common/status_codes.h; "the connection's
// status" passes a transport failure or the server's answer through unchanged.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/status_codes.h"
#include "platform/cstring.h"
#include "platform/fs_status.h"
#include "platform/types.h"

// The three kinds of connection. GetInstance's mode 0 makes a local connection, 2 a CGI
// connection and any other value a socket connection.
enum class ConnectionKind { kLocal, kCgi, kSocket };

ConnectionKind ConnectionKindOfMode(int mode);

class CDataSource {
 public:
  // Makes a connection of one kind; the connection modules register theirs.
  using Factory = std::function<CDataSource*()>;

  virtual ~CDataSource();

  // The process's connection. The first call makes the connection of the mode's kind
  // through its registered factory and keeps it; later calls return it whatever mode they
  // pass. Null while no connection exists (no factory for the kind, or after destruction).
  // The caller of the first call owns the object and deletes it at exit.
  static CDataSource* GetInstance(int mode);
  // The current connection without making one; null when there is none.
  static CDataSource* CurrentInstance();
  // Registers (or, with an empty function, removes) the factory of a kind.
  static void SetFactory(ConnectionKind kind, Factory factory);
  // True once any connection has been destroyed.
  static bool WasClosed();

  // --- The virtual operations, in slot order. ---
  // Where an operation says nothing of a reply, a failed request leaves its out arguments
  // as they were. Operations that the remote connections do not serve return 0 (or false)
  // there and change nothing.

  // The base: 1 once any connection has been destroyed, else 0; the remote connections: 0.
  virtual int IsClosed();
  // Tells the server that the session is alive. 0, or the connection's status (the local
  // connection: status::kNotLoggedIn when the session is not open).
  virtual int Ping(int userId, int sessionNumber) = 0;
  // Ends the session. 0, or the connection's status; the local connection forgets the user
  // id whatever the outcome.
  virtual int Logout(int userId, int sessionNumber) = 0;
  // Logs in with the account, product, session number, user group (201, 204, 206) and
  // client version. The user id (0 or more), with tokenText and tokenLength the session
  // token that later requests carry and the connection keeping token and session number;
  // or a negative status (status::kNoRight for an account outside the group), with the
  // token and the members left as they were. serverUrl is the server as the user typed it.
  // At start-up only (see Threads).
  virtual int Login(const CString& user, const CString& password, const CString& productName, int sessionNumber,
                    int group, int clientVersion, int& tokenLength, CString& tokenText, const CString& serverUrl) = 0;
  // Sends one request text as it is. 0, with buffer the reply body (owned by the caller;
  // null when there is none), length its byte count, contentType its type and kind the
  // reply kind where the connection has one (the CGI connection gives 0, the socket
  // connection leaves it). Otherwise the connection's status; callers read the out
  // arguments only on 0 (a server's refusal may still come with a body).
  virtual int SendRequest(const CString& request, int& kind, CString& contentType, int& length,
                          std::unique_ptr<BYTE[]>& buffer) = 0;
  // Starts a package transfer: 0 with transferNumber its number, or a negative status when
  // no transfer can start (the local connection: status::kStoreBusy while it imports).
  virtual int ClearCache(int& transferNumber) = 0;
  // Opens the next numbered file of the transfer: 0 with fileNumber its number, or a
  // negative status (status::kBadParameter for an unknown transfer).
  virtual int NewCacheFile(int transferNumber, int fileKind, int& fileNumber) = 0;
  // Writes piece (counted from 0, in order) of length bytes of the file; bytes stays the
  // caller's. 0, or the connection's status (status::kNoConnection for a negative length or
  // missing bytes).
  virtual int WriteCacheFile(int transferNumber, int fileKind, int fileNumber, int piece, int length,
                             const BYTE* bytes) = 0;
  // Sends the file at path into the transfer's file, piece by piece through WriteCacheFile.
  // 0 once every piece is written; status::kNoConnection when the file cannot be opened or
  // read; or the status of the first piece that fails, the pieces before it staying sent.
  virtual int CopyCacheFile(int transferNumber, int fileKind, int fileNumber, const CString& path) = 0;
  // Imports the transferred file into database targetNumber and indexes it. 0 when it was
  // imported; any other value when it was not, the store keeping what it had.
  virtual int ImportPackage(int transferNumber, int fileKind, int fileNumber, int targetNumber) = 0;
  // Asks the library service to write out and reload the database. 0, or the connection's
  // status; the callers pass 1 and ignore the result.
  virtual int FlushAll(int databaseNumber) = 0;
  // The outcome of the last FlushAll, which answers 0 whatever happens: 0, or the status of why
  // the store could not be written out and opened again. Only the local connection can fail so;
  // the others answer 0, their server keeping its own.
  virtual int GetLastFlushStatus() const { return 0; }
  // FlushAll, then its outcome as GetLastFlushStatus gives it.
  int FlushAllWithStatus(int databaseNumber) {
    FlushAll(databaseNumber);
    return GetLastFlushStatus();
  }
  // Prepares a compaction of the local store: the number of packages that CompactStep will
  // import again (0 for the remote connections). Runs on a worker thread.
  virtual int BeginCompact() = 0;
  // Imports the next package of the compaction again: 0, or a negative status (0 and
  // nothing done for the remote connections). Runs on a worker thread.
  virtual int CompactStep() = 0;
  // Deleted share of the store's chapter rows, per mille (0 for the remote connections).
  virtual int GetRedundancy() = 0;
  // Imports again the package files found in the store's package folder of databaseId:
  // true on success. The base and the remote connections do nothing and return false.
  virtual bool ScanPackages(int databaseId);
  // Empties the book database of the library service. The result is ignored by callers
  // (the remote connections return 1 whatever the reply).
  virtual int ClearDatabase() = 0;
  // Prepares the connection: the base stores the two folders (each with one trailing
  // separator; an empty text stays empty) and returns true; the connections also keep
  // server text, address and port. False, with the connection unusable, when preparing
  // fails. At start-up only (see Threads).
  virtual bool Init(const CString& server, const CString& address, int port, const CString& programFolder,
                    const CString& dataFolder);
  // 1 for every connection; the flag is not used.
  virtual int Start(int flag);
  // The chapter ids whose index matches expression, as a new list owned by the caller; empty
  // when nothing matches, the request fails or the connection has no index (the base).
  virtual std::vector<int> GetTotal(const CString& expression);
  // The authorised-user text (the base: the member, empty until a connection sets it).
  virtual CString GetAuthUser();
  // Marks the start of an import: while it runs the local connection refuses requests with
  // status::kStoreBusy. 0. The base does nothing.
  virtual int BeginImport();
  // Marks the end of an import. 0. The base does nothing.
  virtual int EndImport();
  // The integer class of the book doi in the classification classType, or the negative
  // status of a failed request (the base: 0).
  virtual int GetClassId(const CString& classType, const CString& doi);
  // The store's chapter id limit; 0 for the base and the remote connections.
  virtual int GetChapterIdLimit();
  // The local connection drops the stylesheets it has loaded. False for every connection.
  virtual bool ResetTemplates();
  // A reserved slot: 0.
  virtual int Reserved();
  // Uploads the user's markers text; 0 only when the upload was accepted, else the
  // request's status or the server's refusal (its id, or status::kBadParameter).
  virtual int SaveUserInfo(const CString& data) = 0;
  // Why the connection's last ImportPackage refused its file, as a value of the local
  // importer's ImportRefusal (service/library/import_refusal.h); 0 when it did not refuse or no
  // reason is known (always, for the base and the remote connections, whose server keeps it).
  virtual int GetImportRefusal();
  // What failed below that refusal: the file, the operation (in names' words, English when
  // names is empty) and the system's words, or the damage found; "" when none is known
  // (always, for the base and the remote connections).
  virtual CString GetImportCause(const orvi::FsOperationNames& names);
  // Why the calling thread's last request could not read a book's package, which the request
  // itself answers as it always does (mostly status::kBadParameter): the code of the cause
  // (status::kFileNotFound missing, status::kSystemFileWrong damaged, status::kCacheFileFailed
  // the file layer failed), *path the package file and *cause what failed, the operation in
  // names' words ("" for a missing file). 0, both as they were, when it read every package it
  // opened, and always for the base and the remote connections, whose server keeps it.
  virtual int GetBookPackageFault(const orvi::FsOperationNames& names, CString* path, CString* cause);
  // 0 when the library may be changed, as far as the connection can tell; status::kStoreReadOnly
  // when the local connection's library refuses writing (CLocalLibrary::IsReadOnly). Always 0
  // for the base and the remote connections, whose server refuses each change itself.
  virtual int CheckStoreWritable();

  // --- Base operations. ---

  // Sends request for the logged-in user, wrapped as "=user~<token>@<request>encoding~utf16@",
  // and gives the reply as UTF-16 text with one leading U+FEFF removed. 0, or
  // status::kNoDataSource without a connection, or the connection's status; a failure or a
  // reply without a body leaves result as it was.
  static int SendUserRequest(const CString& request, CString& contentType, CString& result);
  // As SendUserRequest, wrapped as "=<request>encoding~utf16@"; status::kNoConnection
  // without a connection.
  static int SendLoginRequest(const CString& request, CString& contentType, CString& result);
  // SendUserRequest without the content type.
  static int Request(const CString& request, CString& result);
  // Sends request and, when stylesheetPath is not empty, transforms the XML reply with that
  // stylesheet file. 0; the request's status; or status::kSystemException when the reply or
  // the stylesheet cannot be loaded or the transform fails, result then keeping the
  // untransformed reply.
  static int RequestTransformed(const CString& request, const CString& stylesheetPath, CString& result);
  // The second step of RequestTransformed: the XML reply transformed with the stylesheet file,
  // compiled once for each version of the file (CStylesheetFileCache). 0, or
  // status::kSystemException with reply as it was.
  static int TransformReply(const CString& stylesheetPath, CString& reply);
  // Asks the server to drop a book's metadata; 0 when the reply's type is "success", else
  // status::kBadParameter (or the request's status).
  int DropMetadata(const CString& doi);
  // Fetches the user's markers file into path (UTF-16LE with BOM); the request's status, or
  // status::kFileDeleted when the file cannot be written.
  int DownloadUserInfo(const CString& path);
  // True while an import runs; read without any lock by the requests it keeps out.
  bool IsImporting() const { return m_importing.load(); }

  // The user id that a session token carries, or a negative status.
  static int CheckSessionToken(const CString& token);
  // Installs the reader of session tokens (the request server provides it).
  static void SetSessionTokenParser(std::function<int(const CString& token, int& sessionNumber)> parser);

  // The monthly logs under "<data folder>log/". Each returns 0; a line that cannot be
  // written is lost. Control characters in the fields are replaced so that one line stays one
  // record.
  int LogAccess(const CString& user, uint32_t address, int64_t startTime, int64_t endTime);
  int LogAccessDenied(const CString& user, uint32_t address, int64_t time);
  int LogSearch(const CString& user, uint32_t address, const CString& query);
  int LogBrowse(const CString& user, uint32_t address, const CString& first, const CString& second);
  int LogAccount(const CString& user, uint32_t address, const CString& first, const CString& second);
  // The request log of the in-process server, "<data folder>log/OrviRequest-<month>.log" in
  // UTF-16 with the byte-order mark on the month's first line: address, time (both when
  // the request arrived), account name, verb text and parameter text.
  int LogRequest(uint32_t address, int64_t time, const CString& user, const CString& verb, const CString& parameters);

  // --- Members read by the connections, the request server and the user interface. ---
  const CString& GetSessionToken() const { return m_sessionToken; }
  int GetSessionNumber() const { return m_sessionNumber; }
  int GetUserId() const { return m_userId; }
  const CString& GetProgramFolder() const { return m_programFolder; }
  const CString& GetDataFolder() const { return m_dataFolder; }
  int GetSessionLimit() const { return m_sessionLimit; }
  int GetCopyLimitCeiling() const { return m_copyLimitCeiling; }

 protected:
  CDataSource() = default;

  // The markers upload that every connection sends: "request~ZPM_USER_INFO.SAVE@data~<letter-hex>@".
  // 0 only when the request succeeded and the reply is not an error message.
  int SaveUserInfoRequest(const CString& data);
  // The class id request of the remote connections, "request~ZPM_CLASS_ID@doi~..@classType~..@"
  // with both values escaped: the reply read as a decimal number, status::kBadParameter when it
  // is not a plain number, or the request's status.
  int ClassIdRequest(const CString& classType, const CString& doi);
  // Sends "request~ZPM_DATABASE_CLEAR@" for the remote connections; 1 whatever the reply.
  int ClearDatabaseRequest();

  CString m_serverText;
  uint32_t m_serverAddress = 0;
  int m_port = 0;
  int m_userId = -1;
  std::atomic<bool> m_importing{false};
  CString m_sessionToken;
  int m_sessionNumber = 0;
  CString m_programFolder;
  CString m_dataFolder;
  CString m_authUser;
  int m_sessionLimit = 1;
  int m_copyLimitCeiling = 0;
  CString m_label;

 private:
  CDataSource(const CDataSource&) = delete;
  CDataSource& operator=(const CDataSource&) = delete;
};
