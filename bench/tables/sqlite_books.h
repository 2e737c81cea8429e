// The book table in SQLite, set up as one who knows it would for one reader and writer: a
// rollback journal with the exclusive locking mode, no syncing (the table layer does not sync
// either), a page cache of 256 MiB, 1 GiB of mmap, temporary data in memory, prepared statements,
// every Add up to the next Flush in one transaction, and the row number as the integer primary
// key. A table of the count of rows per class is kept by triggers (CountClassesKept). The class is kept as its node id,
// which the scheme numbers in pre-order, so a class and everything below it is one id range. The indexes (the DOI with
// NOCASE, as the table compares it) are made after the rows of a new table, in the same
// transaction. The prior form (kPrior) makes them before the rows and keeps the class as its
// path text, filtered by prefix.
#pragma once

#include <sqlite3.h>

#include <string>
#include <unordered_map>

#include "bench/tables/book_engine.h"

class CSqliteBooks : public CBookEngine {
 public:
  enum class Form { kExpert, kPrior };
  // The settings every form uses, as the output states them.
  static const char* Settings();

  // data gives the node id of each class path; it must outlive the engine.
  CSqliteBooks(std::string path, const CBookData& data, Form form);
  ~CSqliteBooks() override { Close(); }

  bool Create() override;
  bool Open() override;
  void Close() override;
  bool Add(std::span<const BookRow* const> rows) override;
  bool Flush() override;
  std::vector<int32_t> FindKey(int32_t key) override;
  std::vector<int32_t> FindDoi(std::u16string_view doi, std::string_view doiUtf8) override;
  std::vector<int32_t> FindYears(int32_t first, int32_t last) override;
  std::vector<int32_t> FilterClass(const BookClass& bookClass) override;
  std::vector<int32_t> CountClasses() override;
  // CountClasses' answer, read from the count table the triggers keep.
  std::vector<int32_t> CountClassesKept();

 private:
  bool Connect(int flags);
  // Makes the indexes the prior form made at creation, when the expert form has not yet.
  bool MakeIndexes();
  // The first column of every row the statement gives, after which it is reset.
  std::vector<int32_t> Rows(sqlite3_stmt* statement);
  // The counts by node id of the (class, count) rows the statement gives, after which it is reset.
  std::vector<int32_t> Counts(sqlite3_stmt* statement);

  const std::string m_path;
  const CBookData& m_data;
  const Form m_form;
  std::vector<int32_t> m_lastBelow;  // by node id: the highest id of its class and the classes below it
  bool m_indexesMade = false;
  std::unordered_map<std::string, int32_t> m_classIds;  // node id by class path
  int32_t m_highestId = 0;
  sqlite3* m_db = nullptr;
  bool m_inTransaction = false;
  int32_t m_nextRow = 0;
  sqlite3_stmt* m_insert = nullptr;
  sqlite3_stmt* m_byKey = nullptr;
  sqlite3_stmt* m_byDoi = nullptr;
  sqlite3_stmt* m_byYears = nullptr;
  sqlite3_stmt* m_byClass = nullptr;
  sqlite3_stmt* m_classCounts = nullptr;
  sqlite3_stmt* m_keptCounts = nullptr;
};
