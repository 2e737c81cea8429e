// Loading arbitrary rights.xml documents: no crash, no read past the end, and every
// writer's output stays well-formed.
#include <cstdint>
#include <cstdlib>

#include "common/scoped_lock.h"
#include "platform/xml_document.h"
#include "service/server/rights_database.h"

namespace {

// The added root element lets a run of sibling elements, or an empty text, parse as one document.
// The abort turns malformed output into a failure the fuzzer records.
void ExpectWellFormed(const CString& fragment) {
  if (!CXmlDocument::ParseText(u"<r>" + fragment.str() + u"</r>")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CXmlDocumentPtr document = CXmlDocument::ParseBytes(data, size);
  if (!document) return 0;
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase* database = CRightsDatabase::GetInstance();
  database->LoadDocument(*document);
  // OnlineUsersXml writes a line per session, and freshly loaded accounts have none.
  for (CUserRecord& user : database->GetAccounts()) user.AddSession(user.m_id, 1, u"10.0.0.1");
  ExpectWellFormed(database->ClientsXml());
  ExpectWellFormed(database->OnlineUsersXml());
  for (const CClientRecord& client : database->GetClients()) ExpectWellFormed(database->UsersXmlOfClient(client.m_id));
  database->CheckAccess(database->GetAccounts().empty() ? 1 : database->GetAccounts()[0].m_id, 0x0A000001);
  // A later load keeps open sessions, so without this one input would influence the next.
  CRightsDatabase::Release();
  return 0;
}
