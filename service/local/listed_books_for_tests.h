// Test support for the tests that stop a job midway and start the reader again: what the started
// offline library shows of its books as the reader asks for them (each chapter's page by
// ZPM_DOCUMENT, the page table by ZPM_DATA of "__PAGE_INFO"), and the package files that no book
// it lists holds. Header only; the thread that uses the connection.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/path_pieces.h"
#include "common/scoped_lock.h"
#include "service/client/product_identity.h"
#include "service/library/book_package_reader.h"
#include "service/library/global_id.h"
#include "service/local/local_connection.h"
#include "service/local/offline_account.h"
#include "service/local/store_files.h"
#include "tests/support/fault_file_system.h"

namespace orvi::test {

// Logs in with the account of the per-user file in profileFolder, as the reader does; true when it
// logs in.
inline bool LogInWithAccountFile(CLocalConnection& connection, const CString& profileFolder) {
  COfflineAccount account;
  if (LoadOfflineAccount(profileFolder, &account) != 0) return false;
  int length = 0;
  CString token;
  return connection.Login(account.name, account.password, kProductId, connection.GetSessionNumber(), kLocalAccountGroup,
                          kClientVersion, length, token, CString()) > 0;
}

// The reply's bytes of a request sent as the reader sends its byte requests ("user~<token>@" and
// the request); "" when it is refused.
inline std::string ReaderReply(CLocalConnection& connection, const CString& request) {
  int kind = 0;
  int length = 0;
  CString type;
  std::unique_ptr<BYTE[]> buffer;
  const CString sent = u"user~" + connection.GetSessionToken() + u"@" + request;
  if (connection.SendRequest(sent, kind, type, length, buffer) != 0 || !buffer) return "";
  return std::string(reinterpret_cast<const char*>(buffer.get()), static_cast<size_t>(length));
}

// What a book reads: each chapter entry's page, and under kPageTableEntry its page table.
using BookReads = std::map<std::u16string, std::string>;
inline constexpr char16_t kPageTableEntry[] = u"__PAGE_INFO";
// Book DOIs to their chapter entries, and to what they read.
using BookEntries = std::map<std::u16string, std::vector<std::u16string>>;
using ListedBooks = std::map<std::u16string, BookReads>;

// The books of books the library lists, each as it reads; the connection logged in.
inline ListedBooks ReadListedBooks(CLocalConnection& connection, const BookEntries& books) {
  ListedBooks listed;
  for (const auto& [doi, entries] : books) {
    {
      CScopedLock hold(&CBookStore::GetLock());
      if (CBookStore::GetInstance()->GetBookIdByDoi(CString(doi)) < 0) continue;
    }
    BookReads& reads = listed[doi];
    for (const std::u16string& entry : entries) {
      reads[entry] = ReaderReply(connection, u"request~ZPM_DOCUMENT@doi~" + CString(doi + u"/" + entry) + u"@");
    }
    reads[kPageTableEntry] = ReaderReply(connection, u"request~ZPM_DATA@doi~" + CString(doi) + u"/__PAGE_INFO@");
  }
  return listed;
}

// The files of database 1's package folder that no book of dois the store lists holds: its
// container and the image package beside it (the books of these tests are containers).
inline std::vector<std::string> StrayPackageFiles(const FaultFileSystem& fs, const std::vector<std::u16string>& dois) {
  std::set<std::string> held;
  std::string folder;
  {
    CScopedLock hold(&CBookStore::GetLock());
    CBookStore& store = *CBookStore::GetInstance();
    folder = GetFolderPath(store.GetPackagePath(1, 0, kCacheKindContainer)).ToUtf8();
    for (const std::u16string& doi : dois) {
      const int bookId = store.GetBookIdByDoi(CString(doi));
      if (bookId < 0) continue;
      const CString package = store.GetPackagePath(1, RowOfGlobalId(bookId), kCacheKindContainer);
      held.insert({package.ToUtf8(), ImagePackagePath(package).ToUtf8()});
    }
  }
  std::vector<std::string> strays;
  for (const std::string& path : fs.ListTree()) {
    if (path.rfind(folder, 0) == 0 && path.back() != '/' && !held.contains(path)) strays.push_back(path);
  }
  return strays;
}

}  // namespace orvi::test
