// The start of the offline mode: the session cipher, the request server's handlers, the
// local connection (which installs the request services over its server context) and the
// local library, in the order each needs the ones before it.
#pragma once

#include <memory>

#include "platform/cstring.h"
#include "service/library/local_library.h"
#include "service/local/local_connection.h"

// Installs ParseSessionToken (session_token.h) on the process's rights database, under the
// store lock, as the token reader of CDataSource (CheckSessionToken). Called once at
// start-up; any thread.
void RegisterSessionTokenParser();

// Starts the offline mode over the data folder (the store folder) and the program folder
// (its stylesheets), reading the cipher settings of the per-user folder:
//  1. the cipher settings file installs the session cipher; when the file does not exist,
//     a random session key for this run only is kept in memory (never written) and the
//     error log says once that passwords stored in the old form cannot be checked;
//  2. the log-in, content, data, full-text, search and administration handlers and the
//     session token reader;
//  3. the local connection (RegisterLocalConnection with settings, whose importer is
//     ImportPackageFile unless settings name one) and the local library as the factories of
//     CDataSource and CBookStore;
//  4. the connection made by CDataSource::GetInstance(0), which installs the store's
//     request services while it lives, and initialised on the folders.
// 0 with *connection the process's connection (owned by the caller). Otherwise no
// connection is kept: the cipher file's status (status::kFileNotFound for a file that
// exists but cannot be read, status::kSystemFileWrong for its mode,
// status::kSystemConfigWrong for its content) with *problem saying what is wrong, the file
// left as it was; status::kNoDataSource when the connection cannot be made (another kind
// exists already); status::kWrongDataPath when the store does not open, with *fault (when
// given) saying why and *problem naming the file. At start-up, before any other thread uses the
// server.
int StartLocalConnection(const CString& userFolder, const CString& programFolder, const CString& dataFolder,
                         const CLocalConnectionSettings& settings, std::unique_ptr<CLocalConnection>* connection,
                         CString* problem = nullptr, CStoreFault* fault = nullptr);
