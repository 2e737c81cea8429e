// CDataSource: the one connection through which the reader reaches library data.
//
// The class is abstract; the socket, CGI and local connections implement it. The first
// GetInstance call fixes which connection the process uses; the application owns that
// object and destroys it at exit, which clears the instance.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/status_codes.h"
#include "platform/cstring.h"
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
  virtual int IsClosed();
  virtual int Ping(int userId, int sessionNumber) = 0;
  virtual int Logout(int userId, int sessionNumber) = 0;
  // Logs in; the user id or a negative status. tokenText receives the session token.
  virtual int Login(const CString& user, const CString& password, const CString& productName, int sessionNumber,
                    int group, int clientVersion, int& tokenLength, CString& tokenText, const CString& serverUrl) = 0;
  // Sends one request. On status 0 buffer holds the reply body (null when there is none)
  // and length its byte count; kind and contentType as the connection sets them.
  virtual int SendRequest(const CString& request, int& kind, CString& contentType, int& length,
                          std::unique_ptr<BYTE[]>& buffer) = 0;
  virtual int ClearCache(int& transferNumber) = 0;
  virtual int NewCacheFile(int transferNumber, int fileKind, int& fileNumber) = 0;
  virtual int WriteCacheFile(int transferNumber, int fileKind, int fileNumber, int piece, int length,
                             const BYTE* bytes) = 0;
  virtual int CopyCacheFile(int transferNumber, int fileKind, int fileNumber, const CString& path) = 0;
  virtual int ImportPackage(int transferNumber, int fileKind, int fileNumber, int targetNumber) = 0;
  virtual int FlushAll(int databaseNumber) = 0;
  virtual int BeginCompact() = 0;
  virtual int CompactStep() = 0;
  // Deleted share of the store's chapter rows, per mille.
  virtual int GetRedundancy() = 0;
  virtual bool ScanPackages(int databaseId);
  virtual int ClearDatabase() = 0;
  // Stores the two folders (each with one trailing separator); true.
  virtual bool Init(const CString& server, const CString& address, int port, const CString& programFolder,
                    const CString& dataFolder);
  virtual int Start(int flag);
  virtual std::vector<int> GetTotal(const CString& expression);
  virtual CString GetAuthUser();
  virtual int BeginImport();
  virtual int EndImport();
  virtual int GetClassId(const CString& classType, const CString& doi);
  virtual int GetChapterIdLimit();
  virtual bool ResetTemplates();
  virtual int Reserved();
  // Uploads the user's markers; 0 only when the upload was accepted.
  virtual int SaveUserInfo(const CString& data) = 0;

  // --- Base operations. ---

  // Sends request for the logged-in user, wrapped as "=user~<token>@<request>encoding~utf16@",
  // and gives the reply as UTF-16 text with one leading U+FEFF removed. status::kNoDataSource without a
  // connection; the connection's status otherwise. A reply without a body leaves result as it was.
  static int SendUserRequest(const CString& request, CString& contentType, CString& result);
  // As SendUserRequest, wrapped as "=<request>encoding~utf16@"; status::kNoConnection without a connection.
  static int SendLoginRequest(const CString& request, CString& contentType, CString& result);
  // SendUserRequest without the content type.
  static int Request(const CString& request, CString& result);
  // Sends request and, when stylesheetPath is not empty, transforms the XML reply with that
  // stylesheet file. status::kSystemException when the reply or the stylesheet cannot be loaded or the transform
  // fails; result then keeps the untransformed reply.
  static int RequestTransformed(const CString& request, const CString& stylesheetPath, CString& result);
  // Asks the server to drop a book's metadata; 0 when the reply's type is "success", else status::kBadParameter
  // (or the request's status).
  int DropMetadata(const CString& doi);
  // Fetches the user's markers file into path (UTF-16LE with BOM); the request's status, or
  // status::kFileDeleted when the file cannot be written.
  int DownloadUserInfo(const CString& path);
  bool IsImporting() const { return m_importing; }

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
  int LogRequest(uint32_t address, int64_t time, const CString& user, const CString& verb,
                 const CString& parameters);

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
  // with both values escaped: the reply read as a decimal number, status::kBadParameter when it is not a plain
  // number, or the request's status.
  int ClassIdRequest(const CString& classType, const CString& doi);
  // Sends "request~ZPM_DATABASE_CLEAR@" for the remote connections; 1 whatever the reply.
  int ClearDatabaseRequest();

  CString m_serverText;
  uint32_t m_serverAddress = 0;
  int m_port = 0;
  int m_userId = -1;
  bool m_importing = false;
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
