// CRightsDatabase: the accounts, clients, address ranges, blacklist, limits and open
// sessions of the in-process request server, kept in memory and in "rights.xml".
//
// rights.xml is UTF-16LE with a byte-order mark (docs/formats/rights_xml.md):
//   <anyname SessionID= maxID= maxInterval= searchLimit= copyLimit= copyTimeLimit=>
//     <clients><client id= name= ... ><ip sub= start= end= />...</client>...</clients>
//     <users><user id= name= password= client= group= ... />...</users>
//     <blacklist><item start= end= />...</blacklist>
//   </anyname>
// No document stays open between calls: every change loads the file afresh, edits it
// and replaces the whole file atomically (a failed save is reported and leaves the old
// file), then updates the memory.
//
// Log-in and sessions are in rights_sessions.cpp, the changes of accounts, clients and
// ranges in rights_accounts.cpp.
//
// Threads: the database takes no lock of its own. Every caller holds the store lock,
// which the local connection takes around each request and its own log-in: every member
// that reads or changes the database requires it (REQUIRES, checked by the clang build),
// and when a lock check is installed (SetLockCheck) every operation asserts it as well.
// Pointers to records stay valid only until the next operation, and are used under the lock.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/cstring.h"
#include "platform/fs_status.h"
#include "platform/thread_annotations.h"
#include "platform/xml_document.h"
#include "service/library/book_store.h"
#include "service/server/client_record.h"
#include "service/server/ip_range.h"
#include "service/server/server_host.h"
#include "service/server/user_record.h"

class CRightsDatabase {
 public:
  // The first id of the in-memory accounts of IP clients; accounts of rights.xml lie below.
  static constexpr int kFirstIpClientId = 16777216;
  // Idle sessions end after at least this many seconds.
  static constexpr int kMinMaxInterval = 60;

  // An empty database of its own, apart from the process's.
  CRightsDatabase() = default;
  // The process's database, made empty on the first call. Any thread.
  static CRightsDatabase* GetInstance();
  // Destroys the database; the next GetInstance makes a new empty one.
  static void Release();
  // Installs a predicate that tells whether the calling thread holds the store lock
  // (null for none). Set at start-up.
  static void SetLockCheck(bool (*holdsStoreLock)());
  // The connection the database answers for: its session limit, copy-limit ceiling, Access log
  // and error log (null for none: one ordinary session, no ceiling, no log). Set by the server
  // context.
  void SetServerHost(CServerHost* host) { m_host = host; }

  virtual ~CRightsDatabase();

  // Remembers path and loads the file: clients, accounts (keeping the open sessions of
  // accounts that are still there, and the IP clients' accounts), blacklist and limits.
  // Ranges that are not two exact dotted addresses in order, accounts whose id lies
  // outside 1..16777215 and every account after the first of one id are left out and
  // reported (GetLoadProblems, and the connection's error log). Time is linear in the file.
  // 1 on success; 0, with the memory as it was, when the file is missing or not well-formed.
  int Load(const CString& path) REQUIRES(CBookStore::GetLock());
  // The same loading rules applied to an already parsed document; 1, or 0 when it has no
  // document element.
  int LoadDocument(CXmlDocument& document) REQUIRES(CBookStore::GetLock());
  // What the last load left out, one text per entry (never a password).
  const std::vector<CString>& GetLoadProblems() const REQUIRES(CBookStore::GetLock()) { return m_loadProblems; }

  // rights.xml parsed afresh, white space kept; null when it cannot be loaded.
  CXmlDocumentPtr OpenDocument() const REQUIRES(CBookStore::GetLock());
  // Replaces rights.xml with the byte-order mark and text, atomically and synced. True on
  // success; false, with the old file intact, on any failure (its file-layer cause in *failure
  // when given; success there when no path is set).
  bool SaveText(const CString& text, orvi::FsStatus* failure = nullptr) REQUIRES(CBookStore::GetLock());

