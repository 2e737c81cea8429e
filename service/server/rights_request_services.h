// The request services over a server context's rights database: the session check,
// touching and ending sessions, the names of accounts and their clients, their class
// restrictions, and the context's stylesheets. The book store's services keep their
// defaults here; the store's own services (store_request_services.h) derive from this class.
#pragma once

#include "service/request/request_services.h"
#include "service/server/server_context.h"

class CRightsRequestServices : public CRequestServices {
 public:
  // Services that answer for context, which must outlive them.
  explicit CRightsRequestServices(CServerContext& context) : m_context(context) {}

  // ValidateSession of session_token.h on the context's rights database.
  int ValidateSession(const CString& token, uint32_t clientAddress, int* sessionNumber) override
      REQUIRES(m_context.StoreLock());
  // CRightsDatabase::TouchSession.
  void TouchSession(int userId, int sessionNumber) override REQUIRES(m_context.StoreLock());
  // The account's name; empty when no account has the id (an IP client's account has
  // none).
  CString FindUserName(int userId) override REQUIRES(m_context.StoreLock());
  // The name of the account's client (CRightsDatabase::FindClientOfUser).
  bool FindClientNameOfUser(int userId, CString* name) override REQUIRES(m_context.StoreLock());
  // CRightsDatabase::Logout, with its Access line.
  int Logout(int userId, int sessionNumber) override REQUIRES(m_context.StoreLock());
  // The account's group and class selection (CRightsDatabase::FindUserById) and its
  // client's (CRightsDatabase::FindClientById; empty without a client).
  bool FindUserClassRestriction(int userId, CUserClassRestriction* restriction) override
      REQUIRES(m_context.StoreLock());
  // CUserRecord::AddSessionHistory of the account.
  void RecordSessionResult(int userId, int sessionNumber, const CIntArray& ids) override
      REQUIRES(m_context.StoreLock());
  // The context's stylesheet cache's template. Any thread.
  CXslStylesheetPtr GetTemplate(const CString& name) override;

 protected:
  CServerContext& m_context;
};
