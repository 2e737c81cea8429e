#include "ui/app/offline_connection.h"

#include "common/error_log.h"
#include "common/error_text.h"
#include "common/path_text.h"
#include "common/status_codes.h"
#include "platform/file_system.h"
#include "service/local/local_start.h"
#include "service/local/new_store.h"
#include "service/local/offline_account.h"
#include "service/local/store_packages.h"
#include "ui/platform/fs_operation_words.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/shown_error_text.h"
#include "ui/platform/ui_text.h"

namespace {

// What the library's refusal means to the user, with the file or folder it concerns.
CString DescribeStoreFault(const CUiTexts& texts, const CString& dataFolder, const CStoreFault& fault) {
  switch (fault.kind) {
    case StoreFault::kDamaged:
      return texts.GetUiText(u"file_damaged") + fault.path + u"\n" + texts.GetUiText(u"files_unchanged");
    case StoreFault::kUnreadable:
      return texts.GetUiText(u"file_unreadable") + fault.path + u"\n" + fault.cause.Text(FsOperationWords(texts)) +
             u"\n" + texts.GetUiText(u"file_unreadable_check");
    case StoreFault::kNoDatabase:
      // Over books the missing file is to be brought back, not a new library made.
      if (HoldsBookPackages(dataFolder)) {
        return texts.GetUiText(u"library_has_packages") + dataFolder + u"\n" + texts.GetUiText(u"missing_file") +
               fault.path + u"\n" + texts.GetUiText(u"files_unchanged");
      }
      return texts.GetUiText(u"library_missing") + dataFolder + u"\n" + texts.GetUiText(u"missing_file") + fault.path +
             u"\n" + texts.GetUiText(u"library_choose");
    case StoreFault::kNotMade: return texts.GetUiText(u"library_not_made") + dataFolder;
    case StoreFault::kNone: break;
  }
  return CString();
}

// Gives a store made now the account the reader logs in with. 0, or the failing status.
int GiveAccountToNewStore(const CString& profileFolder) {
  COfflineAccount account;
  const int loaded = LoadOfflineAccount(profileFolder, &account);
  return loaded != 0 ? loaded : GiveAccountToStore(account);
}

// Opens the process's error log on the store's "log/error.log", so that what the start and the
// reading find damaged is on record. A folder without log/ holds no store yet and is left as it is.
void OpenStoreErrorLog(const CString& dataFolder) {
  const CString logFolder = dataFolder + u"log";
  if (!orvi::GetFileSystem().Stat(ToFsPath(logFolder)).isFolder) return;
  CErrorLog::GetInstance()->Open(logFolder + u"/" + kErrorLogFileName, CErrorLog::kFatal);
}

}  // namespace

std::unique_ptr<CDataSource> OpenLocalConnection(const COfflineFolders& folders, CString* problem) {
  const CUiTexts texts(folders.programFolder, folders.codePage);
  // The connection keeps the question for its later opens, so the answer outlives this call.
  auto wanted = std::make_shared<bool>(false);
  CLocalConnectionSettings settings;
  settings.confirmation = [wanted, texts, folder = folders.dataFolder](const CString& question) {
    // The library's question is its own text; the interface texts hold it in each language.
    *wanted = AfxMessageBox(texts.GetShownText(question) + u"\n" + folder, MB_YESNO | MB_ICONQUESTION) == IDYES;
    return *wanted;
  };
  OpenStoreErrorLog(folders.dataFolder);
  std::unique_ptr<CLocalConnection> connection;
  CStoreFault fault;
  const int status = StartLocalConnection(folders.profileFolder, folders.programFolder, folders.dataFolder, settings,
                                          &connection, problem, &fault);
  if (fault.kind != StoreFault::kNone) {
    *problem = DescribeStoreFault(texts, folders.dataFolder, fault);
    return nullptr;
  }
  // Only the cipher file's refusals come with a problem text of their own.
  const bool cipherRefused = status == status::kFileNotFound || status == status::kSystemFileWrong ||
                             status == status::kSystemConfigWrong;
  if (status != 0 && !cipherRefused) *problem = GetShownErrorText(texts, status);
  // A first start cut short after the store was made leaves it without an account: finish it.
  if (connection && (*wanted || StoreAwaitsItsFirstAccount())) {
    if (const int given = GiveAccountToNewStore(folders.profileFolder); given != 0) {
      *problem = texts.GetUiText(u"library_not_made") + folders.dataFolder + u"\n" + GetShownErrorText(texts, given);
      return nullptr;
    }
  }
  return connection;
}
