// The database layer: an SQLite connection over the file layer (sqlite_vfs.h), prepared
// statements whose values are always bound, never written into the SQL, and their rows.
//
// Errors come back as DbStatus values (SQLite's extended result code and a text naming the
// database and, when the file layer failed, its cause); nothing throws. A connection and its
// statements are used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "platform/cstring.h"

struct sqlite3;
struct sqlite3_stmt;

namespace orvi {

// A plain value: success, or a failure with SQLite's extended result code and its text.
class DbStatus {
 public:
  DbStatus() = default;
  // A failure; a code of 0 is taken as SQLITE_ERROR, so that a failure never reads as success.
  DbStatus(int code, std::string text);

  bool ok() const { return m_code == 0; }
  explicit operator bool() const { return ok(); }
  // SQLite's extended result code; 0 on success.
  int code() const { return m_code; }
  // "prepare on '/s/history.mdb': no such table: tblHistory"; "" on success.
  const std::string& Text() const { return m_text; }

 private:
  int m_code = 0;
  std::string m_text;
};

// One bound value: null, an integer, text, or a time value bound as its local time in the
// ISO text "YYYY-MM-DD hh:mm:ss" (so that dates compare and sort as text).
class CDbValue {
 public:
  CDbValue() = default;                                       // null
  CDbValue(const CString& text) : m_value(text) {}            // NOLINT(google-explicit-constructor)
  CDbValue(const char16_t* text) : m_value(CString(text)) {}  // NOLINT(google-explicit-constructor)
  static CDbValue Integer(int64_t value);
  // time: seconds since 1970-01-01 00:00:00 UTC.
  static CDbValue Date(int64_t time);

  bool IsNull() const { return std::holds_alternative<std::monostate>(m_value); }
  const std::variant<std::monostate, int64_t, CString>& value() const { return m_value; }

 private:
  std::variant<std::monostate, int64_t, CString> m_value;
};

// The values for a statement's placeholders ?1, ?2, ... in order.
using CDbParams = std::vector<CDbValue>;

// The ISO text CDbValue::Date binds for time; "" for a time without a local-time form.
std::string DbDateText(int64_t time);

enum class DbStep { kRow, kDone, kError };

// A prepared statement with its values bound. Owned by its caller; it must not outlive the
// database it was prepared on.
class CSqliteStatement {
 public:
  ~CSqliteStatement();
  CSqliteStatement(const CSqliteStatement&) = delete;
  CSqliteStatement& operator=(const CSqliteStatement&) = delete;

  // Runs to the next row: kRow with a row to read, kDone at the end, kError with status() set.
  DbStep Step();
  // The failure of the last Step; success otherwise.
  const DbStatus& status() const { return m_status; }

  // Columns of the present row, counted from 0. Text and integers convert as SQLite converts
  // them; a null reads as "" and 0. A column outside the row reads the same.
  int ColumnCount() const;
  // The index of the column named name (ASCII case ignored), -1 when there is none.
  int ColumnIndex(const char* name) const;
  CString ColumnText(int column) const;
  int64_t ColumnInteger(int column) const;
  bool ColumnIsNull(int column) const;

 private:
  friend class CSqliteDatabase;
  CSqliteStatement(sqlite3_stmt* statement, std::string where);

  sqlite3_stmt* m_statement;
  std::string m_where;  // the database's path, for status texts
  DbStatus m_status;
};

enum class DbOpen {
  kExisting,  // read and write an existing database; a missing file fails
  kCreate,    // read and write; an empty database is made when the file is missing
  kReadOnly,  // read an existing database; nothing is ever written
};

// A connection to one database file. Not copyable; closes on destruction.
class CSqliteDatabase {
 public:
  CSqliteDatabase() = default;
  ~CSqliteDatabase();
  CSqliteDatabase(const CSqliteDatabase&) = delete;
  CSqliteDatabase& operator=(const CSqliteDatabase&) = delete;

  // Opens path (UTF-8, as the file layer takes it), closing any database held before, and reads
  // its schema, so that a file that is not a database, or one locked by a writer, fails here.
  // On failure nothing is open and the file is as it was (a kCreate open of a missing file may
  // leave an empty one).
  DbStatus Open(const std::string& path, DbOpen mode);
  void Close();
  bool IsOpen() const { return m_db != nullptr; }

  // How long a statement waits for a lock another connection holds before it fails with
  // SQLITE_BUSY. The default is one second.
  void SetBusyTimeout(int milliseconds);

  // Prepares one statement (a second statement after it is an error) and binds params to its
  // placeholders, whose count must be params.size(). Null on failure, with *status set.
  std::unique_ptr<CSqliteStatement> Prepare(const char* sql, const CDbParams& params, DbStatus* status);
  // Prepares and runs one statement to its end, ignoring any rows it gives.
  DbStatus Execute(const char* sql, const CDbParams& params = {});
  // The rowid of the last row inserted on this connection.
  int64_t LastInsertRowid() const;

 private:
  DbStatus Failure(const char* operation, int code) const;

  sqlite3* m_db = nullptr;
  std::string m_path;
};

}  // namespace orvi
