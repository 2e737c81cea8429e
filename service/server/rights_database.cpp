/*
 * Keeps the clients, accounts, blacklist and limits of one rights XML file in memory and answers
 * lookups, access checks and XML listings from them. A load reads clients before accounts, because
 * an account's user number is held to its client's maximum, and hands open sessions over to the
 * new records. Changed limits go to the file first and to memory only after the save. A mutex
 * guards the single instance, while its contents rely on the caller holding the store lock, which
 * AssertLocked checks. Looking up an account by id also ends idle sessions.
 */
#include "service/server/rights_database.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <unordered_map>
#include <unordered_set>

#include "common/date_time_text.h"
#include "common/file_util.h"
#include "common/number_text.h"
#include "common/text_validity.h"
#include "common/xml_access.h"
#include "platform/mutex.h"

namespace {

// Covers only creating, fetching and deleting the instance; the records inside it come under the
// store lock.
CMutex g_instanceMutex;
CRightsDatabase* g_instance GUARDED_BY(g_instanceMutex) = nullptr;
// While this is null, AssertLocked accepts every call.
std::atomic<bool (*)()> g_lockCheck{nullptr};

// Ids from kFirstIpClientId up belong to accounts kept only in memory: LoadUsers refuses them in
// the file, GetMaxId leaves them out of the id series and ExpireIdleSessions removes them once
// they have no session.
bool IsIpClientId(int id) { return id >= CRightsDatabase::kFirstIpClientId; }

// createTime: 23:59:59 local time of the day written; 2010-01-01 00:00:00 for none.
int64_t ReadCreateTime(const CString& text) {
  if (text.IsEmpty()) return TextToDateTime(u"2010-01-01 00:00:00");
  // The text is reduced to its day before the time is appended: 2011-03-31 becomes 2011-03-31
  // 23:59:59.
  return TextToDateTime(DateToText(TextToDate(text)) + u" 23:59:59");
}

}  // namespace

CRightsDatabase* CRightsDatabase::GetInstance() {
  CMutexLock lock(g_instanceMutex);
  if (g_instance == nullptr) g_instance = new CRightsDatabase;
  return g_instance;
}

// Pointers to the instance and its records are invalid afterwards, and its open sessions are lost.
// The next GetInstance creates a new object that has to be loaded again.
void CRightsDatabase::Release() {
  CMutexLock lock(g_instanceMutex);
  delete g_instance;
  g_instance = nullptr;
}

void CRightsDatabase::SetLockCheck(bool (*holdsStoreLock)()) { g_lockCheck.store(holdsStoreLock); }

CRightsDatabase::~CRightsDatabase() = default;

void CRightsDatabase::AssertLocked() const {
  // Loaded once, so the null test and the call use the same function. With NDEBUG the assert
  // vanishes and the variable is unused, hence the attribute.
  [[maybe_unused]] bool (*check)() = g_lockCheck.load();
  assert(check == nullptr || check());
}

int CRightsDatabase::Load(const CString& path) {
  AssertLocked();
  // The path is kept even if the file cannot be read. Load then returns 0 and the records loaded
  // earlier stay.
  m_path = path;
  CXmlDocumentPtr document = OpenDocument();
  return document ? LoadDocument(*document) : 0;
}

// Returns 0 before touching anything if there is no root element. After that, bad entries are
// skipped and reported in m_loadProblems, and the result is still 1.
int CRightsDatabase::LoadDocument(CXmlDocument& document) {
  AssertLocked();
  CXmlNode root = document.GetDocumentElement();
  if (!root) return 0;
  m_loadProblems.clear();
  LoadClients(document);
  LoadUsers(document);
  LoadBlacklist(document);
  // Sessions of IP clients advance the counter without writing it, so a reload never
  // takes it back below numbers already handed out.
  m_sessionCounter = std::max(m_sessionCounter, GetXmlAttrInt(root, u"SessionID"));
  m_maxID = GetXmlAttrInt(root, u"maxID");
  m_maxInterval = std::max(kMinMaxInterval, GetXmlAttrInt(root, u"maxInterval"));
  m_searchLimit = GetXmlAttrInt(root, u"searchLimit");
  m_copyLimit = GetXmlAttrInt(root, u"copyLimit");
  m_copyTimeLimit = GetXmlAttrInt(root, u"copyTimeLimit");
  return 1;
}

void CRightsDatabase::ReportProblem(const CString& problem) {
  m_loadProblems.push_back(problem);
  LogFatal(FormatText(u"rights.xml: %s--%s", problem, m_path));
}

void CRightsDatabase::LogFatal(const CString& message) const {
  // Without a host nothing is logged, but ReportProblem has already kept the problem in
  // m_loadProblems.
  if (m_host) m_host->LogFatal(message);
}

