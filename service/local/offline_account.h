// The local account that the offline mode logs in with. The sample-library set-up makes the
// account (group 201) in the store's "rights.xml" and writes its name and password here, in a
// file of the per-user folder that only its owner may read; nothing is built into the program.
// The reader's offline start reads the file, and gives its account to a store it makes.
//
// The file is XML: <offline_account name="..." password="..."/>.
#pragma once

#include "platform/cstring.h"

// The file's name inside the per-user folder.
inline constexpr char16_t kOfflineAccountFileName[] = u"offline_account.xml";

// The group of the local account.
inline constexpr int kLocalAccountGroup = 201;

struct COfflineAccount {
  CString name;
  CString password;
};

// Reads the account from profileFolder (ending in a separator). 0; status::kFileNotFound
// when the file is missing or unreadable; status::kSystemFileWrong when group or others may
// use it; status::kSystemConfigWrong when it names no account or no password. *account is
// set only on success.
int LoadOfflineAccount(const CString& profileFolder, COfflineAccount* account);

// Writes the account file for the set-up (mode 0600). False when it cannot be written.
bool SaveOfflineAccount(const CString& profileFolder, const COfflineAccount& account);

// Gives the open store the account, in kLocalAccountGroup (SetLocalAccount: made when missing,
// else given the password). 0, or SetLocalAccount's failing status.
int GiveAccountToStore(const COfflineAccount& account);
