/*
 * Adds up keyword, editor and access statistics from the SQLite log databases, one file per day,
 * and returns them as XML. Each statistics method passes a query, its parameters and a row
 * callback to ReadRowsOfRange, which runs them day by day and feeds one accumulator. Today's
 * database is kept open between calls in a single shared instance; other days are opened for one
 * query and closed again. That instance has no lock of its own here, so callers must not use it
 * from two threads at once.
 */
#include "service/server/log_database.h"

#include <vector>

#include "common/text_scan.h"
#include "platform/clock.h"
#include "service/server/log_database_days.h"
#include "service/server/rights_database.h"
#include "service/server/stat_records.h"

namespace {

using orvi::CDbParams;
using orvi::CDbValue;
using orvi::CSqliteStatement;

// A day locked by its writer counts for nothing rather than stall every request behind the
// store lock.
constexpr int kBusyTimeoutMs = 100;

// AccessStats compares its logType with the same value, 1, to tell searches from papers.
constexpr int64_t kEditorLogType = 1;

// The columns are read by their place in each query's SELECT list.
constexpr char kKeywordQuery[] =
    "SELECT SubType2, Result FROM tblLog WHERE SearchModule = ?1 AND (?2 IS NULL OR ClientName = ?2) "
    "AND (?3 IS NULL OR Account = ?3) ORDER BY rowid";
// A null ?2 or ?3 makes its condition true for each row, so one statement serves a selection with
// or without a client or account. A change to the column order must be matched in EditorStats.
constexpr char kEditorQuery[] =
    "SELECT ClientName, Account, SearchModule, Date, Result FROM tblLog WHERE LogType = ?1 "
    "AND (?2 IS NULL OR ClientName = ?2) AND (?3 IS NULL OR Account = ?3) ORDER BY rowid";
// The client name is required here: unlike the other two queries, it has no null form that lets
// all clients through.
constexpr char kAccessQuery[] =
    "SELECT SearchModule, SubType1, SubType2, Date, Result FROM tblLog WHERE LogType = ?1 AND ClientName = ?2 "
    "ORDER BY rowid";

std::unique_ptr<CLogDatabase>& TodayInstance() {
  static std::unique_ptr<CLogDatabase> today;
  return today;
}

// Null (every row) for an unset condition.
CDbValue Condition(const std::optional<CString>& value) { return value ? CDbValue(*value) : CDbValue(); }

// Runs the query on every day of start .. end: on today's database when the day is today's,
// otherwise on a database opened for this query alone.
void ReadRowsOfRange(int64_t start, int64_t end, const char* sql, const CDbParams& params,
                     const std::function<void(const CSqliteStatement&)>& readRow) {
  // Fetched before the loop so that the shared instance has already moved on to the current day
  // when the paths are compared.
  CLogDatabase& today = CLogDatabase::GetToday();
  for (const CString& path : FindLogDatabasesOfRange(start, end)) {
    if (today.IsOpen() && path.CompareNoCase(today.GetPath()) == 0) {
      today.ReadRows(sql, params, readRow);
      continue;
    }
    // Lives for one turn of the loop, so a long range holds one extra file open at a time. A day
    // that cannot be opened adds nothing and the rest still count.
    CLogDatabase day;
    if (day.Open(path)) day.ReadRows(sql, params, readRow);
  }
}

}  // namespace

CLogDatabase::~CLogDatabase() = default;

CLogDatabase& CLogDatabase::GetToday() {
  std::unique_ptr<CLogDatabase>& today = TodayInstance();
  if (!today) today = std::make_unique<CLogDatabase>();
  const CString name = MakeLogDatabaseName(orvi::NowSeconds());
  // Reopens when the date has changed the name, and tries again on each call while the file is not
  // open, for instance before the day's first log row exists. An empty name leaves the instance as
  // it is.
  if (!name.IsEmpty() && (!today->IsOpen() || today->m_path != name)) today->Open(name);
  return *today;
}

void CLogDatabase::ReleaseToday() { TodayInstance().reset(); }

