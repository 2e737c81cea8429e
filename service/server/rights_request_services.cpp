#include "service/server/rights_request_services.h"

#include "service/server/rights_database.h"
#include "service/server/session_token.h"

int CRightsRequestServices::ValidateSession(const CString& token, uint32_t clientAddress, int* sessionNumber) {
  CBookStore::GetLock().AssertHeld();
  return ::ValidateSession(token, clientAddress, *sessionNumber);
}

void CRightsRequestServices::TouchSession(int userId, int sessionNumber) {
  CBookStore::GetLock().AssertHeld();
  CRightsDatabase::GetInstance()->TouchSession(userId, sessionNumber);
}

CString CRightsRequestServices::FindUserName(int userId) {
  CBookStore::GetLock().AssertHeld();
  const CUserRecord* user = CRightsDatabase::GetInstance()->FindUserById(userId);
  return user ? user->m_name : CString();
}

bool CRightsRequestServices::FindClientNameOfUser(int userId, CString* name) {
  CBookStore::GetLock().AssertHeld();
  const CClientRecord* client = CRightsDatabase::GetInstance()->FindClientOfUser(userId);
  if (client == nullptr) return false;
  *name = client->m_name;
  return true;
}

int CRightsRequestServices::Logout(int userId, int sessionNumber) {
  CBookStore::GetLock().AssertHeld();
  return CRightsDatabase::GetInstance()->Logout(userId, sessionNumber);
}

bool CRightsRequestServices::FindUserClassRestriction(int userId, CUserClassRestriction* restriction) {
  CBookStore::GetLock().AssertHeld();
  CRightsDatabase* rights = CRightsDatabase::GetInstance();
  const CUserRecord* user = rights->FindUserById(userId);
  if (user == nullptr) return false;
  restriction->seesEverything = user->IsAdministrator();
  restriction->accountSelection = user->m_classify;
  const CClientRecord* client = rights->FindClientById(user->m_clientId);
  restriction->clientSelection = client ? client->m_classify : CString();
  return true;
}

void CRightsRequestServices::RecordSessionResult(int userId, int sessionNumber, const CIntArray& ids) {
  CBookStore::GetLock().AssertHeld();
  if (CUserRecord* user = CRightsDatabase::GetInstance()->FindUserById(userId))
    user->AddSessionHistory(sessionNumber, ids);
}

CRequestServices* InstallRightsRequestServices() {
  static CRightsRequestServices services;
  return SetRequestServices(&services);
}