  // --- Lookups. Those marked (expires) end idle sessions first.
  CClientRecord* FindClientById(int id) REQUIRES(CBookStore::GetLock());
  // The id of the first client whose name matches ignoring case; -1 when none.
  int FindClientIdByName(const CString& name) REQUIRES(CBookStore::GetLock());
  // The id of the first account whose name matches ignoring case; -1 when none.
  int FindUserIdByName(const CString& name) REQUIRES(CBookStore::GetLock());
  CUserRecord* FindUserById(int id) REQUIRES(CBookStore::GetLock());  // (expires)
  // (expires) none when the account or its client is missing
  CClientRecord* FindClientOfUser(int id) REQUIRES(CBookStore::GetLock());
  // (expires) the account exists and is in group 203
  bool IsSystemAdministrator(int id) REQUIRES(CBookStore::GetLock());
  // The id of the first client, in list order, of access kind 1 or 4 whose ranges hold
  // the address; -1 when none.
  int FindClientIdForAddress(uint32_t address) REQUIRES(CBookStore::GetLock());
  // Accounts of the client in groups 202 and 203.
  int CountClientAdministrators(int clientId) REQUIRES(CBookStore::GetLock());
  // The largest of start, every account id below 16777216 and every client id.
  int GetMaxId(int start) REQUIRES(CBookStore::GetLock());
  // True when a blacklist range holds the address.
  bool IsBlacklisted(uint32_t address) REQUIRES(CBookStore::GetLock());

  // The account id when the account may use the server from the address; -202 when the
  // account is missing, its client is missing or the client's access kind refuses the
  // address (kinds 1 and 3 need it in the client's ranges; an IP client's account needs
  // its own client to be of kind 1 or 4 and to hold it); -50 for a blacklisted address.
  int CheckAccess(int id, uint32_t address) REQUIRES(CBookStore::GetLock());

  // --- Log-in and sessions (rights_sessions.cpp). Every refusal leaves the sessions as
  // they were, except that idle sessions ended on the way stay ended.

  // The log-in check of name and password from address for group. Under the shared
  // account name (exactly): kFirstIpClientId when a client of access kind 1 or 4 holds the
  // address (-56 when none), within its dates (-54) and below its maxUser in ordinary
  // sessions (-11). Under any other name: the account id when the first account of that
  // name (ignoring case; -4 when none) is within its dates (-54), the password matches
  // its stored form (-52), its client exists (-202) and admits the address (access kinds
  // 1 and 3 need it in the ranges, -50) within its dates (-54), and, unless the account
  // already holds a session from the address, an ordinary group's log-in finds the
  // client below its maxUser in ordinary sessions and the account below its
  // user_number in sessions (-60). A blacklisted address gets -50 first. Changes nothing
  // but idle sessions ended on the way. *passwordStale (when given) becomes true when
  // the account id is returned for a password stored in the old form or with other hash
  // costs: the caller then replaces it (UpgradePassword) once the log-in succeeds.
  int Authenticate(const CString& name, const CString& password, uint32_t address, int group,
                   bool* passwordStale = nullptr) REQUIRES(CBookStore::GetLock());
  // Opens a session of the account id (below kFirstIpClientId) from address, after
  // ending idle sessions. The new session number, which rights.xml keeps as SessionID
  // (when the file cannot be loaded or saved the session opens all the same and the
  // failure goes to the connection's error log); or -4 no such account, -202 its client is missing, -11 the
  // ordinary sessions of all clients reach the connection's session limit, -60 they
  // reach the client's maxUser or the account's sessions its user_number, -5 the account
  // is not of group.
  int OpenSession(int id, uint32_t address, int group) REQUIRES(CBookStore::GetLock());
  // Opens the session of a new in-memory IP-client account for address: the client is
  // the first of access kind 1 or 4 holding the address (-202 when none); -11 when its
  // ordinary sessions reach its maxUser, or those of all clients the connection's
  // session limit. The account's id (from 16777217 up; ids still held are skipped),
  // sessionNumber the session's number; rights.xml is not written. sessionNumber is
  // left alone on refusal.
  int OpenIpSession(uint32_t address, int& sessionNumber) REQUIRES(CBookStore::GetLock());
  // Removes the session from every account with the id, without an Access line; an IP
  // client's account emptied this way stays until the next idle check. 1.
  int DropSession(int id, int sessionNumber) REQUIRES(CBookStore::GetLock());
  // The first account with the id ends the session with an Access line; an IP client's
  // account left without sessions goes. 1; 0 when no account has the id.
  int Logout(int id, int sessionNumber) REQUIRES(CBookStore::GetLock());
  // After ending idle sessions: 1 when the account holds the session, whose last access
  // becomes now; 0 otherwise.
  int TouchSession(int id, int sessionNumber) REQUIRES(CBookStore::GetLock());
  // Ends, with an Access log line each, every session idle for maxInterval seconds or
  // more (or last touched in the future) of every account outside groups 202 and 203,
  // and removes IP clients' accounts left without sessions. 1.
  int ExpireIdleSessions() REQUIRES(CBookStore::GetLock());
  // After ending idle sessions: the open sessions of the accounts of the client (-1 for
  // every client), only those of accounts in the ordinary groups when ordinaryOnly.
  int CountSessions(int clientId, bool ordinaryOnly) REQUIRES(CBookStore::GetLock());
  // The open sessions of the first account with the id (0 when none, or when ordinaryOnly
  // and the account is not in an ordinary group). Ends no idle session.
  int CountUserSessions(int id, bool ordinaryOnly) REQUIRES(CBookStore::GetLock());
  // After ending idle sessions: the session of the first account with the id, or of the
  // first account holding that session number; null when none.
  CSessionRecord* FindSession(int id, int sessionNumber) REQUIRES(CBookStore::GetLock());
  CUserRecord* FindUserBySession(int sessionNumber) REQUIRES(CBookStore::GetLock());
  // The last id given to an IP client's account (kFirstIpClientId before the first).
  int GetIpClientCounter() const REQUIRES(CBookStore::GetLock()) { return m_ipClientCounter; }

