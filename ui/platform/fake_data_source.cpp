/*
 * Answers the calls of a connection from a script prepared by the test and writes them down as
 * text. Recording methods add their call to the script before they take an answer. SendRequest
 * chooses its reply by searching the request text, Init and Login take theirs from queues, and the
 * others give a stored or fixed value. One mutex in the script guards answers and records, so test
 * and worker threads can share it. ScopedFakeConnection installs factories that hand the same
 * script to each fake; they point back to it, so it must outlive their use.
 */
#include "ui/platform/fake_data_source.h"

#include <algorithm>
#include <cstring>

#include "common/number_text.h"
#include "common/status_codes.h"
#include "platform/byte_order.h"

namespace {

// An empty argument after a non-empty one still gets its comma, so a log-in with an empty server
// URL ends in "1006028,)". Expected texts in tests must include it.
CString Join(std::initializer_list<CString> parts) {
  CString joined;
  for (const CString& part : parts) {
    if (!joined.IsEmpty()) joined += u',';
    joined += part;
  }
  return joined;
}

CString CallText(const char16_t* name, std::initializer_list<CString> arguments) {
  return CString(name) + u'(' + Join(arguments) + u')';
}

CString Int(int value) { return IntToText(value); }

}  // namespace

// Each UTF-16 code unit takes two bytes, so "data" becomes a body of 8 bytes.
CFakeReply CFakeReply::Text(std::u16string_view text, const CString& contentType) {
  std::vector<BYTE> body;
  orvi::AppendUtf16LE(&body, text);
  return Bytes(std::move(body), contentType);
}

// hasBody stays true even for an empty body, so SendRequest then gives a buffer of length 0
// instead of a null one.
CFakeReply CFakeReply::Bytes(std::vector<BYTE> body, const CString& contentType) {
  CFakeReply reply;
  reply.contentType = contentType;
  reply.body = std::move(body);
  return reply;
}

// With a status other than 0, SendRequest returns before it looks at hasBody. Failure(0) is
// therefore a successful answer with a null buffer.
CFakeReply CFakeReply::Failure(int status) {
  CFakeReply reply;
  reply.status = status;
  reply.hasBody = false;
  return reply;
}

void CFakeDataSourceScript::ScriptReply(const CString& match, CFakeReply reply) {
  CMutexLock lock(m_mutex);
  // The first use of a match text creates its entry; later ones add to the same queue and leave
  // its position alone. A reply added after the earlier ones were used up is the next to be
  // served.
  m_replies[match].replies.push_back(std::move(reply));
}

void CFakeDataSourceScript::ScriptInit(bool result) {
  CMutexLock lock(m_mutex);
  m_initResults.push_back(result);
}

void CFakeDataSourceScript::ScriptLogin(int result, const CString& token, int sessionNumber) {
  CMutexLock lock(m_mutex);
  m_loginResults.push_back({result, token, sessionNumber});
}

void CFakeDataSourceScript::ScriptSaveUserInfo(int result) {
  CMutexLock lock(m_mutex);
  m_saveUserInfoResult = result;
}

void CFakeDataSourceScript::ScriptRedundancy(int redundancy) {
  CMutexLock lock(m_mutex);
  m_redundancy = redundancy;
}

void CFakeDataSourceScript::ScriptFlushStatus(int status) {
  CMutexLock lock(m_mutex);
  m_flushStatus = status;
}

void CFakeDataSourceScript::SetRequestHook(std::function<void(const CString& request)> hook) {
  CMutexLock lock(m_mutex);
  m_requestHook = std::move(hook);
}

// Returns a copy, so the caller runs the hook after the lock is released. A hook can then call the
// script's own methods without a deadlock.
std::function<void(const CString& request)> CFakeDataSourceScript::RequestHook() const {
  CMutexLock lock(m_mutex);
  return m_requestHook;
}

void CFakeDataSourceScript::ScriptLogout(int result) {
  CMutexLock lock(m_mutex);
  m_logoutResult = result;
}

std::vector<CString> CFakeDataSourceScript::Requests() const {
  CMutexLock lock(m_mutex);
  return m_requests;
}

std::vector<CString> CFakeDataSourceScript::Calls() const {
  CMutexLock lock(m_mutex);
  return m_calls;
}

void CFakeDataSourceScript::Record(const CString& call) {
  CMutexLock lock(m_mutex);
  m_calls.push_back(call);
}

