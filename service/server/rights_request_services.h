// The request services over the rights database: the session check, touching and ending
// sessions, the names of accounts and their clients, and their class restrictions. The
// book store's services keep their defaults here; the store's own services
// (store_request_services.h) derive from this class.
#pragma once

#include "service/request/request_services.h"

class CRightsRequestServices : public CRequestServices {
 public:
  // ValidateSession of session_token.h.
  int ValidateSession(const CString& token, uint32_t clientAddress, int* sessionNumber) override;
  // CRightsDatabase::TouchSession.
  void TouchSession(int userId, int sessionNumber) override;
  // The account's name; empty when no account has the id (an IP client's account has
  // none).
  CString FindUserName(int userId) override;
  // The name of the account's client (CRightsDatabase::FindClientOfUser).
  bool FindClientNameOfUser(int userId, CString* name) override;
  // CRightsDatabase::Logout, with its Access line.
  int Logout(int userId, int sessionNumber) override;
  // The account's group and class selection (CRightsDatabase::FindUserById) and its
  // client's (CRightsDatabase::FindClientById; empty without a client).
  bool FindUserClassRestriction(int userId, CUserClassRestriction* restriction) override;
  // CUserRecord::AddSessionHistory of the account.
  void RecordSessionResult(int userId, int sessionNumber, const CIntArray& ids) override;
};

// Installs the one process-wide CRightsRequestServices (SetRequestServices) and returns
// the services installed before (null for the defaults). Call once when the request
// server starts, before requests are served; any thread.
CRequestServices* InstallRightsRequestServices();