// A range that FromTexts refuses is reported with its owner and left out, and the remaining ones
// are still returned. Blacklist items are read without a sub.
std::vector<CIpRange> CRightsDatabase::ReadRanges(const CXmlNode& element, const char16_t* childName, bool withSub,
                                                  const CString& owner) {
  std::vector<CIpRange> ranges;
  for (const CXmlNode& node : element.SelectNodes(childName)) {
    const CString start = node.GetAttribute(u"start");
    const CString end = node.GetAttribute(u"end");
    CIpRange range;
    if (CIpRange::FromTexts(withSub ? node.GetAttribute(u"sub") : CString(), start, end, &range)) {
      ranges.push_back(std::move(range));
    } else {
      ReportProblem(FormatText(u"%s: address range refused: start '%s', end '%s'", owner, MakeLogFieldText(start),
                               MakeLogFieldText(end)));
    }
  }
  return ranges;
}

void CRightsDatabase::LoadClients(CXmlDocument& document) {
  m_clients.clear();
  for (const CXmlNode& node : document.SelectNodes(u"//clients/client")) {
    CClientRecord client;
    client.m_id = GetXmlAttrInt(node, u"id");
    client.m_name = node.GetAttribute(u"name");
    client.m_startTime = node.GetAttribute(u"startTime");
    client.m_endTime = node.GetAttribute(u"endTime");
    client.m_maxUser = GetXmlAttrInt(node, u"maxUser");
    client.m_access = GetXmlAttrInt(node, u"access");
    // With access 2, accounts may come from any address that is not blacklisted, and
    // FindClientIdForAddress passes the client over.
    if (client.m_access == 0) client.m_access = 2;
    client.m_maxImageNumber = GetXmlAttrInt(node, u"maxImageNumber");
    client.m_useImageNumber = GetXmlAttrInt(node, u"useImageNumber");
    client.m_classify = node.GetAttribute(u"classify");
    client.m_ranges = ReadRanges(node, u"ip", true, FormatText(u"client %d", client.m_id));
    m_clients.push_back(std::move(client));
  }
}

void CRightsDatabase::LoadUsers(CXmlDocument& document) {
  // Accounts and clients are found through maps of their ids (the first of each id), so
  // the load stays linear in the file however many accounts and clients it holds.
  std::unordered_map<int, CUserRecord*> held;
  // These pointers lead into m_accounts, so that vector must not grow, shrink or be replaced until
  // the loop over the file is done. The new accounts are therefore collected in a separate list.
  for (CUserRecord& user : m_accounts) held.try_emplace(user.m_id, &user);
  std::unordered_map<int, const CClientRecord*> clients;
  for (const CClientRecord& client : m_clients) clients.try_emplace(client.m_id, &client);
  std::unordered_set<int> loadedIds;
  std::vector<CUserRecord> loaded;
  for (const CXmlNode& node : document.SelectNodes(u"//users/user")) {
    CUserRecord user;
    user.m_id = GetXmlAttrInt(node, u"id");
    if (user.m_id <= 0 || IsIpClientId(user.m_id)) {
      ReportProblem(FormatText(u"account id %d refused", user.m_id));
      continue;
    }
    if (!loadedIds.insert(user.m_id).second) {
      ReportProblem(FormatText(u"account id %d repeated: only the first account of that id is kept", user.m_id));
      continue;
    }
    user.m_name = node.GetAttribute(u"name");
    user.m_password = node.GetAttribute(u"password");
    user.m_clientId = GetXmlAttrInt(node, u"client");
    user.m_group = GetXmlAttrInt(node, u"group");
    user.m_userNumber = GetXmlAttrInt(node, u"user_number");
    user.m_copyLimit = GetXmlAttrInt(node, u"copyLimit");
    user.m_copyTimeLimit = GetXmlAttrInt(node, u"copyTimeLimit");
    user.m_classify = node.GetAttribute(u"classify");
    user.m_startTime = node.GetAttribute(u"startTime");
    user.m_endTime = node.GetAttribute(u"endTime");
    user.m_createTime = ReadCreateTime(node.GetAttribute(u"createTime"));
    user.m_memo = node.GetAttribute(u"memo");
    if (const auto client = clients.find(user.m_clientId); client != clients.end()) {
      const int maxUser = client->second->m_maxUser;
      // With a maxUser of 5, a number of 0 or 9 becomes 5 and 3 stays 3. If the client is unknown,
      // the number stays as read.
      if (user.m_userNumber == 0 || user.m_userNumber >= maxUser) user.m_userNumber = maxUser;
    }
    // Users stay logged in across a reload. Sessions of ordinary accounts no longer in the file go
    // with the old list.
    if (const auto old = held.find(user.m_id); old != held.end()) user.m_sessions = std::move(old->second->m_sessions);
    loaded.push_back(std::move(user));
  }
  std::vector<CUserRecord> accounts;
  for (CUserRecord& user : m_accounts) {
    // These accounts cannot come from the file, so they are carried over whole, sessions included,
    // ahead of the loaded ones.
    if (IsIpClientId(user.m_id)) accounts.push_back(std::move(user));
  }
  for (CUserRecord& user : loaded) accounts.push_back(std::move(user));
  m_accounts = std::move(accounts);
}

