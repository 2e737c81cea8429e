/*
 * Prepares a store's data folder on disk and manages the first account in its rights database. The
 * file half works on plain paths and takes no lock, and each step passes over what is there
 * already, so a set-up cut short can be run again. The account half holds the book store's lock
 * from its first lookup to its last change, so no other holder of that lock can come between them.
 */
#include "service/local/new_store.h"

#include "common/file_util.h"
#include "common/folders.h"
#include "common/path_text.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "platform/file_system.h"
#include "service/library/book_store.h"
#include "service/server/rights_database.h"

namespace {

constexpr const char16_t* kStoreFolders[] = {u"cache", u"home", u"package", u"storage", u"construct"};

// The client's name must stay equal to kLocalClientName: StoreAwaitsItsFirstAccount looks it up by
// that name and would report false for a new store if they differed.
constexpr char16_t kRightsXml[] =
    u"<?xml version=\"1.0\"?>\r\n<rights SessionID=\"0\" maxID=\"1\" maxInterval=\"3600\"><clients>"
    u"<client id=\"1\" name=\"本機\" maxUser=\"1\" access=\"2\"/></clients><users/><blacklist/></rights>\r\n";

// The classes of a new library; a book of no class goes to 未分類 (9).
constexpr char16_t kClassScheme[] =
    u"<classify unclassify='9'><item name='四庫全書' ID='1'  >\r\n"
    u"<item name='經部' ID='2'  >\r\n"
    u"<item name='詩類' ID='12'  />\r\n"
    u"<item name='四書類' ID='16'  />\r\n"
    u"</item><item name='集部' ID='5'  >\r\n"
    u"<item name='總集類' ID='27'  />\r\n"
    u"</item><item name='未分類' ID='9'  />\r\n"
    u"</item></classify>";

bool WriteIfMissing(const CString& path, const char16_t* text) {
  return FileExists(path) || WriteUnicodeTextFile(path, text) == 1;
}

}  // namespace

bool MakeStoreFolders(const CString& dataFolder) {
  bool made = true;
  bool added = false;
  for (const char16_t* folder : kStoreFolders) {
    const CString path = dataFolder + folder;
    // Looked up before the folder is made, since afterwards a new one cannot be told from an old
    // one.
    added = added || !orvi::GetFileSystem().Stat(ToFsPath(path)).isFolder;
    // The call stands left of the &&, so one failure does not keep the later folders from being
    // tried.
    made = CreateFolderPath(path) == 1 && made;
  }
  // A new folder is an entry of the data folder: unsynced, a power cut takes it with what was
  // committed in it.
  return made && (!added || orvi::GetFileSystem().SyncFolder(ToFsPath(dataFolder)));
}

bool MakeNewStoreFiles(const CString& dataFolder) {
  return MakeStoreFolders(dataFolder) && WriteIfMissing(dataFolder + u"rights.xml", kRightsXml) &&
         WriteIfMissing(dataFolder + u"c_pmwt.xml", kClassScheme);
}

bool StoreAwaitsItsFirstAccount() {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& rights = *CRightsDatabase::GetInstance();
  return rights.GetAccounts().empty() && rights.FindClientIdByName(kLocalClientName) > 0;
}

int SetLocalAccount(const CString& name, const CString& password, int group) {
  CScopedLock hold(&CBookStore::GetLock());
  CRightsDatabase& rights = *CRightsDatabase::GetInstance();
  const int id = rights.FindUserIdByName(name);
  if (id > 0) {
    const CUserRecord* user = rights.FindUserById(id);
    // The group is compared before the password changes, so an account of another group keeps its
    // own.
    if (!user || user->m_group != group) return status::kUserNameInUse;
    return rights.SetPassword(id, password) == 1 ? 0 : status::kXmlDamaged;
  }
  // The client comes before the account because AddUser takes its id.
  int client = rights.FindClientIdByName(kLocalClientName);
  if (client <= 0) client = rights.AddClient(kLocalClientName, 1, 2, CString(), CString(), 0, CString());
  if (client <= 0) return status::kXmlDamaged;
  const int added =
      rights.AddUser(name, password, group, 1, 0, 0, CString(), client, CString(), CString(), u"offline reader");
  return added > 0 ? 0 : added;
}
