// What parsed requests and history items need from the rights database, the book store
// and the storage engine, behind one seam: the server installs the real services at
// start-up, tests install fakes. Every call is made under the store lock.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "common/status_codes.h"
#include "platform/cstring.h"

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
};

// The installed services, or the defaults when none are installed. Any thread; the
// object stays valid while it is installed.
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