  // --- Accounts, clients and address ranges (rights_accounts.cpp). Each loads rights.xml
  // afresh, changes it, replaces the file and only then changes the memory; every
  // refusal and every failed load or save leaves the file byte for byte and the memory
  // as they were (idle sessions ended on the way stay ended).

  // Adds an account; the password is stored as a new hash. The new id (one series with
  // the clients, GetMaxId(maxID) + 1); -102 when the name stripped of blanks, TABs, CRs
  // and LFs at both ends is empty or cannot be carried by a session token
  // (IsTokenAccountName); -103 when userNumber is below 1, or other than 1 for a group
  // other than 204 and 206; -101 when an account already has the name (ignoring case) or
  // it is the shared account name; -25 when the file or its "users" element is missing,
  // the file cannot be saved or the hash cannot be made. copyLimit is held to the
  // connection's copy-limit ceiling.
  int AddUser(const CString& name, const CString& password, int group, int userNumber, int copyLimit, int copyTimeLimit,
              const CString& classify, int clientId, const CString& startTime, const CString& endTime,
              const CString& memo) REQUIRES(CBookStore::GetLock());
  // Removes the account, its element and its open sessions (no Access line). 1; 0 when
  // the account or its element is missing or the file cannot be loaded or saved.
  int DeleteUser(int id) REQUIRES(CBookStore::GetLock());
  // Stores a new hash of password as the account's password. 1; 0 as DeleteUser, or
  // when the hash cannot be made.
  int SetPassword(int id, const CString& password) REQUIRES(CBookStore::GetLock());
  // Replaces the account's stored password with a new hash after a log-in that matched a
  // stale stored form: SetPassword.
  int UpgradePassword(int id, const CString& password) REQUIRES(CBookStore::GetLock()) {
    return SetPassword(id, password);
  }
  // Sets startTime and endTime as given. 1; 0 as DeleteUser.
  int SetValidity(int id, const CString& startTime, const CString& endTime) REQUIRES(CBookStore::GetLock());
  // Sets user_number, copyLimit (held to the ceiling), copyTimeLimit, classify and memo.
  // 1; 0 as DeleteUser, or when userNumber is refused as by AddUser for the account's
  // group.
  int SetUserInfo(int id, int userNumber, int copyLimit, int copyTimeLimit, const CString& classify,
                  const CString& memo) REQUIRES(CBookStore::GetLock());
  // Gives the account the name, stripped as by AddUser. 1; 0 as DeleteUser, or when the
  // stripped name is refused as by AddUser or another account has it (ignoring case).
  int RenameUser(int id, const CString& name) REQUIRES(CBookStore::GetLock());
  // Adds a client without ranges; the client list is read again from the changed file.
  // The new id (the series of AddUser); -1 when a client has the name (ignoring case),
  // the file or its "clients" element is missing or the file cannot be saved.
  int AddClient(const CString& name, int maxUser, int access, const CString& startTime, const CString& endTime,
                int maxImageNumber, const CString& classify) REQUIRES(CBookStore::GetLock());
  // Sets the client's attributes, its ranges and useImageNumber kept; the name is not
  // checked for uniqueness. 1; 0 when its element is missing or the file cannot be
  // loaded or saved.
  int ModifyClient(int id, const CString& name, int maxUser, int access, const CString& startTime,
                   const CString& endTime, int maxImageNumber, const CString& classify) REQUIRES(CBookStore::GetLock());
  // Removes the client and its ranges; its accounts stay (and can no longer log in). 1;
  // 0 as ModifyClient.
  int DeleteClient(int id) REQUIRES(CBookStore::GetLock());
  // Adds the range startText..endText (each exactly a dotted address as IpToText writes
  // it, start <= end) to the client. 1; 0 when the client is missing, a text is
  // malformed, the range is reversed or the client already has it, or as ModifyClient.
  int AddIpRange(int clientId, const CString& sub, const CString& startText, const CString& endText)
      REQUIRES(CBookStore::GetLock());
  // Removes the client's first range whose start and end attributes are exactly the
  // texts. 1; 0 when the client or such a range is missing, or as ModifyClient.
  int DeleteIpRange(int clientId, const CString& startText, const CString& endText) REQUIRES(CBookStore::GetLock());
  // Replaces the client's first range whose start and end attributes are exactly oldStart
  // and oldEnd with sub and startText..endText, in place, in one change of the file. 1; 0,
  // with nothing changed, when the client or that range is missing, the new texts are
  // refused as by AddIpRange, another range of the client is the new one, or as
  // ModifyClient.
  int ReplaceIpRange(int clientId, const CString& oldStart, const CString& oldEnd, const CString& sub,
                     const CString& startText, const CString& endText) REQUIRES(CBookStore::GetLock());

