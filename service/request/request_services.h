// What parsed requests and history items need from the rights database, the book store,
// the storage engine and the stylesheet cache, behind one seam. A request served by the
// server carries its context's services; requests made without services reach the installed
// ones, which the local connection sets to its context's while it lives and tests replace by
// fakes. Every call but GetTemplate is made under the
// store lock.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/int_array.h"
#include "common/status_codes.h"
#include "platform/cstring.h"
#include "platform/xsl_stylesheet.h"
#include "service/request/book_table_names.h"
#include "service/request/id_value_list.h"

// What an account may see of the library's classes.
struct CUserClassRestriction {
  bool seesEverything = false;  // client and system administrators (groups 202 and 203)
  CString accountSelection;     // the account's class nodes, "," between them; empty for no restriction
  CString clientSelection;      // its client's; empty when it has none or the client is missing
};

class CRequestServices {
 public:
  virtual ~CRequestServices();

  // The id of the account that token names for a request from clientAddress, with
  // *sessionNumber the session it carries; or a negative status: status::kBadParameter when the token
  // cannot be read or its account is missing, status::kSessionTimedOut when the session is unknown, or the
  // access check's status. The default knows no account: status::kBadParameter, *sessionNumber unchanged.
  virtual int ValidateSession(const CString& token, uint32_t clientAddress, int* sessionNumber);
  // Marks the session as used now; nothing when there is no such session. Default: nothing.
  virtual void TouchSession(int userId, int sessionNumber);
  // The name of the account with userId; empty when there is none (the default).
  virtual CString FindUserName(int userId);
  // True, with *name the name of the client of the account with userId, when the account
  // and its client exist. Default: false, *name unchanged.
  virtual bool FindClientNameOfUser(int userId, CString* name);
  // Ends the account's session (log-out); 1, or 0 when no account has userId (the default).
  virtual int Logout(int userId, int sessionNumber);
  // The number of chapters the store holds. Default: 0.
  virtual int GetTotalChapterCount();
  // The query-expression XML of a query text; empty when the text is not a valid query
  // (the default).
  virtual CString QueryToExprXml(const CString& query);
  // The store's search fields as (field name, caption) pairs, in order. Default: none.
  virtual std::vector<std::pair<CString, CString>> GetFieldCaptions();

  // True, with *restriction filled, when an account has userId. Default: false,
  // *restriction unchanged.
  virtual bool FindUserClassRestriction(int userId, CUserClassRestriction* restriction);
  // Keeps the global ids of rows of table (kMetadataTableName or kContentTableName) whose
  // class lies in the subtree of one of selection's nodes, in database order. True; false,
  // with ids unchanged, when the store cannot tell (the default).
  virtual bool NarrowIdsToClasses(const CString& table, CIntArray& ids, const CString& selection);
  // As NarrowIdsToClasses, on the ids of the pairs; kept pairs keep their values.
  virtual bool NarrowHitsToClasses(const CString& table, CIdValueList& hits, const CString& selection);
  // The selected books of the account's session become a copy of ids (a search answered with
  // "record_result" 1); nothing when the account holds no such session. Default: nothing.
  virtual void RecordSessionResult(int userId, int sessionNumber, const CIntArray& ids);

  // The compiled stylesheet of the template name (CXslTemplateCache::GetTemplate), or null.
  // Any thread. Default: the process's stylesheet cache.
  virtual CXslStylesheetPtr GetTemplate(const CString& name);
};

// The installed services, or the defaults when none are installed: the services of a request
// made without its own (CServerRequest). Any thread; the object stays valid while it is
// installed.
CRequestServices& GetRequestServices();

// Installs services (null installs the defaults again) and returns the previous ones
// (null for the defaults). The caller keeps ownership. Install before requests are served.
CRequestServices* SetRequestServices(CRequestServices* services);

// Installs services for a scope and puts the previous ones back at its end.
class ScopedRequestServices {
 public:
  explicit ScopedRequestServices(CRequestServices& services) : m_previous(SetRequestServices(&services)) {}
  ~ScopedRequestServices() { SetRequestServices(m_previous); }
  ScopedRequestServices(const ScopedRequestServices&) = delete;
  ScopedRequestServices& operator=(const ScopedRequestServices&) = delete;

 private:
  CRequestServices* m_previous;
};
