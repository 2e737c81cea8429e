/*
 * Hands out the services object that requests use, through one process-wide atomic pointer. The
 * base class doubles as the fallback: with nothing installed, its methods answer as if there were
 * no accounts, queries or chapters and leave output parameters unchanged, while templates still
 * come from the shared cache.
 */
#include "service/request/request_services.h"

#include <atomic>

#include "common/status_codes.h"
#include "common/xsl_template_cache.h"

namespace {

// Not owned; null selects the defaults.
std::atomic<CRequestServices*> g_services{nullptr};

CRequestServices& DefaultServices() {
  static CRequestServices defaults;
  return defaults;
}

}  // namespace

CRequestServices::~CRequestServices() = default;

int CRequestServices::ValidateSession(const CString&, uint32_t, int*) { return status::kBadParameter; }

void CRequestServices::TouchSession(int, int) {}

CString CRequestServices::FindUserName(int) { return {}; }

bool CRequestServices::FindClientNameOfUser(int, CString*) { return false; }

int CRequestServices::Logout(int, int) { return 0; }

int CRequestServices::GetTotalChapterCount() { return 0; }

CString CRequestServices::QueryToExprXml(const CString&) { return {}; }

std::vector<std::pair<CString, CString>> CRequestServices::GetFieldCaptions() { return {}; }

bool CRequestServices::FindUserClassRestriction(int, CUserClassRestriction*) { return false; }

// False tells the caller that ids is still unfiltered; true would pass it off as narrowed.
bool CRequestServices::NarrowIdsToClasses(const CString&, CIntArray&, const CString&) { return false; }

bool CRequestServices::NarrowHitsToClasses(const CString&, CIdValueList&, const CString&) { return false; }

void CRequestServices::RecordSessionResult(int, int, const CIntArray&) {}

CXslStylesheetPtr CRequestServices::GetTemplate(const CString& name) {
  return CXslTemplateCache::GetInstance()->GetTemplate(name);
}

CRequestServices& GetRequestServices() {
  // Acquire pairs with the exchange's release, so a thread that sees the pointer also sees the
  // object's construction.
  CRequestServices* services = g_services.load(std::memory_order_acquire);
  return services ? *services : DefaultServices();
}

CRequestServices* SetRequestServices(CRequestServices* services) {
  // Swapping in one step yields exactly the pointer replaced, which a nested scope needs to
  // restore.
  return g_services.exchange(services, std::memory_order_acq_rel);
}
