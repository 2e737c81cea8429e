// What a store folder holds besides its book databases: the folders the local connection keeps,
// and the files a new store starts with.
#pragma once

#include "platform/cstring.h"

// The local client of a new store's "rights.xml", which the local accounts belong to.
inline constexpr char16_t kLocalClientName[] = u"本機";

// Makes the folders "cache", "home", "package", "storage" and "construct" in dataFolder (ending in
// a separator); existing ones are no error. True when all of them exist and the data folder was
// synced after any of them was made.
bool MakeStoreFolders(const CString& dataFolder);

// Makes what a new store lacks before its first database: the folders (MakeStoreFolders),
// "rights.xml" with one local client that admits its accounts from anywhere, one session at a
// time, and no account, and the class scheme "c_pmwt.xml" (四庫全書 with the classes of the
// sample books). An existing file is never written. True when everything is there.
bool MakeNewStoreFiles(const CString& dataFolder);

// Gives the local account name the password in the open store's rights database (the local
// connection started): makes the account in group, under the local client (made when missing),
// when there is none of that name; sets its password when it is of group. Under the store lock.
// 0; status::kUserNameInUse when the name belongs to an account of another group; the rights
// database's status when it cannot be changed (rights.xml as it was).
int SetLocalAccount(const CString& name, const CString& password, int group);

// True when the open store is still as MakeNewStoreFiles left it: its rights database holds the
// local client and no account at all, so no one can log in until an account is given (a first
// start cut short between making the store and giving it the account). Under the store lock.
bool StoreAwaitsItsFirstAccount();
