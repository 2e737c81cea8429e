// CRightsDatabase: the log-in check and the opening, touching, counting and ending of
// sessions.
#include <algorithm>
#include <climits>

#include "common/date_time_text.h"
#include "common/ip_text.h"
#include "common/number_text.h"
#include "common/status_codes.h"
#include "platform/clock.h"
#include "service/server/account_password.h"
#include "service/server/rights_database.h"
#include "service/server/session_token.h"

namespace {

// IP clients' account ids go back to the first after this one.
constexpr int kLastIpClientId = 1073741824;

// Account ids come in two series told apart by size alone. Ids from kFirstIpClientId up belong to
// the temporary accounts that OpenIpSession creates, which name lookup and OpenSession both refuse
// to treat as ordinary ones.
bool IsIpClientId(int id) { return id >= CRightsDatabase::kFirstIpClientId; }

// True when now lies before startTime or at or after the start of endTime's day (an
// empty text sets no bound). An endTime that does not read as a date is taken as today,
// so it refuses.
bool IsOutsideValidity(const CString& startTime, const CString& endTime, int64_t now) {
  // The end bound is a whole day while the start bound keeps its time of day. At 2011-03-31
  // 12:00:00 an endTime of 2011-03-31 already refuses, and a startTime of 2011-03-31 12:00:01
  // refuses for one more second.
  if (!endTime.IsEmpty() && now >= TextToDate(endTime)) return true;
  return !startTime.IsEmpty() && now < TextToDateTime(startTime);
}

}  // namespace

// With no host attached the limit is 1, so a single ordinary session fills the server.
int CRightsDatabase::SessionLimit() const { return m_host ? m_host->GetSessionLimit() : 1; }

// IP clients' accounts are skipped because OpenIpSession gives them no name, so an empty log-in
// name would otherwise match one. Letter case is ignored and the first match wins.
CUserRecord* CRightsDatabase::FindAccountByName(const CString& name) {
  for (CUserRecord& user : m_accounts) {
    if (!IsIpClientId(user.m_id) && user.m_name.CompareNoCase(name) == 0) return &user;
  }
  return nullptr;
}

// Counts what is stored, without ending idle sessions, so callers run ExpireIdleSessions first. A
// clientId of -1 takes in every client.
int CRightsDatabase::CountOpenSessions(int clientId, bool ordinaryOnly) const {
  int count = 0;
  for (const CUserRecord& user : m_accounts) {
    if (clientId != -1 && user.m_clientId != clientId) continue;
    if (ordinaryOnly && !IsOrdinaryGroup(user.m_group)) continue;
    count += static_cast<int>(user.m_sessions.size());
  }
  return count;
}

// Only computes the number; the caller stores it in m_sessionCounter once the session exists.
// After INT_MAX the series restarts at 1, since adding 1 there would overflow.
int CRightsDatabase::NextSessionNumber() const { return m_sessionCounter == INT_MAX ? 1 : m_sessionCounter + 1; }

// Opens the document afresh and changes only the root's SessionID. A failure never reaches the
// caller, so the session just opened stays. The cause is appended only when SaveDocument reported
// one; a missing root or a failed SetAttribute leaves it empty.
void CRightsDatabase::SaveSessionCounter() {
  CXmlDocumentPtr document = OpenDocument();
  if (!document) return;
  CXmlNode root = document->GetDocumentElement();
  orvi::FsStatus failure;
  if (!root || !root.SetAttribute(u"SessionID", IntToText(m_sessionCounter).view()) ||
      !SaveDocument(*document, &failure)) {
    const CString cause = failure.ok() ? CString() : u": " + CString::FromUtf8(failure.Text());
    LogFatal(FormatText(u"rights.xml: SessionID %d not saved--%s%s", m_sessionCounter, m_path, cause));
  }
}