void CRightsDatabase::LoadBlacklist(CXmlDocument& document) {
  m_blacklist.clear();
  for (const CXmlNode& list : document.SelectNodes(u"//blacklist")) {
    std::vector<CIpRange> ranges = ReadRanges(list, u"item", false, u"blacklist");
    m_blacklist.insert(m_blacklist.end(), ranges.begin(), ranges.end());
  }
}

// Reads the file anew on each call, so SetLimits changes what is on disk now and not a copy from
// the last load.
CXmlDocumentPtr CRightsDatabase::OpenDocument() const { return LoadXmlFile(m_path); }

bool CRightsDatabase::SaveText(const CString& text, orvi::FsStatus* failure) {
  AssertLocked();
  // Without a path, as when only LoadDocument was called, nothing is written and the save counts
  // as failed.
  return !m_path.IsEmpty() && WriteUnicodeTextFile(m_path, text.view(), 1, failure) == 1;
}

bool CRightsDatabase::SaveDocument(CXmlDocument& document, orvi::FsStatus* failure) {
  return SaveText(document.GetXml(), failure);
}

CUserRecord* CRightsDatabase::FindAccount(int id) {
  for (CUserRecord& user : m_accounts) {
    if (user.m_id == id) return &user;
  }
  return nullptr;
}

CClientRecord* CRightsDatabase::FindClientById(int id) {
  AssertLocked();
  for (CClientRecord& client : m_clients) {
    if (client.m_id == id) return &client;
  }
  return nullptr;
}

int CRightsDatabase::FindClientIdByName(const CString& name) {
  AssertLocked();
  for (const CClientRecord& client : m_clients) {
    if (client.m_name.CompareNoCase(name) == 0) return client.m_id;
  }
  return -1;
}

// Ignores case and returns the first match or -1. Unlike FindUserById it expires no sessions.
int CRightsDatabase::FindUserIdByName(const CString& name) {
  AssertLocked();
  for (const CUserRecord& user : m_accounts) {
    if (user.m_name.CompareNoCase(name) == 0) return user.m_id;
  }
  return -1;
}

CUserRecord* CRightsDatabase::FindUserById(int id) {
  AssertLocked();
  // Expiry can erase accounts and shift the others within the vector, so a pointer returned
  // earlier must not be used after this call.
  ExpireIdleSessions();
  return FindAccount(id);
}

CClientRecord* CRightsDatabase::FindClientOfUser(int id) {
  const CUserRecord* user = FindUserById(id);
  return user ? FindClientById(user->m_clientId) : nullptr;
}

bool CRightsDatabase::IsSystemAdministrator(int id) {
  const CUserRecord* user = FindUserById(id);
  return user != nullptr && user->m_group == kGroupSystemAdmin;
}

// The first client in file order wins if ranges overlap. Only access 1 and 4 admit an address
// without a named account.
int CRightsDatabase::FindClientIdForAddress(uint32_t address) {
  AssertLocked();
  for (const CClientRecord& client : m_clients) {
    if ((client.m_access == 1 || client.m_access == 4) && client.ContainsAddress(address)) return client.m_id;
  }
  return -1;
}

int CRightsDatabase::CountClientAdministrators(int clientId) {
  AssertLocked();
  return static_cast<int>(std::count_if(m_accounts.begin(), m_accounts.end(), [clientId](const CUserRecord& user) {
    return user.m_clientId == clientId && user.IsAdministrator();
  }));
}

// Accounts and clients share one series of ids. With a start of 40, account 41 and client 45, the
// result is 45.
int CRightsDatabase::GetMaxId(int start) {
  AssertLocked();
  int maxId = start;
  for (const CUserRecord& user : m_accounts) {
    if (!IsIpClientId(user.m_id)) maxId = std::max(maxId, user.m_id);
  }
  for (const CClientRecord& client : m_clients) maxId = std::max(maxId, client.m_id);
  return maxId;
}

bool CRightsDatabase::IsBlacklisted(uint32_t address) {
  AssertLocked();
  return std::any_of(m_blacklist.begin(), m_blacklist.end(),
                     [address](const CIpRange& range) { return range.Contains(address); });
}

