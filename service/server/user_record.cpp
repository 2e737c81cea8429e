/*
 * Keeps an account's open sessions and writes the account as XML. Sessions are held by value in
 * m_sessions and found by number; the recording methods look the session up and pass the work on
 * to it, silently doing nothing when it is not there. Sessions leave the list on request or by
 * idling too long, and the access log line is written before the record is erased.
 */
#include "service/server/user_record.h"

#include <algorithm>

#include "common/date_time_text.h"
#include "common/ip_text.h"
#include "common/xml_escape.h"
#include "platform/clock.h"
#include "service/request/server_request.h"

CString GetGroupName(int group) {
  switch (group) {
    case kGroupOrdinary: return u"普通用戶";
    case kGroupClientAdmin: return u"客戶管理員";
    case kGroupSystemAdmin: return u"系統管理員";
    case kGroupPublic: return u"公共用戶";
    case kGroupPersonalPublic: return u"個人公共用戶";
    case kGroupTest: return u"测试用戶";
    default: return CString();
  }
}

// Group 205 is neither ordinary here nor an administrator group, so neither test is the opposite
// of the other.
bool IsOrdinaryGroup(int group) { return group == kGroupOrdinary || group == kGroupPublic || group == kGroupTest; }

bool CUserRecord::IsAdministrator() const { return m_group == kGroupClientAdmin || m_group == kGroupSystemAdmin; }

CString CUserRecord::ToXml(const CString& clientName) const {
  // The values stand in single quotes, so free texts must be escaped. The arguments have to keep
  // the order of the placeholders.
  return FormatText(
      u"<user name='%s' id='%d' group='%d' client='%s' user_number='%d' startTime='%s' endTime='%s' "
      u"createTime='%s' copyLimit='%d' copyTimeLimit='%d' classify='%s' memo='%s' />",
      EscapeXmlAttribute(m_name), m_id, m_group, EscapeXmlAttribute(clientName), m_userNumber,
      EscapeXmlAttribute(m_startTime), EscapeXmlAttribute(m_endTime), DateToText(m_createTime), m_copyLimit,
      m_copyTimeLimit, EscapeXmlAttribute(m_classify), EscapeXmlAttribute(m_memo));
}

CSessionRecord* CUserRecord::FindSession(int sessionNumber) {
  for (CSessionRecord& session : m_sessions) {
    if (session.m_sessionNumber == sessionNumber) return &session;
  }
  return nullptr;
}

// Adds without looking for an equal number; the lookups act on the first match. Growing the vector
// may move its records, so pointers from FindSession must not be kept across this call.
void CUserRecord::AddSession(int userId, int sessionNumber, const CString& addressText) {
  CSessionRecord session(userId, sessionNumber);
  session.m_logonTime = orvi::NowSeconds();
  session.m_lastAccessTime = session.m_logonTime;
  session.m_address = TextToIp(addressText);
  m_sessions.push_back(std::move(session));
}

void CUserRecord::AddSessionHistory(int sessionNumber, const CIntArray& books) {
  if (CSessionRecord* session = FindSession(sessionNumber)) session->SetSelectedBooks(books);
}

void CUserRecord::RecordSessionSearch(const CServerRequest& request, int total) {
  if (CSessionRecord* session = FindSession(request.GetSessionNumber())) session->AddHistoryItem(request, total);
}

void CUserRecord::AddSearchHistoryFromXml(int sessionNumber, const CXmlNode& element) {
  if (CSessionRecord* session = FindSession(sessionNumber)) session->AddHistoryItemFromXml(element);
}

int CUserRecord::EndSession(const CString& name, int sessionNumber, CServerHost* host) {
  // Searches by itself because erase needs an iterator, which FindSession does not give.
  const auto session = std::find_if(m_sessions.begin(), m_sessions.end(), [sessionNumber](const CSessionRecord& s) {
    return s.m_sessionNumber == sessionNumber;
  });
  if (session == m_sessions.end()) return 0;
  if (host) host->LogAccess(name, session->m_address, session->m_logonTime, orvi::NowSeconds());
  m_sessions.erase(session);
  return 1;
}

int CUserRecord::ExpireSessions(const CString& name, int, int idleLimit, CServerHost* host) {
  // Read once, so that the logging pass and the erasing pass judge each session alike. With now
  // 1000 and a limit of 300, a last access at 700 or at 1001 ends the session and one at 701 keeps
  // it.
  const int64_t now = orvi::NowSeconds();
  const auto idle = [&](const CSessionRecord& session) {
    return now - session.m_lastAccessTime >= idleLimit || session.m_lastAccessTime > now;
  };
  int ended = 0;
  for (const CSessionRecord& session : m_sessions) {
    if (!idle(session)) continue;
    if (host != nullptr) host->LogAccess(name, session.m_address, session.m_logonTime, now);
    ++ended;
  }
  std::erase_if(m_sessions, idle);
  return ended;
}
