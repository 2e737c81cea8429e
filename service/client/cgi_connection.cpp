/*
 * Builds the query URLs for the server's CGI program, fetches them and turns the answers into
 * session state or deciphered bytes. Login stores the base URL, user id and session number that
 * SendRequest puts into each URL, so a successful Login has to come first. The request counter is
 * shared by all connections of the process, while the session values belong to one object.
 * CDataSource creates the connection through the factory registered at the end.
 */
#include "service/client/cgi_connection.h"

#include <string.h>  // explicit_bzero

#include <atomic>

#include "common/cast128.h"
#include "common/ip_text.h"
#include "common/letter_hex.h"
#include "common/status_codes.h"
#include "common/xml_access.h"
#include "common/xsl_template_cache.h"
#include "platform/clock.h"
#include "service/client/http_access.h"

namespace {

// Incremented before every request, so the first one after start-up carries 2. Two threads
// never send the same value.
std::atomic<int> g_requestCounter{1};

// Both forms end in "?", so callers append the query directly.
CString ScriptUrl(const CString& baseUrl, bool backslashScriptPath) {
  return baseUrl + (backslashScriptPath ? u"cgi-bin2\\OrviCgi.exe?" : u"cgi-bin2/OrviCgi.exe?");
}

// The tick count as the server expects it: the millisecond counter read as a signed int.
int TickCount() { return static_cast<int32_t>(orvi::TickCountMs()); }

}  // namespace

// A plain memset on an object about to die may be optimised away; explicit_bzero is not. Each copy
// of the settings holds the key and wipes its own.
CCgiSettings::~CCgiSettings() { explicit_bzero(replyKey, sizeof replyKey); }

CString CgiBaseUrl(const CString& serverUrl) {
  // The emptiness test comes first, since the last character of an empty text would have index -1.
  // An empty URL gives "/".
  if (!serverUrl.IsEmpty() && serverUrl[serverUrl.GetLength() - 1] == u'/') return serverUrl;
  return serverUrl + u'/';
}

CString FormatCgiRequestUrl(const CString& baseUrl, bool backslashScriptPath, int userId, int tickCount,
                            int sessionNumber, int counter, const CString& request) {
  // User 7, tick 1000, session 3, counter 2 and request "a~1@" give the query
  // "__USER_ID~7@__tickcount~1000_3_2@a~1@".
  return ScriptUrl(baseUrl, backslashScriptPath) +
         FormatText(u"__USER_ID~%d@__tickcount~%d_%d_%d@%s", userId, tickCount, sessionNumber, counter, request);
}

CString FormatCgiLoginUrl(const CString& baseUrl, bool backslashScriptPath, int tickCount, const CString& user,
                          const CString& password, const CString& productName, int group, int clientVersion,
                          int sessionNumber) {
  // A name ends in "~" and a value in "@". Here the tick count stands alone: a log-in takes no
  // number from the request counter.
  return ScriptUrl(baseUrl, backslashScriptPath) +
         FormatText(
             u"request~ZPM_LOGIN@__tickcount~%d@user~%s@expr~%s@productName~%s@group~%d@version~%d@"
             u"session_id~%d@",
             tickCount, EncodeLetterHex(user), EncodeLetterHex(password), EncodeLetterHex(productName), group,
             clientVersion, sessionNumber);
}

CCgiConnection::CCgiConnection(const CCgiSettings& settings) : m_settings(settings) {}

// The key is wiped after this body, when m_settings is destroyed.
CCgiConnection::~CCgiConnection() { CXslTemplateCache::ReleaseInstance(); }

void CCgiConnection::ResetRequestCounter() { g_requestCounter.store(1); }

// Each request is an HTTP GET of its own, so this answers 0 without asking the server, as Ping and
// Logout do.
int CCgiConnection::IsClosed() { return 0; }

int CCgiConnection::Ping(int, int) { return 0; }

int CCgiConnection::Logout(int, int) { return 0; }

