#include "ui/app/offline_connection.h"

#include "common/error_text.h"
#include "service/local/local_start.h"

std::unique_ptr<CDataSource> OpenLocalConnection(const COfflineFolders& folders, CString* problem) {
  std::unique_ptr<CLocalConnection> connection;
  const int status = StartLocalConnection(folders.profileFolder, folders.programFolder, folders.dataFolder, {},
                                          &connection, problem);
  if (status != 0 && problem->IsEmpty()) *problem = GetErrorText(status);
  return connection;
}
