// The book table in the table layer, as the book store keeps its tables: a database
// (CStoreDatabase) of one table in an item store, opened read-write, with a sort index on the
// key and the DOI, a key-sort index on the year and a classification index on the class path
// (its scheme "PMWT" must be registered before Open). Nothing is synced.
#pragma once

#include <memory>
#include <string>

#include "bench/tables/book_engine.h"
#include "storage/tables/store_database.h"

class CTableBooks : public CBookEngine {
 public:
  // The database at path, opened as an item store of kind (made as one by Create); data gives
  // each row's class path and must outlive the engine.
  CTableBooks(std::string path, int kind, const CBookData& data);
  ~CTableBooks() override { Close(); }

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

 private:
  // Finds the table and its columns in the open database; false when one is missing.
  bool FindColumns();

  const CString m_path;
  const int m_kind;
  const CBookData& m_data;
  std::unique_ptr<CStoreDatabase> m_database;
  CStoreTable* m_table = nullptr;  // owned by m_database
  // The column positions, found once at open.
  int m_key = -1;
  int m_doi = -1;
  int m_year = -1;
  int m_class = -1;
  int m_title = -1;
};
