// Opening the offline connection: the in-process server over the local store.
#pragma once

#include <functional>
#include <memory>

#include "platform/cstring.h"
#include "service/client/data_source.h"

// The folders and port the offline connection opens on (each folder ends in a separator), and
// the interface's code page for its questions and messages.
struct COfflineFolders {
  CString profileFolder;  // the per-user folder, with the cipher settings and the offline account
  CString programFolder;
  CString dataFolder;  // the store
  int port = 0;
  int codePage = 950;
};

// Makes and prepares the process's offline connection; null, with *problem saying why when it
// can, when it cannot be opened. Tests put one over the fake connection in its place.
using OfflineConnector = std::function<std::unique_ptr<CDataSource>(const COfflineFolders& folders, CString* problem)>;

// The real one: the request server's services and handlers and the local connection
// (StartLocalConnection). When the data folder holds no store, asks whether to make a new empty
// one there: no leaves the folder as it was and says what is missing where; yes makes the store
// and gives it the account of the per-user "offline_account.xml". A folder that holds book
// packages is never asked about: the start ends saying the store's file is missing over books. A store that refuses to
// open is named with the file and the reason, in the interface language.
std::unique_ptr<CDataSource> OpenLocalConnection(const COfflineFolders& folders, CString* problem);
