// CUserRecord: one account of rights.xml, or the in-memory account of an IP client, with
// its open sessions. Account groups and their names.
//
// Used only under the store lock; the members that change an account's sessions require it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cstring.h"
#include "platform/thread_annotations.h"
#include "service/library/book_store.h"
#include "service/server/server_host.h"
#include "service/server/session_record.h"

class CServerRequest;

inline constexpr int kGroupOrdinary = 201;        // 普通用戶
inline constexpr int kGroupClientAdmin = 202;     // 客戶管理員
inline constexpr int kGroupSystemAdmin = 203;     // 系統管理員
inline constexpr int kGroupPublic = 204;          // 公共用戶
inline constexpr int kGroupPersonalPublic = 205;  // 個人公共用戶
inline constexpr int kGroupTest = 206;            // 测试用戶

// The display name of an account group; empty for any other code.
CString GetGroupName(int group);
// True for the ordinary groups 201, 204 and 206.
bool IsOrdinaryGroup(int group);

class CUserRecord {
 public:
  std::vector<CSessionRecord> m_sessions;  // open sessions, in the order opened
  CString m_startTime;                     // "YYYY-MM-DD hh:mm:ss", first moment of validity; empty for none
  CString m_endTime;                       // "YYYY-MM-DD", validity ends at the start of that day; empty for none
  int64_t m_createTime = 0;
  CString m_name;      // the log-in name, compared ignoring case
  CString m_password;  // the stored form, never the password itself
  CString m_memo;
  int m_copyLimit = 0;
  int m_copyTimeLimit = 0;
  CString m_classify;  // the account's classification selection
  int m_id = -1;
  int m_clientId = 0;
  int m_group = 0;
  int m_userNumber = 0;  // sessions the account may hold at once

  // True for groups 202 and 203.
  bool IsAdministrator() const;

  // "<user name='%s' id='%d' group='%d' client='%s' user_number='%d' startTime='%s'
  // endTime='%s' createTime='%s' copyLimit='%d' copyTimeLimit='%d' classify='%s'
  // memo='%s' />" with the client's name, createTime as local "YYYY-MM-DD", texts
  // escaped. The password is never written.
  CString ToXml(const CString& clientName) const;

  // The open session of that number; null when there is none. Valid until the list changes.
  CSessionRecord* FindSession(int sessionNumber);

  // Appends a session of userId and sessionNumber opened now from the address written
  // as dotted text.
  void AddSession(int userId, int sessionNumber, const CString& addressText) REQUIRES(CBookStore::GetLock());

  // For the handlers; each does nothing when the account holds no such session.
  // The session's selected books become a copy of books.
  void AddSessionHistory(int sessionNumber, const CIntArray& books) REQUIRES(CBookStore::GetLock());
  // Appends the request's search, with total, to the history of the request's session.
  void RecordSessionSearch(const CServerRequest& request, int total) REQUIRES(CBookStore::GetLock());
  // Appends a saved "item" element to the history of the session.
  void AddSearchHistoryFromXml(int sessionNumber, const CXmlNode& element) REQUIRES(CBookStore::GetLock());

  // Ends the session of that number with an Access log line (name, its address, its
  // log-on time, now) to host when there is one. 1; 0 when there is no such session.
  int EndSession(const CString& name, int sessionNumber, CServerHost* host) REQUIRES(CBookStore::GetLock());

  // Ends every session whose last access lies idleLimit seconds or more in the past, or
  // lies in the future, each with an Access log line (name, its address, its log-on time,
  // now) to host when there is one. Returns how many ended.
  int ExpireSessions(const CString& name, int id, int idleLimit, CServerHost* host) REQUIRES(CBookStore::GetLock());
};
