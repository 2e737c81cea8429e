// One engine holding tables_bench's book table: the table layer or SQLite. Each engine keeps
// one database at its own path and is used from one thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "bench/tables/book_data.h"

class CBookEngine {
 public:
  virtual ~CBookEngine() = default;

  // Makes a new empty book table at the engine's path (replacing what was there) and keeps
  // it open. False when it cannot.
  virtual bool Create() = 0;
  // Opens the database at the engine's path and gets it ready for queries. False when it
  // cannot.
  virtual bool Open() = 0;
  // Closes the database (writing what is still held); nothing when it is not open.
  virtual void Close() = 0;
  // Appends the rows in their order: the first gets the next row number (0 in a new table).
  // Nothing reaches the disk before Flush (SQLite: all of them in one transaction).
  virtual bool Add(std::span<const BookRow* const> rows) = 0;
  // Writes what Add left in memory, as far as the engine goes without syncing (the table's
  // flush, SQLite's commit).
  virtual bool Flush() = 0;

  // The row numbers that answer each query, in the engine's order; the caller sorts them.
  // The row with the key.
  virtual std::vector<int32_t> FindKey(int32_t key) = 0;
  // The row with the DOI, ignoring the case of A-Z; doi and doiUtf8 are the same text.
  virtual std::vector<int32_t> FindDoi(std::u16string_view doi, std::string_view doiUtf8) = 0;
  // The rows of the years first..last.
  virtual std::vector<int32_t> FindYears(int32_t first, int32_t last) = 0;
  // The rows filed under the class or any class below it.
  virtual std::vector<int32_t> FilterClass(const BookClass& bookClass) = 0;
  // The number of rows filed under each node id of the scheme (exactly, not rolled up), one
  // entry per id from 0 to the highest.
  virtual std::vector<int32_t> CountClasses() = 0;
};
