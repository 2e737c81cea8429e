// Test support: an in-memory SQLite database as the reference order of the sorted indexes
// (NOCASE folds ASCII A-Z to lower case and compares the rest bytewise, as CompareKeys does
// for texts without supplementary characters).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cstring.h"

namespace orvi::test {

// A parameter of a query: an integer or a text.
struct SqlValue {
  SqlValue(int64_t number) : isText(false), number(number) {}  // NOLINT: implicit by design
  SqlValue(const CString& text) : isText(true), text(text.ToUtf8()) {}  // NOLINT
  bool isText;
  int64_t number = 0;
  std::string text;
};

class SqliteOracle {
 public:
  SqliteOracle() { EXPECT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK); }
  ~SqliteOracle() { sqlite3_close(m_db); }
  SqliteOracle(const SqliteOracle&) = delete;
  SqliteOracle& operator=(const SqliteOracle&) = delete;

  // Runs a statement with its parameters; fails the test when SQLite refuses it.
  void Run(const std::string& sql, const std::vector<SqlValue>& values = {}) {
    sqlite3_stmt* statement = Prepare(sql, values);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(m_db);
    sqlite3_finalize(statement);
  }

  // The first column of every result row, as integers.
  std::vector<int32_t> Column(const std::string& sql, const std::vector<SqlValue>& values = {}) {
    std::vector<int32_t> out;
    sqlite3_stmt* statement = Prepare(sql, values);
    while (sqlite3_step(statement) == SQLITE_ROW) out.push_back(sqlite3_column_int(statement, 0));
    sqlite3_finalize(statement);
    return out;
  }

 private:
  sqlite3_stmt* Prepare(const std::string& sql, const std::vector<SqlValue>& values) {
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(m_db);
    for (size_t i = 0; i < values.size(); ++i) {
      const int at = static_cast<int>(i) + 1;
      if (values[i].isText) {
        sqlite3_bind_text(statement, at, values[i].text.c_str(), -1, SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_int64(statement, at, values[i].number);
      }
    }
    return statement;
  }

  sqlite3* m_db = nullptr;
};

// The items of a CIntArray, for comparisons.
template <typename IntArray>
std::vector<int32_t> Items(const IntArray& array) {
  return std::vector<int32_t>(array.begin(), array.end());
}

}  // namespace orvi::test
