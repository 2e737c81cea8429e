#include "service/server/rights_request_services.h"

#include "service/server/rights_database.h"
#include "service/server/server_context.h"
#include "service/server/session_token.h"

int CRightsRequestServices::ValidateSession(const CString& token, uint32_t clientAddress, int* sessionNumber) {
  m_context.StoreLock().AssertHeld();  // called through the seam, out of the analysis' sight
  return ::ValidateSession(m_context.Rights(), token, clientAddress, *sessionNumber);
}

void CRightsRequestServices::TouchSession(int userId, int sessionNumber) {
  m_context.StoreLock().AssertHeld();  // called through the seam, out of the analysis' sight
  m_context.Rights().TouchSession(userId, sessionNumber);
}

CString CRightsRequestServices::FindUserName(int userId) {
  m_context.StoreLock().AssertHeld();  // called through the seam, out of the analysis' sight
  const CUserRecord* user = m_context.Rights().FindUserById(userId);
  return user ? user->m_name : CString();
}

bool CRightsRequestServices::FindClientNameOfUser(int userId, CString* name) {
  m_context.StoreLock().AssertHeld();  // called through the seam, out of the analysis' sight
  const CClientRecord* client = m_context.Rights().FindClientOfUser(userId);
  if (client == nullptr) return false;
  *name = client->m_name;
  return true;
}

int CRightsRequestServices::Logout(int userId, int sessionNumber) {
  m_context.StoreLock().AssertHeld();  // called through the seam, out of the analysis' sight
  return m_context.Rights().Logout(userId, sessionNumber);
}

bool CRightsRequestServices::FindUserClassRestriction(int userId, CUserClassRestriction* restriction) {
  m_context.StoreLock().AssertHeld();  // called through the seam, out of the analysis' sight
  CRightsDatabase& rights = m_context.Rights();
  const CUserRecord* user = rights.FindUserById(userId);
  if (user == nullptr) return false;
  restriction->seesEverything = user->IsAdministrator();
  restriction->accountSelection = user->m_classify;
  const CClientRecord* client = rights.FindClientById(user->m_clientId);
  restriction->clientSelection = client ? client->m_classify : CString();
  return true;
}

void CRightsRequestServices::RecordSessionResult(int userId, int sessionNumber, const CIntArray& ids) {
  m_context.StoreLock().AssertHeld();  // called through the seam, out of the analysis' sight
  if (CUserRecord* user = m_context.Rights().FindUserById(userId)) user->AddSessionHistory(sessionNumber, ids);
}

CXslStylesheetPtr CRightsRequestServices::GetTemplate(const CString& name) {
  return m_context.Templates().GetTemplate(name);
}