// Returns the id itself if access is granted, otherwise a negative code. The blacklist comes
// before the client's own rules, so it also stops clients open to all addresses.
int CRightsDatabase::CheckAccess(int id, uint32_t address) {
  AssertLocked();
  const CUserRecord* user = FindUserById(id);
  if (user == nullptr) return -202;
  if (IsBlacklisted(address)) return -50;
  const CClientRecord* client = FindClientById(user->m_clientId);
  if (client == nullptr) return -202;
  const bool inRanges = client->ContainsAddress(address);
  // An IP client's account exists only through its address, so it needs access 1 or 4 and a
  // matching range. For named accounts, the next line asks for a range only with access 1 or 3.
  if (IsIpClientId(id)) return (client->m_access == 1 || client->m_access == 4) && inRanges ? id : -202;
  if ((client->m_access == 1 || client->m_access == 3) && !inRanges) return -202;
  return id;
}

int CRightsDatabase::ExpireIdleSessions() {
  AssertLocked();
  for (CUserRecord& user : m_accounts) {
    // Administrators are left out, so their sessions do not end here through idleness.
    if (!user.IsAdministrator()) user.ExpireSessions(user.m_name, user.m_id, m_maxInterval, m_host);
  }
  std::erase_if(m_accounts, [](const CUserRecord& user) { return IsIpClientId(user.m_id) && user.m_sessions.empty(); });
  return 1;
}

int CRightsDatabase::HoldToCopyLimitCeiling(int copyLimit) const {
  const int ceiling = m_host ? m_host->GetCopyLimitCeiling() : 0;
  // With a ceiling of 10, 15 becomes 10 and 7 stays 7. A limit of 0 or less passes unchanged, as
  // does any limit when there is no host or no positive ceiling.
  return copyLimit > 0 && ceiling > 0 && copyLimit >= ceiling ? ceiling : copyLimit;
}

int CRightsDatabase::SetLimits(int maxInterval, int searchLimit, int copyLimit, int copyTimeLimit) {
  AssertLocked();
  copyLimit = HoldToCopyLimitCeiling(copyLimit);
  maxInterval = std::max(kMinMaxInterval, maxInterval);
  CXmlDocumentPtr document = OpenDocument();
  if (!document) return 0;
  CXmlNode root = document->GetDocumentElement();
  const bool set = root.SetAttribute(u"maxInterval", IntToText(maxInterval).view()) &&
                   root.SetAttribute(u"searchLimit", IntToText(searchLimit).view()) &&
                   root.SetAttribute(u"copyLimit", IntToText(copyLimit).view()) &&
                   root.SetAttribute(u"copyTimeLimit", IntToText(copyTimeLimit).view());
  // If an attribute cannot be set or the save fails, the changed document is dropped and the
  // limits in memory stay as they were.
  if (!set || !SaveDocument(*document)) return 0;
  m_maxInterval = maxInterval;
  m_searchLimit = searchLimit;
  m_copyLimit = copyLimit;
  m_copyTimeLimit = copyTimeLimit;
  return 1;
}

CString CRightsDatabase::ClientsXml() {
  AssertLocked();
  CString xml(u"<clients>");
  int position = 0;
  for (const CClientRecord& client : m_clients) xml += client.ToXml(++position);
  xml += u"</clients>";
  return xml;
}

// Returns the user elements without an enclosing one, and an empty text if the client is unknown.
CString CRightsDatabase::UsersXmlOfClient(int clientId) {
  const CClientRecord* client = FindClientById(clientId);
  if (client == nullptr) return CString();
  CString xml;
  for (const CUserRecord& user : m_accounts) {
    if (user.m_clientId == clientId) xml += user.ToXml(client->m_name);
  }
  return xml;
}

CString CRightsDatabase::OnlineUsersXml() {
  return OnlineUsersXml([](const CUserRecord&) { return true; });
}

CString CRightsDatabase::OnlineUsersXml(const std::function<bool(const CUserRecord&)>& shown) {
  AssertLocked();
  CString xml(u"<users>");
  for (const CUserRecord& user : m_accounts) {
    if (!shown(user)) continue;
    // Looked up by client id because FindClientOfUser would expire sessions and could erase
    // accounts while this loop runs over them.
    const CClientRecord* client = FindClientById(user.m_clientId);
    const CString clientName = client ? client->m_name : CString();
    // Writes one entry per session: an account with three sessions appears three times, one
    // without sessions not at all.
    for (const CSessionRecord& session : user.m_sessions) {
      xml += session.ToUserXml(user.m_name, CString(), CString(), GetGroupName(user.m_group), CString(), clientName, 0);
    }
  }
  xml += u"</users>";
  return xml;
}
