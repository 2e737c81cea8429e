#include "tools/sample_library/sample_library.h"

#include <pwd.h>
#include <sodium.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "common/error_text.h"
#include "common/file_util.h"
#include "common/folders.h"
#include "common/path_text.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "service/client/product_identity.h"
#include "service/library/book_store.h"
#include "service/local/ebook_upload.h"
#include "service/local/local_start.h"
#include "service/local/new_store.h"
#include "service/local/offline_account.h"
#include "service/server/session_token.h"
#include "tools/book_package/package_writers.h"
#include "tools/sample_library/sample_books.h"

namespace {

constexpr int kPasswordLength = 24;

int Failed(int status, const CString& text, CString* problem) {
  *problem = text;
  return status;
}

// The account is named after the user, when the name can be one.
CString AccountName() {
  const struct passwd* user = getpwuid(getuid());
  const CString name = user && user->pw_name ? CString::FromUtf8(user->pw_name) : CString();
  return IsTokenAccountName(name) ? name : CString(u"reader");
}

CString RandomPassword() {
  static constexpr char16_t kLetters[] = u"abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  CString password;
  for (int i = 0; i < kPasswordLength; ++i) {
    password += kLetters[randombytes_uniform(static_cast<uint32_t>(std::size(kLetters) - 1))];
  }
  return password;
}

// Logs the account in and out again as the reader does; the log-in's status.
int CheckLogin(CDataSource& connection, const COfflineAccount& account) {
  int length = 0;
  CString token;
  const int id = connection.Login(account.name, account.password, kProductId, connection.GetSessionNumber(),
                                  kLocalAccountGroup, kClientVersion, length, token, CString());
  if (id > 0) connection.Logout(id, connection.GetSessionNumber());
  return id;
}

// The account of the per-user file logs in to this store, made in it when the file is missing.
// A file that loads is kept and its account given to this store, so the libraries set up before
// keep working; one that does not load is left for the user to mend.
int EnsureAccount(CDataSource& connection, const CString& profileFolder, CSampleLibraryReport* report,
                  CString* problem) {
  const CString path = profileFolder + kOfflineAccountFileName;
  COfflineAccount account;
  const int loaded = LoadOfflineAccount(profileFolder, &account);
  if (loaded == 0 && CheckLogin(connection, account) > 0) return 0;
  const bool missing = loaded == status::kFileNotFound && !FileExists(path);
  if (loaded != 0 && !missing) {
    return Failed(loaded,
                  path + u": " + GetErrorText(loaded) +
                      u"; mend it (docs/formats/offline_account_xml.md) or remove it to make a new account",
                  problem);
  }
  if (missing) account = {AccountName(), RandomPassword()};
  if (const int set = GiveAccountToStore(account); set != 0) {
    return Failed(set, u"the local account cannot be made: " + GetErrorText(set), problem);
  }
  if (missing && !SaveOfflineAccount(profileFolder, account)) {
    return Failed(status::kFailed, u"cannot write " + path, problem);
  }
  report->accountMade = missing;
  const int login = CheckLogin(connection, account);
  return login > 0 ? 0 : Failed(login, u"the local account does not log in: " + GetErrorText(login), problem);
}

int ImportBook(CDataSource& connection, const CString& packageFolder, const CSampleBook& sample, CString* problem) {
  CBookPackage book;
  if (const int read = ReadSampleBook(packageFolder, sample, &book, problem); read != 0) return read;
  return ImportBookAsEbooks(connection, std::move(book), problem);
}

bool IsInStore(const CString& doi) {
  CScopedLock hold(&CBookStore::GetLock());
  return CBookStore::GetInstance()->FindDatabaseOfDoi(doi) >= 1;
}

// A book whose import stopped midway (its text in without its pictures) goes again, so that the
// next run imports it whole; the files it left go at the next start.
void DropBook(const CString& doi) {
  CScopedLock hold(&CBookStore::GetLock());
  CBookStore* store = CBookStore::GetInstance();
  if (const int database = store->FindDatabaseOfDoi(doi); database >= 1) store->DeleteBook(database, doi);
}

int CopyLicence(const CSampleLibraryFolders& folders, CString* problem) {
  if (FileExists(folders.dataFolder + kLicenceFileName)) return 0;
  std::vector<uint8_t> licence;
  const CString from = folders.packageFolder + u"LICENSE";
  if (!orvi::ReadWholeFile(orvi::GetFileSystem(), ToFsPath(from), &licence)) {
    return Failed(status::kFileNotFound, from + u": cannot be read", problem);
  }
  const CString to = folders.dataFolder + kLicenceFileName;
  if (WriteFileData(licence.data(), static_cast<int>(licence.size()), to, 1) != 1) {
    return Failed(status::kFailed, u"cannot write " + to, problem);
  }
  return 0;
}

}  // namespace

int BuildSampleLibrary(const CSampleLibraryFolders& folders, CSampleLibraryReport* report, CString* problem) {
  *report = {};
  if (!CreateFolderPath(folders.dataFolder) || !CreateFolderPath(folders.profileFolder) ||
      !MakeNewStoreFiles(folders.dataFolder)) {
    return Failed(status::kWrongDataPath, u"cannot make the store folder " + folders.dataFolder, problem);
  }
  CLocalConnectionSettings settings;
  settings.confirmation = [](const CString&) { return true; };  // a new store makes its first database
  std::unique_ptr<CLocalConnection> connection;
  CString startProblem;
  const int started = StartLocalConnection(folders.profileFolder, folders.programFolder, folders.dataFolder, settings,
                                           &connection, &startProblem);
  if (started != 0) {
    return Failed(started, startProblem.IsEmpty() ? GetErrorText(started) : startProblem, problem);
  }
  if (const int account = EnsureAccount(*connection, folders.profileFolder, report, problem); account != 0) {
    return account;
  }
  for (const CSampleBook& sample : SampleBooks()) {
    if (IsInStore(sample.doi)) continue;
    if (const int imported = ImportBook(*connection, folders.packageFolder, sample, problem); imported != 0) {
      DropBook(sample.doi);
      return imported;
    }
    // Each book is committed once it is whole, so that a stop later keeps it.
    if (const int flushed = connection->FlushAllWithStatus(kEbookTargetDatabase); flushed != 0) {
      return Failed(flushed, GetErrorText(flushed), problem);
    }
    ++report->booksImported;
  }
  return CopyLicence(folders, problem);
}

int ImportBookAsEbooks(CDataSource& connection, CBookPackage book, CString* problem) {
  // The text e-book first: its image e-book goes beside the book imported.
  const CBookPackage images = SplitImagePackage(&book);
  for (const CBookPackage* package : {const_cast<const CBookPackage*>(&book), &images}) {
    const CString ebook = orvi::CreateTempFile(u".okb");
    if (ebook.IsEmpty()) return Failed(status::kFailed, u"no private temporary file for the e-book", problem);
    int result = WriteBookPackage(*package, PackageFormat::kEbook, ebook);
    if (result == status::kOk) result = UploadAndImportEbook(connection, ebook);
    ForceDeleteFile(ebook);
    if (result != status::kOk) {
      return Failed(result, u"cannot import " + book.doi + u": " + GetErrorText(result), problem);
    }
  }
  return 0;
}