// Returns the account's id or a status code and opens no session; OpenSession or OpenIpSession
// does that and checks limits again. The order of the checks decides which code a caller sees when
// several apply: blacklist, account, its dates, password, client, address, client's dates, limits.
int CRightsDatabase::Authenticate(const CString& name, const CString& password, uint32_t address, int group,
                                  bool* passwordStale) {
  AssertLocked();
  if (passwordStale != nullptr) *passwordStale = false;
  if (IsBlacklisted(address)) return status::kAddressOutsideRanges;
  const int64_t now = orvi::NowSeconds();

  // The shared account is matched exactly, its password is not looked at, and the client is found
  // from the address. The id returned stands for any IP client; the real one is assigned in
  // OpenIpSession.
  if (name == kSharedAccountName) {
    const CClientRecord* client = FindClientById(FindClientIdForAddress(address));
    if (client == nullptr) return status::kAddressNotAllowed;
    if (IsOutsideValidity(client->m_startTime, client->m_endTime, now)) return status::kOutsideDateRange;
    const int clientId = client->m_id;
    const int maxUser = client->m_maxUser;
    if (CountSessions(clientId, true) >= maxUser) return status::kSystemUserLimit;
    return kFirstIpClientId;
  }

  const CUserRecord* user = FindAccountByName(name);
  if (user == nullptr) return status::kUserNotFound;
  if (IsOutsideValidity(user->m_startTime, user->m_endTime, now)) return status::kOutsideDateRange;
  const PasswordCheck check = CheckAccountPassword(user->m_password, password);
  if (check == PasswordCheck::kMismatch) return status::kWrongPassword;
  const CClientRecord* client = FindClientById(user->m_clientId);
  if (client == nullptr) return status::kBadParameter;
  if ((client->m_access == 1 || client->m_access == 3) && !client->ContainsAddress(address)) {
    return status::kAddressOutsideRanges;
  }
  if (IsOutsideValidity(client->m_startTime, client->m_endTime, now)) return status::kOutsideDateRange;

  // Counting ends idle sessions and may remove accounts: keep what is needed first.
  const int id = user->m_id;
  const int userNumber = user->m_userNumber;
  const int clientId = client->m_id;
  const int maxUser = client->m_maxUser;
  // A log-in from an address that already holds a session of this account skips both limits here.
  // OpenSession still applies them, so with user_number 1 this check passes while a second
  // OpenSession gives kLoginLimit.
  const bool sameAddress = std::any_of(user->m_sessions.begin(), user->m_sessions.end(),
                                       [address](const CSessionRecord& s) { return s.m_address == address; });
  if (!sameAddress) {
    // The group asked for decides whether the client's limit applies, not the account's own group;
    // OpenSession later refuses a group that differs from the account's.
    if (IsOrdinaryGroup(group) && CountSessions(clientId, true) >= maxUser) return status::kLoginLimit;
    if (CountUserSessions(id, false) >= userNumber) return status::kLoginLimit;
  }
  if (passwordStale != nullptr) *passwordStale = check == PasswordCheck::kMatchStale;
  return id;
}

// Returns the new session's number, which is above 0, or a status code. The account pointer is
// taken after ExpireIdleSessions because expiry may remove accounts. The group is compared last,
// so a reached limit is reported before a wrong group.
int CRightsDatabase::OpenSession(int id, uint32_t address, int group) {
  AssertLocked();
  if (IsIpClientId(id) || FindAccount(id) == nullptr) return status::kUserNotFound;
  ExpireIdleSessions();
  CUserRecord* user = FindAccount(id);
  const CClientRecord* client = FindClientById(user->m_clientId);
  if (client == nullptr) return status::kBadParameter;
  // The count of every client against the client's maxUser is intended: a client with
  // maxUser 0 admits nobody.
  const int ordinary = CountOpenSessions(-1, true);
  if (ordinary >= SessionLimit()) return status::kSystemUserLimit;
  if (ordinary >= client->m_maxUser) return status::kLoginLimit;
  if (static_cast<int>(user->m_sessions.size()) >= user->m_userNumber) return status::kLoginLimit;
  if (user->m_group != group) return status::kNoRight;

  const int number = NextSessionNumber();
  user->AddSession(id, number, IpToText(address));
  m_sessionCounter = number;
  SaveSessionCounter();
  return number;
}

