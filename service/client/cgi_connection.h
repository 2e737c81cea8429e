// CCgiConnection: the network connection that reaches the library server through a CGI
// program on a web server. The log-in and every request are one HTTP GET with the request
// text in the URL's query; reply bodies come back enciphered in whole 8-byte CAST-128
// blocks under the CGI reply key. Package upload, compaction and the cache operations do
// nothing here.
//
// The query carries the session token, and the log-in the letter-hex password, in clear:
// the peer speaks plain HTTP, so proxies and server logs see both.
#pragma once

#include <vector>

#include "platform/http_client.h"
#include "service/client/data_source.h"

struct CCgiSettings {
  BYTE replyKey[16] = {};  // shared with the server; from the cipher settings, never a literal
  // Writes the script path "cgi-bin2\OrviCgi.exe", as a Windows web server may need.
  bool backslashScriptPath = false;
  // The fetches' limits; http.transferTimeoutMs bounds one request as a whole.
  orvi::HttpSettings http;

  CCgiSettings() = default;
  CCgiSettings(const CCgiSettings& other) = default;
  CCgiSettings& operator=(const CCgiSettings& other) = default;
  ~CCgiSettings();
};

// The base URL of a server URL: the URL with "/" appended unless it already ends in one.
CString CgiBaseUrl(const CString& serverUrl);

// "<base>cgi-bin2/OrviCgi.exe?__USER_ID~<user id>@__tickcount~<tick>_<session>_<counter>@<request>",
// the request text as given (the wire form is made by HttpFetch).
CString FormatCgiRequestUrl(const CString& baseUrl, bool backslashScriptPath, int userId, int tickCount,
                            int sessionNumber, int counter, const CString& request);

// "<base>cgi-bin2/OrviCgi.exe?request~ZPM_LOGIN@__tickcount~<tick>@user~..@expr~..@productName~..@
// group~<g>@version~<v>@session_id~<s>@" with user, password and product name in letter-hex form.
CString FormatCgiLoginUrl(const CString& baseUrl, bool backslashScriptPath, int tickCount, const CString& user,
                          const CString& password, const CString& productName, int group, int clientVersion,
                          int sessionNumber);

class CCgiConnection : public CDataSource {
 public:
  explicit CCgiConnection(const CCgiSettings& settings);
  // Releases the stylesheet cache and wipes the key.
  ~CCgiConnection() override;

  int IsClosed() override;
  int Ping(int userId, int sessionNumber) override;
  int Logout(int userId, int sessionNumber) override;
  // Fixes the base URL from serverUrl and GETs the log-in URL. A reply that is XML with
  // type "success" gives its id, which becomes the user id; its user_id becomes the session
  // token (tokenText, tokenLength its units + 1) and its session_id the session number.
  // Anything else (no answer, not XML, not "success") gives status::kNoConnection and stores
  // nothing but the base URL.
  int Login(const CString& user, const CString& password, const CString& productName, int sessionNumber, int group,
            int clientVersion, int& tokenLength, CString& tokenText, const CString& serverUrl) override;
  // GETs the request URL under the next request counter. On 0 buffer holds the deciphered
  // body (length bytes, then 8 zero bytes) and contentType the answer's Content-Type; on
  // status::kNoConnection buffer is null and length 0. kind is always 0. Any thread.
  int SendRequest(const CString& request, int& kind, CString& contentType, int& length,
                  std::unique_ptr<BYTE[]>& buffer) override;
  int ClearCache(int& transferNumber) override;
  int NewCacheFile(int transferNumber, int fileKind, int& fileNumber) override;
  int WriteCacheFile(int transferNumber, int fileKind, int fileNumber, int piece, int length,
                     const BYTE* bytes) override;
  int CopyCacheFile(int transferNumber, int fileKind, int fileNumber, const CString& path) override;
  int ImportPackage(int transferNumber, int fileKind, int fileNumber, int targetNumber) override;
  int FlushAll(int databaseNumber) override;
  int BeginCompact() override;
  int CompactStep() override;
  int GetRedundancy() override;
  int ClearDatabase() override;
  // Stores the server text, address, port and folders and gives the program folder to the
  // stylesheet cache; true. An address that is not a dotted IPv4 text is stored as 0.
  bool Init(const CString& server, const CString& address, int port, const CString& programFolder,
            const CString& dataFolder) override;
  int GetClassId(const CString& classType, const CString& doi) override;
  int SaveUserInfo(const CString& data) override;

  const CString& GetBaseUrl() const { return m_baseUrl; }

  // The process-wide request counter back at its start value, so that the next request
  // carries 2 (tests).
  static void ResetRequestCounter();

 private:
  CCgiSettings m_settings;
  CString m_baseUrl;
};

// Registers the CGI connection's factory with CDataSource for ConnectionKind::kCgi; the
// connection made later uses a copy of settings. Call before the first GetInstance.
void RegisterCgiConnection(const CCgiSettings& settings);