CFakeReply CFakeDataSourceScript::TakeReply(const CString& request) {
  CMutexLock lock(m_mutex);
  // Recorded before the search, so a request that no script matches is in the records too. Both
  // lists grow under one lock and keep the same order.
  m_requests.push_back(request);
  m_calls.push_back(CallText(u"SendRequest", {request}));
  Replies* best = nullptr;
  int bestLength = -1;
  for (auto& [match, replies] : m_replies) {
    // The comparison is strict, so of two matching texts of equal length the first in the map's
    // order wins.
    if (match.GetLength() > bestLength && request.Find(match) >= 0) {
      best = &replies;
      bestLength = match.GetLength();
    }
  }
  if (best == nullptr || best->replies.empty()) return CFakeReply::Failure(status::kNoConnection);
  // With two replies the indexes run 0, 1, 1 and so on, while next goes 1, 2, 2. The emptiness
  // test above keeps size() - 1 from wrapping around.
  const size_t index = std::min(best->next, best->replies.size() - 1);
  best->next = index + 1;
  // Copied and not moved out, because the last reply has to serve again.
  return best->replies[index];
}

bool CFakeDataSourceScript::TakeInit() {
  CMutexLock lock(m_mutex);
  if (m_initResults.empty()) return true;
  const size_t index = std::min(m_nextInit, m_initResults.size() - 1);
  m_nextInit = index + 1;
  return m_initResults[index];
}

CFakeDataSourceScript::LoginResult CFakeDataSourceScript::TakeLogin() {
  CMutexLock lock(m_mutex);
  // The defaults of LoginResult are the unscripted answer: user 1, token "T", session 1.
  if (m_loginResults.empty()) return LoginResult();
  const size_t index = std::min(m_nextLogin, m_loginResults.size() - 1);
  m_nextLogin = index + 1;
  return m_loginResults[index];
}

int CFakeDataSourceScript::SaveUserInfoResult() const {
  CMutexLock lock(m_mutex);
  return m_saveUserInfoResult;
}

int CFakeDataSourceScript::Redundancy() const {
  CMutexLock lock(m_mutex);
  return m_redundancy;
}

int CFakeDataSourceScript::FlushStatus() const {
  CMutexLock lock(m_mutex);
  return m_flushStatus;
}

int CFakeDataSourceScript::LogoutResult() const {
  CMutexLock lock(m_mutex);
  return m_logoutResult;
}

bool CFakeDataSource::Init(const CString& server, const CString& address, int port, const CString& programFolder,
                           const CString& dataFolder) {
  m_script->Record(CallText(u"Init", {server, address, Int(port), programFolder, dataFolder}));
  // A scripted failure returns before the server and port are stored and before the base class is
  // initialised. A scripted success still gives the base class's own result.
  if (!m_script->TakeInit()) return false;
  m_serverText = server;
  m_port = port;
  return CDataSource::Init(server, address, port, programFolder, dataFolder);
}

int CFakeDataSource::Login(const CString& user, const CString& password, const CString& productName, int sessionNumber,
                           int group, int clientVersion, int& tokenLength, CString& tokenText,
                           const CString& serverUrl) {
  m_script->Record(
      CallText(u"Login", {user, password, productName, Int(sessionNumber), Int(group), Int(clientVersion), serverUrl}));
  const CFakeDataSourceScript::LoginResult login = m_script->TakeLogin();
  // A negative result is a refusal and leaves the session fields and the output arguments
  // untouched. 0 counts as accepted.
  if (login.result < 0) return login.result;
  m_userId = login.result;
  m_sessionToken = login.token;
  // The session number comes from the script, not from the argument, which is only recorded.
  m_sessionNumber = login.sessionNumber;
  tokenText = login.token;
  tokenLength = login.token.GetLength();
  return login.result;
}

int CFakeDataSource::Logout(int userId, int sessionNumber) {
  m_script->Record(CallText(u"Logout", {Int(userId), Int(sessionNumber)}));
  return m_script->LogoutResult();
}

int CFakeDataSource::Ping(int userId, int sessionNumber) {
  m_script->Record(CallText(u"Ping", {Int(userId), Int(sessionNumber)}));
  return 0;
}

int CFakeDataSource::SendRequest(const CString& request, int& kind, CString& contentType, int& length,
                                 std::unique_ptr<BYTE[]>& buffer) {
  // Runs before TakeReply, so a request held in the hook is not yet in Requests() or Calls().
  if (const auto hook = m_script->RequestHook()) hook(request);
  const CFakeReply reply = m_script->TakeReply(request);
  // On failure the output arguments keep the values the caller had in them.
  if (reply.status != 0) return reply.status;
  kind = reply.kind;
  contentType = reply.contentType;
  if (!reply.hasBody) {
    buffer.reset();
    length = 0;
    return 0;
  }
  // An exact-size heap copy, so that a read past the body shows under ASan.
  length = static_cast<int>(reply.body.size());
  buffer = std::make_unique<BYTE[]>(reply.body.size());
  // An empty vector may give a null data pointer, which memcpy must not receive even for 0 bytes.
  if (!reply.body.empty()) std::memcpy(buffer.get(), reply.body.data(), reply.body.size());
  return 0;
}