// Returns the new account's id and passes the session number through the reference, which stays
// untouched on refusal. The number comes from the same series as OpenSession's but is not saved to
// the file.
int CRightsDatabase::OpenIpSession(uint32_t address, int& sessionNumber) {
  AssertLocked();
  const int clientId = FindClientIdForAddress(address);
  if (clientId < 0) return status::kBadParameter;
  ExpireIdleSessions();
  if (CountOpenSessions(clientId, true) >= FindClientById(clientId)->m_maxUser) return status::kSystemUserLimit;
  if (CountOpenSessions(-1, true) >= SessionLimit()) return status::kSystemUserLimit;

  CUserRecord account;
  // Tries the id after the counter until one is free. With the counter at 16777219 and 16777220
  // still held, the account gets 16777221.
  do {
    account.m_id = m_ipClientCounter + 1;
    m_ipClientCounter = account.m_id > kLastIpClientId ? kFirstIpClientId : account.m_id;
  } while (FindAccount(account.m_id) != nullptr);
  account.m_clientId = clientId;
  account.m_group = kGroupOrdinary;
  account.m_userNumber = 0;
  const int number = NextSessionNumber();
  account.AddSession(account.m_id, number, IpToText(address));
  m_sessionCounter = number;
  m_accounts.push_back(std::move(account));
  sessionNumber = number;
  return m_accounts.back().m_id;
}

// Removes the session without going through EndSession, and returns 1 even when nothing matched.
// An IP client's account left empty stays in the list until a later idle check.
int CRightsDatabase::DropSession(int id, int sessionNumber) {
  AssertLocked();
  for (CUserRecord& user : m_accounts) {
    if (user.m_id != id) continue;
    std::erase_if(user.m_sessions,
                  [sessionNumber](const CSessionRecord& s) { return s.m_sessionNumber == sessionNumber; });
  }
  return 1;
}

// Returns 0 only when the account is unknown; an unknown session number still gives 1. An IP
// client's account exists only for its sessions, so it goes with the last one.
int CRightsDatabase::Logout(int id, int sessionNumber) {
  AssertLocked();
  const auto user =
      std::find_if(m_accounts.begin(), m_accounts.end(), [id](const CUserRecord& u) { return u.m_id == id; });
  if (user == m_accounts.end()) return 0;
  user->EndSession(user->m_name, sessionNumber, m_host);
  if (IsIpClientId(id) && user->m_sessions.empty()) m_accounts.erase(user);
  return 1;
}

// FindSession goes through FindUserById, which ends idle sessions first, so a session past its
// interval gives 0 here and cannot be revived by a touch.
int CRightsDatabase::TouchSession(int id, int sessionNumber) {
  CSessionRecord* session = FindSession(id, sessionNumber);
  if (session == nullptr) return 0;
  session->m_lastAccessTime = orvi::NowSeconds();
  return 1;
}

// Ends idle sessions before counting and may thereby remove accounts, so don't keep account
// pointers across this call.
int CRightsDatabase::CountSessions(int clientId, bool ordinaryOnly) {
  AssertLocked();
  ExpireIdleSessions();
  return CountOpenSessions(clientId, ordinaryOnly);
}

// Ends no idle sessions itself, and an unknown id counts as 0.
int CRightsDatabase::CountUserSessions(int id, bool ordinaryOnly) {
  AssertLocked();
  const CUserRecord* user = FindAccount(id);
  if (user == nullptr || (ordinaryOnly && !IsOrdinaryGroup(user->m_group))) return 0;
  return static_cast<int>(user->m_sessions.size());
}

CSessionRecord* CRightsDatabase::FindSession(int id, int sessionNumber) {
  CUserRecord* user = FindUserById(id);
  return user ? user->FindSession(sessionNumber) : nullptr;
}

CUserRecord* CRightsDatabase::FindUserBySession(int sessionNumber) {
  ExpireIdleSessions();
  for (CUserRecord& user : m_accounts) {
    if (user.FindSession(sessionNumber) != nullptr) return &user;
  }
  return nullptr;
}
