#include "ui/app/offline_connection.h"

#include "common/error_text.h"
#include "common/status_codes.h"
#include "service/local/local_start.h"
#include "ui/platform/message_sink.h"

std::unique_ptr<CDataSource> OpenLocalConnection(const COfflineFolders& folders, CString* problem) {
  CLocalConnectionSettings settings;
  // The store asks before it makes a new empty database in place of one it cannot open.
  settings.confirmation = [](const CString& question) {
    return AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
  };
  std::unique_ptr<CLocalConnection> connection;
  const int status = StartLocalConnection(folders.profileFolder, folders.programFolder, folders.dataFolder,
                                          settings, &connection, problem);
  // Only the cipher file's refusals come with a problem text of their own.
  const bool cipherRefused = status == status::kFileNotFound || status == status::kSystemFileWrong ||
                             status == status::kSystemConfigWrong;
  if (status != 0 && !cipherRefused) *problem = GetErrorText(status);
  return connection;
}
