// Global ids of books and chapters across the numbered book databases:
// (database number - 1) x kRowsPerDatabase + the row (a book's metadataID, a chapter's row in
// "content"). Databases are numbered 1..kMaxDatabaseNumber and hold rows below
// kRowsPerDatabase, so every id, and the limit one past the last, fits in int32.
//
// MakeGlobalId, DatabaseOfGlobalId and RowOfGlobalId compute in unsigned arithmetic and
// check nothing: a negative status read as an id names some far database. Check numbers,
// rows and ids with the IsValid functions before using them. All pure; any thread.
#pragma once

#include <cstdint>

// The rows one book database may hold; the step between databases in global ids.
inline constexpr int kRowsPerDatabase = 40000000;
// The highest database number (the administration's limit of 49 databases).
inline constexpr int kMaxDatabaseNumber = 49;
static_assert(static_cast<int64_t>(kMaxDatabaseNumber) * kRowsPerDatabase <= INT32_MAX,
              "every global id and the id limit fit in int32");

// True for database numbers 1..kMaxDatabaseNumber.
inline bool IsValidDatabaseNumber(int databaseNumber) {
  return databaseNumber >= 1 && databaseNumber <= kMaxDatabaseNumber;
}
// True for rows 0..kRowsPerDatabase - 1.
inline bool IsValidRow(int row) { return row >= 0 && row < kRowsPerDatabase; }
// True for the ids of valid rows of valid databases: 0..kMaxDatabaseNumber x kRowsPerDatabase - 1.
inline bool IsValidGlobalId(int id) { return id >= 0 && id < kMaxDatabaseNumber * kRowsPerDatabase; }

// The global id of a row of a database (database numbers from 1).
inline int MakeGlobalId(int databaseNumber, int row) {
  return static_cast<int>(static_cast<uint32_t>(databaseNumber - 1) * kRowsPerDatabase + static_cast<uint32_t>(row));
}
// The database number and the row of a global id, read in unsigned arithmetic.
inline int DatabaseOfGlobalId(int id) { return static_cast<int>(static_cast<uint32_t>(id) / kRowsPerDatabase + 1); }
inline int RowOfGlobalId(int id) { return static_cast<int>(static_cast<uint32_t>(id) % kRowsPerDatabase); }
