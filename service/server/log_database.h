// CLogDatabase: one daily log database (docs/formats/log_database.md), read for the
// statistics, and the statistics of a range of days.
//
// The statistics take the days of a range from the file names (log_database_days.h); each day
// is queried on its own connection, opened read-only for that one query, except today's, which
// stays open between requests (GetToday). A day that cannot be opened or queried adds nothing;
// the others still count. Every query is prepared with its values bound.
//
// Threads: the instances are used under the book store lock, as the statistics handler runs;
// today's instance takes no lock of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/ado_connection.h"
#include "platform/cstring.h"
#include "platform/thread_annotations.h"
#include "service/library/book_store.h"

class CRightsDatabase;

// Which rows a statistic reads: each condition that is set narrows them to rows whose column
// equals it exactly; an unset one takes every row.
struct CLogSelection {
  std::optional<CString> clientName;  // ClientName
  std::optional<CString> account;     // Account
};

class CLogDatabase {
 public:
  CLogDatabase() = default;
  virtual ~CLogDatabase();
  CLogDatabase(const CLogDatabase&) = delete;
  CLogDatabase& operator=(const CLogDatabase&) = delete;

  // The process-wide database of the current day: made on first use, and opened again on
  // today's name (MakeLogDatabaseName of now) whenever that differs from the path it was
  // opened on or it is not connected.
  static CLogDatabase& GetToday();
  // Closes today's database (at the end of a test, before its file system goes).
  static void ReleaseToday();

  // Opens the database at path read-only, releasing the one held before, and records path.
  // False when it cannot be opened (then nothing is connected).
  bool Open(const CString& path);
  bool IsOpen() const { return m_connection.IsOpen(); }
  // The path of the last Open; empty before.
  const CString& GetPath() const { return m_path; }
  // Runs one query with its values bound on this database, calling readRow for each row, first
  // to last. False when nothing is connected or the query fails.
  bool ReadRows(const char* sql, const orvi::CDbParams& params,
                const std::function<void(const orvi::CSqliteStatement&)>& readRow);

  // "<keywords>...</keywords>" (stat_records.h) of the rows of the days of start .. end whose
  // SearchModule is "KEYWORD" and that the selection takes: keyword SubType2, number Result.
  static CString KeywordStats(const CLogSelection& selection, int64_t start, int64_t end);
  // "<stat>...</stat>" of the editor rows (LogType 1) of the days that the selection takes:
  // per user and day ("%d-%d-%d" of Date) when the selection names an account, else per
  // ClientName and Account. Each item's client id is that of the client of rights named by its
  // first text, -1 when there is none.
  static CString EditorStats(CRightsDatabase& rights, const CLogSelection& selection, int64_t start, int64_t end)
      REQUIRES(CBookStore::GetLock());
  // "<stat>...</stat>" of the access rows of the client (LogType logType, ClientName
  // clientName) of the days: with logType 1 per subsidiary (SubType1) and day, the search
  // kinds and actions of SearchModule; otherwise per paper (SearchModule), edition name
  // (SubType1) and edition (SubType2), the sum of Result.
  static CString AccessStats(const CString& clientName, int logType, int64_t start, int64_t end);

 private:
  orvi::CAdoConnection m_connection;
  CString m_path;
};

// "%d-%d-%d" (year, month, day, no leading zeros) of a Date text "YYYY-MM-DD ..."; "-1--1--1"
// when it does not begin with three numbers so separated ('/' also separates). Pure.
CString LogDayText(const CString& date);
