// The request services over a server context's rights database: the session check,
// touching and ending sessions, the names of accounts and their clients, their class
// restrictions, and the context's stylesheets. The book store's services keep their
// defaults here; the store's own services (store_request_services.h) derive from this class.
#pragma once

#include "service/library/book_store.h"
#include "service/request/request_services.h"

// The context holds its own services of this kind, so it is only named here; the store lock
// of the REQUIRES below is the context's (CServerContext::StoreLock).
class CServerContext;

class CRightsRequestServices : public CRequestServices {
 public:
  // Services that answer for context, which must outlive them.
  explicit CRightsRequestServices(CServerContext& context) : m_context(context) {}

  // ValidateSession of session_token.h on the context's rights database.
  int ValidateSession(const CString& token, uint32_t clientAddress, int* sessionNumber) override
      REQUIRES(CBookStore::GetLock());
  // CRightsDatabase::TouchSession.
  void TouchSession(int userId, int sessionNumber) override REQUIRES(CBookStore::GetLock());
  // The account's name; empty when no account has the id (an IP client's account has
  // none).
  CString FindUserName(int userId) override REQUIRES(CBookStore::GetLock());
  // The name of the account's client (CRightsDatabase::FindClientOfUser).
  bool FindClientNameOfUser(int userId, CString* name) override REQUIRES(CBookStore::GetLock());
  // CRightsDatabase::Logout, with its Access line.
  int Logout(int userId, int sessionNumber) override REQUIRES(CBookStore::GetLock());
  // The account's group and class selection (CRightsDatabase::FindUserById) and its
  // client's (CRightsDatabase::FindClientById; empty without a client).
  bool FindUserClassRestriction(int userId, CUserClassRestriction* restriction) override
      REQUIRES(CBookStore::GetLock());
  // CUserRecord::AddSessionHistory of the account.
  void RecordSessionResult(int userId, int sessionNumber, const CIntArray& ids) override
      REQUIRES(CBookStore::GetLock());
  // The context's stylesheet cache's template. Any thread.
  CXslStylesheetPtr GetTemplate(const CString& name) override;

 protected:
  CServerContext& m_context;
};
