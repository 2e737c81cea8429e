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
// Threads: the database takes no lock of its own. Every caller holds the store lock,
// which the local connection takes around each request and its own log-in; when a lock
// check is installed (SetLockCheck) every operation asserts it. Pointers to records stay
// valid only until the next operation.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cstring.h"
#include "platform/xml_document.h"
#include "service/server/client_record.h"
#include "service/server/ip_range.h"
#include "service/server/user_record.h"

class CRightsDatabase {
 public:
  // The first id of the in-memory accounts of IP clients; accounts of rights.xml lie below.
  static constexpr int kFirstIpClientId = 16777216;
  // Idle sessions end after at least this many seconds.
  static constexpr int kMinMaxInterval = 60;

  // The one database, made empty on the first call. Any thread.
  static CRightsDatabase* GetInstance();
  // Destroys the database; the next GetInstance makes a new empty one.
  static void Release();
  // Installs a predicate that tells whether the calling thread holds the store lock
  // (null for none). Set at start-up.
  static void SetLockCheck(bool (*holdsStoreLock)());

  virtual ~CRightsDatabase();

  // Remembers path and loads the file: clients, accounts (keeping the open sessions of
  // accounts that are still there, and the IP clients' accounts), blacklist and limits.
  // Ranges that are not two exact dotted addresses in order, and accounts whose id lies
  // outside 1..16777215, are left out and reported (GetLoadProblems, CErrorLog). 1 on
  // success; 0, with the memory as it was, when the file is missing or not well-formed.
  int Load(const CString& path);
  // The same loading rules applied to an already parsed document; 1, or 0 when it has no
  // document element.
  int LoadDocument(CXmlDocument& document);
  // What the last load left out, one text per entry (never a password).
  const std::vector<CString>& GetLoadProblems() const { return m_loadProblems; }

  // rights.xml parsed afresh, white space kept; null when it cannot be loaded.
  CXmlDocumentPtr OpenDocument() const;
  // Replaces rights.xml with the byte-order mark and text, atomically and synced. True on
  // success; false, with the old file intact, on any failure.
  bool SaveText(const CString& text);

  // --- Lookups. Those marked (expires) end idle sessions first.
  CClientRecord* FindClientById(int id);
  // The id of the first client whose name matches ignoring case; -1 when none.
  int FindClientIdByName(const CString& name);
  // The id of the first account whose name matches ignoring case; -1 when none.
  int FindUserIdByName(const CString& name);
  CUserRecord* FindUserById(int id);          // (expires)
  CClientRecord* FindClientOfUser(int id);    // (expires) none when the account or its client is missing
  bool IsSystemAdministrator(int id);         // (expires) the account exists and is in group 203
  // The id of the first client, in list order, of access kind 1 or 4 whose ranges hold
  // the address; -1 when none.
  int FindClientIdForAddress(uint32_t address);
  // Accounts of the client in groups 202 and 203.
  int CountClientAdministrators(int clientId);
  // The largest of start, every account id below 16777216 and every client id.
  int GetMaxId(int start);
  // True when a blacklist range holds the address.
  bool IsBlacklisted(uint32_t address);

  // The account id when the account may use the server from the address; -202 when the
  // account is missing, its client is missing or the client's access kind refuses the
  // address (kinds 1 and 3 need it in the client's ranges; an IP client's account needs
  // its own client to be of kind 1 or 4 and to hold it); -50 for a blacklisted address.
  int CheckAccess(int id, uint32_t address);

  // Ends, with an Access log line each, every session idle for maxInterval seconds or
  // more (or last touched in the future) of every account outside groups 202 and 203,
  // and removes IP clients' accounts left without sessions. 1.
  int ExpireIdleSessions();

  // Sets the four limits and writes them as attributes of the document element. A
  // copyLimit at or above the connection's copy-limit ceiling (both above 0) becomes the
  // ceiling; a maxInterval below 60 becomes 60. The members are set in any case; 1 when
  // the file was saved, 0 when it cannot be loaded or saved (it then stays as it was).
  int SetLimits(int maxInterval, int searchLimit, int copyLimit, int copyTimeLimit);

  // Replaces the account's stored password with a new hash of password, in the file and
  // in memory; called after a log-in that matched a stale stored form. 1, or 0 (nothing
  // changed) when the account or its element is missing or the file cannot be loaded or
  // saved.
  int UpgradePassword(int id, const CString& password);

  // --- XML for the handlers; every value escaped.
  // "<clients>" + each client's ToXml with its 1-based position + "</clients>".
  CString ClientsXml();
  // Each account of the client (ToXml with the client's name); empty when the client is missing.
  CString UsersXmlOfClient(int clientId);
  // "<users>" + the ToUserXml line of every session of every account + "</users>".
  CString OnlineUsersXml();

  // --- Members.
  int GetSessionCounter() const { return m_sessionCounter; }
  int GetMaxID() const { return m_maxID; }
  const CString& GetPath() const { return m_path; }
  int GetSearchLimit() const { return m_searchLimit; }
  int GetCopyLimit() const { return m_copyLimit; }
  int GetCopyTimeLimit() const { return m_copyTimeLimit; }
  int GetMaxInterval() const { return m_maxInterval; }
  std::vector<CUserRecord>& GetAccounts() { return m_accounts; }
  std::vector<CClientRecord>& GetClients() { return m_clients; }
  const std::vector<CIpRange>& GetBlacklist() const { return m_blacklist; }

 private:
  CRightsDatabase() = default;
  CRightsDatabase(const CRightsDatabase&) = delete;
  CRightsDatabase& operator=(const CRightsDatabase&) = delete;

  void AssertLocked() const;
  // Replaces the client list from the document.
  void LoadClients(CXmlDocument& document);
  void LoadUsers(CXmlDocument& document);
  void LoadBlacklist(CXmlDocument& document);
  // Reads the ranges of element's children named childName; refused ranges are reported.
  std::vector<CIpRange> ReadRanges(const CXmlNode& element, const char16_t* childName, bool withSub,
                                   const CString& owner);
  void ReportProblem(const CString& problem);
  bool SaveDocument(CXmlDocument& document);
  CUserRecord* FindAccount(int id);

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