int CFakeDataSource::ClearCache(int& transferNumber) {
  m_script->Record(CallText(u"ClearCache", {}));
  transferNumber = 1;
  return 0;
}

int CFakeDataSource::NewCacheFile(int transferNumber, int fileKind, int& fileNumber) {
  m_script->Record(CallText(u"NewCacheFile", {Int(transferNumber), Int(fileKind)}));
  fileNumber = 1;
  return 0;
}

// Only the length is recorded; the bytes themselves are ignored, so tests cannot compare the
// content through Calls().
int CFakeDataSource::WriteCacheFile(int transferNumber, int fileKind, int fileNumber, int piece, int length,
                                    const BYTE* /*bytes*/) {
  m_script->Record(
      CallText(u"WriteCacheFile", {Int(transferNumber), Int(fileKind), Int(fileNumber), Int(piece), Int(length)}));
  return 0;
}

int CFakeDataSource::CopyCacheFile(int transferNumber, int fileKind, int fileNumber, const CString& path) {
  m_script->Record(CallText(u"CopyCacheFile", {Int(transferNumber), Int(fileKind), Int(fileNumber), path}));
  return 0;
}

int CFakeDataSource::ImportPackage(int transferNumber, int fileKind, int fileNumber, int targetNumber) {
  m_script->Record(
      CallText(u"ImportPackage", {Int(transferNumber), Int(fileKind), Int(fileNumber), Int(targetNumber)}));
  return 0;
}

// Always gives 0. A scripted flush failure shows only through GetLastFlushStatus.
int CFakeDataSource::FlushAll(int databaseNumber) {
  m_script->Record(CallText(u"FlushAll", {Int(databaseNumber)}));
  return 0;
}

int CFakeDataSource::BeginCompact() {
  m_script->Record(CallText(u"BeginCompact", {}));
  return 0;
}

// Reads the scripted value without adding a line to Calls().
int CFakeDataSource::GetRedundancy() { return m_script->Redundancy(); }

int CFakeDataSource::ClearDatabase() {
  m_script->Record(CallText(u"ClearDatabase", {}));
  return 1;
}

int CFakeDataSource::SaveUserInfo(const CString& data) {
  m_script->Record(CallText(u"SaveUserInfo", {data}));
  return m_script->SaveUserInfoResult();
}

ScopedFakeConnection::ScopedFakeConnection() {
  for (ConnectionKind kind : {ConnectionKind::kLocal, ConnectionKind::kCgi, ConnectionKind::kSocket}) {
    // The kind is captured by value because the loop variable is gone when the factory runs. The
    // lock is needed since connections may be made on any thread.
    CDataSource::SetFactory(kind, [this, kind] {
      auto* made = new CFakeDataSource(m_script);
      CMutexLock lock(m_mutex);
      m_kinds.push_back(kind);
      m_made.push_back(made);
      return made;
    });
  }
}

ScopedFakeConnection::~ScopedFakeConnection() {
  for (ConnectionKind kind : {ConnectionKind::kLocal, ConnectionKind::kCgi, ConnectionKind::kSocket}) {
    // Removed before anything else, so that no later connection is made through a factory pointing
    // to a destroyed object.
    CDataSource::SetFactory(kind, nullptr);
  }
  CDataSource* current = CDataSource::CurrentInstance();
  CMutexLock lock(m_mutex);
  // The code under test may have deleted some fakes already, so the list is used only to compare
  // addresses and its entries are never dereferenced. A current connection made elsewhere is left
  // alone.
  if (std::find(m_made.begin(), m_made.end(), current) != m_made.end()) delete current;
}

bool ScopedFakeConnection::LogInAsReader() {
  CDataSource* connection = CDataSource::GetInstance(0);
  int tokenLength = 0;
  CString token;
  // Compares with 1, the user id that an unscripted Login gives. A script with another user id,
  // such as 7, makes this false.
  return connection != nullptr && connection->Login(u"reader", u"", u"", 1, 201, 0, tokenLength, token, u"") == 1;
}

std::vector<ConnectionKind> ScopedFakeConnection::KindsMade() const {
  CMutexLock lock(m_mutex);
  return m_kinds;
}