  // Sets the four limits and writes them as attributes of the document element. A
  // copyLimit at or above the connection's copy-limit ceiling (both above 0) becomes the
  // ceiling; a maxInterval below 60 becomes 60, the floor that loading applies, so that the
  // limit in force is the one the next start reads and 0 cannot end every session at its next
  // request. 1 when the file was saved, the members then set; 0, file and members as they
  // were, when it cannot be loaded or saved.
  int SetLimits(int maxInterval, int searchLimit, int copyLimit, int copyTimeLimit) REQUIRES(CBookStore::GetLock());

  // --- XML for the handlers; every value escaped.
  // "<clients>" + each client's ToXml with its 1-based position + "</clients>".
  CString ClientsXml() REQUIRES(CBookStore::GetLock());
  // Each account of the client (ToXml with the client's name); empty when the client is missing.
  CString UsersXmlOfClient(int clientId) REQUIRES(CBookStore::GetLock());
  // "<users>" + the ToUserXml line of every session of every account + "</users>".
  CString OnlineUsersXml() REQUIRES(CBookStore::GetLock());
  // The same with the sessions of the accounts for which shown is true only.
  CString OnlineUsersXml(const std::function<bool(const CUserRecord&)>& shown) REQUIRES(CBookStore::GetLock());

  // --- Members.
  int GetSessionCounter() const REQUIRES(CBookStore::GetLock()) { return m_sessionCounter; }
  int GetMaxID() const REQUIRES(CBookStore::GetLock()) { return m_maxID; }
  const CString& GetPath() const REQUIRES(CBookStore::GetLock()) { return m_path; }
  int GetSearchLimit() const REQUIRES(CBookStore::GetLock()) { return m_searchLimit; }
  int GetCopyLimit() const REQUIRES(CBookStore::GetLock()) { return m_copyLimit; }
  int GetCopyTimeLimit() const REQUIRES(CBookStore::GetLock()) { return m_copyTimeLimit; }
  int GetMaxInterval() const REQUIRES(CBookStore::GetLock()) { return m_maxInterval; }
  std::vector<CUserRecord>& GetAccounts() REQUIRES(CBookStore::GetLock()) { return m_accounts; }
  std::vector<CClientRecord>& GetClients() REQUIRES(CBookStore::GetLock()) { return m_clients; }
  const std::vector<CIpRange>& GetBlacklist() const REQUIRES(CBookStore::GetLock()) { return m_blacklist; }

