/*
 * Builds the offline mode in one pass, with StartLocalConnection as the single way in. The session
 * cipher comes first, so a refused cipher file ends the start before a handler or factory is
 * registered or a data folder is touched. Next come the handlers, the token reader and the
 * factories, and only then is the connection made and initialised on the folders. The helpers
 * above it choose between the file's cipher and a random one, and turn the library's open fault
 * into text. Failures come back as a status.
 */
#include "service/local/local_start.h"

#include <sodium.h>

#include "common/cipher_settings.h"
#include "common/error_log.h"
#include "common/file_util.h"
#include "common/path_pieces.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "service/library/local_library.h"
#include "service/local/package_import.h"
#include "service/server/admin_handler.h"
#include "service/server/classify_handler.h"
#include "service/server/content_handler.h"
#include "service/server/data_handler.h"
#include "service/server/history_handler.h"
#include "service/server/login_response.h"
#include "service/server/search_handler.h"
#include "service/server/session_cipher.h"
#include "service/server/session_token.h"
#include "service/server/stat_handler.h"

namespace {

// A session key and pad text for this run only. Tokens of other runs and passwords stored
// in the old form cannot be read with it; hashed passwords do not depend on it.
CCipherSettings RunOnlyCipherSettings() {
  CCipherSettings settings;
  randombytes_buf(settings.sessionKey, sizeof settings.sessionKey);
  for (int i = 0; i < CCipherSettings::kPadTextLength; ++i) {
    // randombytes_uniform(26) gives 0 to 25 evenly, so a 0 adds u'a' and a 25 adds u'z'.
    settings.padText += static_cast<char16_t>(u'a' + randombytes_uniform(26));
  }
  return settings;
}

int InstallSessionCipher(const CString& userFolder, CString* problem) {
  CCipherSettings settings;
  const int loaded = LoadCipherSettings(userFolder, &settings, problem);
  // The status alone does not settle it, as kFileNotFound also stands for a file that exists but
  // cannot be read. Only a file that is really absent gets the random key; an unreadable one falls
  // through and its status stops the start.
  if (loaded == status::kFileNotFound && !FileExists(JoinPath(userFolder, kCipherSettingsFileName))) {
    SetSessionCipherSettings(RunOnlyCipherSettings());
    CErrorLog::GetInstance()->Fatal(
        u"%s is missing: a session key for this run only; passwords stored in the old form cannot be checked--%s",
        kCipherSettingsFileName, userFolder);
    return 0;
  }
  if (loaded != 0) return loaded;
  SetSessionCipherSettings(settings);
  return 0;
}

// The set-up tools' words for a fault, after the file's path.
const char16_t* DescribeStoreFault(StoreFault kind) {
  switch (kind) {
    case StoreFault::kDamaged: return u": damaged; nothing was changed";
    case StoreFault::kUnreadable: return u": cannot be read; nothing was changed";
    case StoreFault::kNoDatabase: return u": missing, and no new library was wanted";
    case StoreFault::kNotMade: return u": a new library could not be made";
    case StoreFault::kNone: break;
  }
  return u"";
}

// Why the store did not open, copied under the store lock; none when there is no store.
CStoreFault StoreOpenFault() {
  // The result is a copy built before the lock is released, so the caller can read it without the
  // lock.
  CScopedLock hold(&CBookStore::GetLock());
  const CLocalLibrary* library = GetLocalLibrary();
  return library ? library->GetOpenFault() : CStoreFault{};
}

}  // namespace

void RegisterSessionTokenParser() {
  // Tokens are read from any thread: the reader takes the store lock for its look-up.
  CDataSource::SetSessionTokenParser([](const CString& token, int& sessionNumber) {
    CScopedLock hold(&CBookStore::GetLock());
    return ParseSessionToken(*CRightsDatabase::GetInstance(), token, sessionNumber);
  });
}

int StartLocalConnection(const CString& userFolder, const CString& programFolder, const CString& dataFolder,
                         const CLocalConnectionSettings& settings, std::unique_ptr<CLocalConnection>* connection,
                         CString* problem, CStoreFault* fault) {
  // Emptied first, so that each failing return leaves the caller with null, and a connection still
  // held there is destroyed before the next one is made.
  connection->reset();
  const int cipher = InstallSessionCipher(userFolder, problem);
  if (cipher != 0) return cipher;
  RegisterLoginHandler();
  RegisterContentHandler();
  RegisterDataHandler();
  RegisterClassifyHandler();
  RegisterSearchHandler();
  RegisterHistoryHandler();
  RegisterStatHandler();
  RegisterAdminHandler();
  RegisterSessionTokenParser();
  CLocalConnectionSettings withImport = settings;
  if (!withImport.importer) withImport.importer = ImportPackageFile;
  RegisterLocalConnection(withImport);
  InstallLocalLibrary();
  // The cast gives null both for no data source and for one of another kind; the latter is left
  // alone, not deleted.
  auto* made = dynamic_cast<CLocalConnection*>(CDataSource::GetInstance(0));
  if (!made) return status::kNoDataSource;
  // Owned from here on, so a failed Init destroys the connection on return while *connection stays
  // null.
  std::unique_ptr<CLocalConnection> owned(made);
  if (!owned->Init(u"", u"127.0.0.1", 0, programFolder, dataFolder)) {
    const CStoreFault refused = StoreOpenFault();
    // Gives, for instance, the database file's path followed by ": missing, and no new library was
    // wanted", then the cause in brackets if there is one. Without a path *problem stays as it
    // was.
    if (problem && !refused.path.IsEmpty()) {
      *problem = refused.path + DescribeStoreFault(refused.kind);
      if (!refused.cause.ok()) *problem += u" (" + refused.cause.Text() + u")";
    }
    if (fault) *fault = refused;
    return status::kWrongDataPath;
  }
  *connection = std::move(owned);
  return 0;
}
