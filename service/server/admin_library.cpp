/*
 * Answers the requests that list, check, add, clear and rebuild the book databases. Listing and
 * checking are open to any caller, while the three changes need the right to change the server.
 * Most answers rest on the highest database number of the local library, which is 0 without one.
 * An addition touches both the store and dbinfo.xml, and is undone when the file cannot be
 * written.
 */
#include "service/server/admin_library.h"

#include "common/file_util.h"
#include "common/path_pieces.h"
#include "common/xml_access.h"
#include "service/library/book_database_set.h"
#include "service/library/database_list.h"
#include "service/library/local_library.h"
#include "service/server/admin_access.h"
#include "service/server/server_response.h"

namespace {

// The most databases the administration creates.
constexpr int kMaxAdminDatabases = 49;

// With a highest number of 0, no id passes, so ClearDatabase never reaches a null library.
bool IsListedId(int id, int maxId) { return id >= 1 && id <= maxId; }

int MaxDatabaseId(const CLocalLibrary* library) REQUIRES(CBookStore::GetLock()) {
  return library ? library->GetMaxDatabaseId() : 0;
}

CString ClearDatabase(CLocalLibrary* library, int id) REQUIRES(CBookStore::GetLock()) {
  if (!IsListedId(id, MaxDatabaseId(library))) return u"<message type='error'>資料庫ID不正確，無法清空！</message>";
  if (!library->RecreateDatabase(id)) return u"<message type='error'>資料庫清空失敗！</message>";
  return u"<message type='success'>資料庫清空成功！</message>";
}

CString AddDatabase(CLocalLibrary* library) REQUIRES(CBookStore::GetLock()) {
  const int n = MaxDatabaseId(library);
  // The highest number decides, not the count: 48 still allows database 49, while 49 is refused.
  if (n >= kMaxAdminDatabases) return u"<message type='error'>最多只能建立49個資料庫！</message>";
  const CString listPath = library ? JoinPath(library->GetBasePath(), kDatabaseListFile) : CString();
  // Past this point library is not null, because a missing one gives n as 0. The file must load
  // before anything is created.
  if (n == 0 || !LoadXmlFile(listPath)) {
    return u"<message type='error'>系統配置不正確，不能打開dbinfo.xml！</message>";
  }
  CDatabaseSpec spec;
  spec.baseFolder = library->GetBasePath();
  spec.databaseName = BookDatabaseName(n + 1);
  if (library->CreateDatabase(n + 1, spec) != 1) return u"<message type='error'>資料庫建立失敗！</message>";
  // The list is written only after the database exists, so a failed creation leaves the file
  // untouched.
  if (WriteUnicodeTextFile(listPath, library->DatabaseListXml().view()) != 1) {
    // The new database is then not listed: the list in memory follows the file again, and
    // the unlisted files go, so that a later addition can make the database again.
    library->OpenDatabases();
    // Must follow the reopening, which takes n + 1 off the list in memory.
    library->DropUnlistedDatabase(n + 1);
    return u"<message type='error'>資料庫建立失敗！</message>";
  }
  return u"<message type='success'>資料庫建立成功！</message>";
}

// The number goes to the scan as sent, without a check against the list; no host counts as a
// failed scan.
CString RebuildDatabases(CServerHost* host, int id) {
  if (host && host->ScanPackages(id)) return u"<message type='success'>資料庫重建成功！</message>";
  return u"<message type='error'>資料庫重建失敗！</message>";
}

// The answer of a sub-verb that changes the store.
CString ChangeLibrary(CServerHost* host, int subVerb, CLocalLibrary* library, const CServerRequest& request)
    REQUIRES(CBookStore::GetLock()) {
  switch (subVerb) {
    case RequestSubVerb::kClear: return ClearDatabase(library, request.GetIntParam(u"lib_id"));
    case RequestSubVerb::kAdd: return AddDatabase(library);
    // Only RECONSTRUCT arrives here, as the caller passes on just three sub-verbs.
    default: return RebuildDatabases(host, request.GetIntParam(u"lib_id"));
  }
}

}  // namespace

void AnswerLibRequest(CServerContext& context, const CAdminCaller& caller, CServerRequest& request,
                      CServerResponse& response) {
  // Null when the store is not a local library; the cases below then answer with an empty list or
  // an error.
  CLocalLibrary* library = dynamic_cast<CLocalLibrary*>(context.Store());
  const int subVerb = request.GetSubVerbCode();
  switch (subVerb) {
    case RequestSubVerb::kGetList:
      response.SetBody(0, library ? library->DatabaseListXml() : DatabaseListXml({}), u"text/xml");
      return;
    case RequestSubVerb::kGet:
      response.SetXmlBody(0, IsListedId(request.GetIntParam(u"database_id"), MaxDatabaseId(library))
                                 ? u"<message type='success'>資料庫正確！</message>"
                                 : u"<message type='error'>資料庫ID不正確！</message>");
      return;
    case RequestSubVerb::kClear:
    case RequestSubVerb::kAdd:
    case RequestSubVerb::kReconstruct:
      response.SetXmlBody(0, caller.MayChangeServer() ? ChangeLibrary(context.Host(), subVerb, library, request)
                                                      : CString(kAdminRefusalMessage));
      return;
    default: return;
  }
}