 private:
  CRightsDatabase(const CRightsDatabase&) = delete;
  CRightsDatabase& operator=(const CRightsDatabase&) = delete;

  // Asserts, when a lock check is installed, that the caller holds the store lock; the lock
  // analysis takes it as held from here on.
  void AssertLocked() const ASSERT_CAPABILITY(CBookStore::GetLock());
  // Replaces the client list from the document.
  void LoadClients(CXmlDocument& document) REQUIRES(CBookStore::GetLock());
  void LoadUsers(CXmlDocument& document) REQUIRES(CBookStore::GetLock());
  void LoadBlacklist(CXmlDocument& document) REQUIRES(CBookStore::GetLock());
  // Reads the ranges of element's children named childName; refused ranges are reported.
  std::vector<CIpRange> ReadRanges(const CXmlNode& element, const char16_t* childName, bool withSub,
                                   const CString& owner) REQUIRES(CBookStore::GetLock());
  // Adds a load problem and logs it.
  void ReportProblem(const CString& problem) REQUIRES(CBookStore::GetLock());
  // A fatal entry to the connection's error log; none without a connection.
  void LogFatal(const CString& message) const REQUIRES(CBookStore::GetLock());
  // SaveText of the document's text.
  bool SaveDocument(CXmlDocument& document, orvi::FsStatus* failure = nullptr) REQUIRES(CBookStore::GetLock());
  CUserRecord* FindAccount(int id) REQUIRES(CBookStore::GetLock());
  // The first account of rights.xml (not an IP client's) whose name matches ignoring case.
  CUserRecord* FindAccountByName(const CString& name) REQUIRES(CBookStore::GetLock());
  // Open sessions as CountSessions counts them, without ending idle ones.
  int CountOpenSessions(int clientId, bool ordinaryOnly) const REQUIRES(CBookStore::GetLock());
  int NextSessionNumber() const REQUIRES(CBookStore::GetLock());
  // Writes the session counter as SessionID; a failure is logged.
  void SaveSessionCounter() REQUIRES(CBookStore::GetLock());
  // copyLimit held to the connection's copy-limit ceiling (when both are above 0).
  int HoldToCopyLimitCeiling(int copyLimit) const REQUIRES(CBookStore::GetLock());
  // The ordinary sessions the connection lets the server hold at once.
  int SessionLimit() const REQUIRES(CBookStore::GetLock());
  // Loads rights.xml, lets edit change the first element that xpath selects with $id set
  // to the id, and saves. The saved document; null, nothing written, when the file
  // cannot be loaded, no element matches, edit returns false or the save fails.
  template <typename Edit>
  CXmlDocumentPtr EditElement(const char16_t* xpath, int id, Edit edit) REQUIRES(CBookStore::GetLock());

  CServerHost* m_host = nullptr;
  int m_sessionCounter = 0;
  int m_maxID = 0;
  CString m_path;
  int m_searchLimit = 0;
  int m_copyLimit = 0;
  int m_copyTimeLimit = 0;
  int m_maxInterval = kMinMaxInterval;
  int m_ipClientCounter = kFirstIpClientId;
  std::vector<CUserRecord> m_accounts;
  std::vector<CClientRecord> m_clients;
  std::vector<CIpRange> m_blacklist;
  std::vector<CString> m_loadProblems;
};