int CCgiConnection::Login(const CString& user, const CString& password, const CString& productName, int sessionNumber,
                          int group, int clientVersion, int& tokenLength, CString& tokenText,
                          const CString& serverUrl) {
  m_baseUrl = CgiBaseUrl(serverUrl);
  const CString url = FormatCgiLoginUrl(m_baseUrl, m_settings.backslashScriptPath, TickCount(), user, password,
                                        productName, group, clientVersion, sessionNumber);
  CXmlDocumentPtr reply = LoadXmlString(HttpGetText(url, m_settings.http).view());
  if (!reply) return status::kNoConnection;
  const CXmlNode element = reply->GetDocumentElement();
  if (element.GetAttribute(u"type") != u"success") return status::kNoConnection;
  m_sessionToken = element.GetAttribute(u"user_id");
  tokenLength = m_sessionToken.GetLength() + 1;
  tokenText = m_sessionToken;
  m_userId = GetXmlAttrInt(element, u"id");
  // The server's number replaces the one passed in and goes into every later request URL.
  m_sessionNumber = GetXmlAttrInt(element, u"session_id");
  return m_userId;
}

int CCgiConnection::SendRequest(const CString& request, int& kind, CString& contentType, int& length,
                                std::unique_ptr<BYTE[]>& buffer) {
  // fetch_add returns the value before the addition, hence the + 1: from 1, the first caller gets
  // 2 and the next 3. A number is used up even when the fetch fails.
  const int counter = g_requestCounter.fetch_add(1) + 1;
  const CString url = FormatCgiRequestUrl(m_baseUrl, m_settings.backslashScriptPath, m_userId, TickCount(),
                                          m_sessionNumber, counter, request);
  kind = 0;
  if (!HttpFetch(url, m_settings.http, contentType, length, buffer)) {
    buffer.reset();
    length = 0;
    return status::kNoConnection;
  }
  // Deciphers in place, so the caller receives the same buffer that the fetch filled.
  DecryptBlocks(buffer.get(), length, m_settings.replyKey);
  return 0;
}

int CCgiConnection::ClearCache(int&) { return 0; }

// Returns 0 but leaves fileNumber as the caller set it; ClearCache treats transferNumber the same
// way.
int CCgiConnection::NewCacheFile(int, int, int&) { return 0; }

int CCgiConnection::WriteCacheFile(int, int, int, int, int, const BYTE*) { return 0; }

int CCgiConnection::CopyCacheFile(int, int, int, const CString&) { return 0; }

int CCgiConnection::ImportPackage(int, int, int, int) { return 0; }

int CCgiConnection::FlushAll(int) { return 0; }

int CCgiConnection::BeginCompact() { return 0; }

int CCgiConnection::CompactStep() { return 0; }

int CCgiConnection::GetRedundancy() { return 0; }

int CCgiConnection::ClearDatabase() { return ClearDatabaseRequest(); }

bool CCgiConnection::Init(const CString& server, const CString& address, int port, const CString& programFolder,
                          const CString& dataFolder) {
  // Must run before the stylesheet cache is set up below, which reads m_programFolder.
  CDataSource::Init(server, address, port, programFolder, dataFolder);
  m_serverText = server;
  // Set beforehand because the result of the conversion is not looked at.
  m_serverAddress = 0;
  TextToIpChecked(address, &m_serverAddress);
  m_port = port;
  CXslTemplateCache::GetInstance()->SetBasePath(m_programFolder);
  return true;
}

int CCgiConnection::GetClassId(const CString& classType, const CString& doi) { return ClassIdRequest(classType, doi); }

int CCgiConnection::SaveUserInfo(const CString& data) { return SaveUserInfoRequest(data); }

void RegisterCgiConnection(const CCgiSettings& settings) {
  // The lambda holds its own copy of the settings, key included, for as long as the factory is
  // registered, so the caller's object may go away. Each call returns a new object that the
  // receiver has to own.
  CDataSource::SetFactory(ConnectionKind::kCgi, [settings]() -> CDataSource* { return new CCgiConnection(settings); });
}