bool CLogDatabase::Open(const CString& path) {
  // Set before the attempt, so the path is remembered even when opening fails.
  m_path = path;
  if (!m_connection.Open(path, orvi::DbOpen::kReadOnly)) return false;
  m_connection.database().SetBusyTimeout(kBusyTimeoutMs);
  return true;
}

// False means closed, not prepared or stopped by an error. Rows handed to readRow before an error
// are not taken back. The statement is gone when this returns, so the callback must copy what it
// keeps.
bool CLogDatabase::ReadRows(const char* sql, const CDbParams& params,
                            const std::function<void(const CSqliteStatement&)>& readRow) {
  if (!IsOpen()) return false;
  orvi::DbStatus status;
  const std::unique_ptr<CSqliteStatement> statement = m_connection.database().Prepare(sql, params, &status);
  if (!statement) return false;
  for (;;) {
    switch (statement->Step()) {
      case orvi::DbStep::kRow: readRow(*statement); break;
      case orvi::DbStep::kDone: return true;
      case orvi::DbStep::kError: return false;
    }
  }
}

CString CLogDatabase::KeywordStats(const CLogSelection& selection, int64_t start, int64_t end) {
  CKeywordStats stats;
  ReadRowsOfRange(start, end, kKeywordQuery,
                  {u"KEYWORD", Condition(selection.clientName), Condition(selection.account)},
                  [&](const CSqliteStatement& row) { stats.Add(row.ColumnText(0), row.ColumnInteger(1)); });
  return stats.ToXml();
}

CString CLogDatabase::EditorStats(CRightsDatabase& rights, const CLogSelection& selection, int64_t start, int64_t end) {
  CEditorStats stats;
  // With one account selected the rows are grouped by account and day; otherwise by client name
  // and account.
  const bool perDay = selection.account.has_value();
  ReadRowsOfRange(start, end, kEditorQuery,
                  {CDbValue::Integer(kEditorLogType), Condition(selection.clientName), Condition(selection.account)},
                  [&](const CSqliteStatement& row) {
                    const CString account = row.ColumnText(1);
                    if (perDay)
                      stats.Add(account, LogDayText(row.ColumnText(3)), row.ColumnText(2).view(), row.ColumnInteger(4));
                    else stats.Add(row.ColumnText(0), account, row.ColumnText(2).view(), row.ColumnInteger(4));
                  });
  return stats.ToXml([&rights](const CString& name) {
    CBookStore::GetLock().AssertHeld();  // called by ToXml, within this call
    return rights.FindClientIdByName(name);
  });
}

CString CLogDatabase::AccessStats(const CString& clientName, int logType, int64_t start, int64_t end) {
  CAccessStats stats(clientName);
  ReadRowsOfRange(start, end, kAccessQuery, {CDbValue::Integer(logType), clientName}, [&](const CSqliteStatement& row) {
    // Type 1 rows are counted by SubType1, day and module. Other types are counted by module,
    // SubType1 and SubType2, without the day.
    if (logType == 1) {
      stats.AddSearch(row.ColumnText(1), LogDayText(row.ColumnText(3)), row.ColumnText(0).view(), row.ColumnInteger(4));
    } else {
      stats.AddPaper(row.ColumnText(0), row.ColumnText(1), row.ColumnText(2), row.ColumnInteger(4));
    }
  });
  return logType == 1 ? stats.SearchesXml() : stats.PapersXml();
}

CString LogDayText(const CString& date) {
  CString text = date;
  text.Replace(u'/', u'-');
  int32_t parts[3] = {-1, -1, -1};
  // "2011/03/05" becomes "2011-3-5", without leading zeros. If fewer than three numbers are read,
  // all parts are reset, so "2011-03" gives "-1--1--1" and not a half-filled date.
  if (orvi::ScanInts(text.view(), u"%d-%d-%d", parts, 3) != 3) parts[0] = parts[1] = parts[2] = -1;
  return FormatText(u"%d-%d-%d", parts[0], parts[1], parts[2]);
}
