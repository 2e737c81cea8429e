// tree_bench's offline library: a new store of books in one class, "集部/總集類", made directly
// through the library's AddBook (a book record each, no chapters), and the local connection over
// it, logged in and made the process's connection, as the reader in offline mode has it.
#pragma once

#include <memory>
#include <string>

#include "service/local/local_connection.h"

// Adds books records "书N" (DOIs of BookDoi) to "集部/總集類" of database 1 of the store
// folder, directly through the library; false when the store cannot be opened or a book added.
bool AddClassBooks(const std::string& store, int books);

class COfflineLibrary {
 public:
  static constexpr const char16_t* kClassName = u"總集類";

  // False, with the reason on stderr, when the store or the connection cannot be made.
  bool Make(int books);
  ~COfflineLibrary();

 private:
  std::string m_work;
  std::unique_ptr<CLocalConnection> m_connection;
};
