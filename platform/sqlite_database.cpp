/*
 * Opens SQLite databases through the file-layer VFS, then prepares, binds and steps statements on
 * them. Open works on a local handle and stores it in m_db only once the schema has been read.
 * Prepare needs that handle and gives out a statement with its values already bound; Execute is
 * Prepare followed by Step up to the end. The calls that may reach the disk run under an
 * FsFailureScope, so that the file layer's cause can be joined to SQLite's message. Failures are
 * copied into DbStatus values before the handle they came from is reset or closed.
 */
#include "platform/sqlite_database.h"

#include <sqlite3.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <ctime>

#include "platform/fs_status.h"
#include "platform/sqlite_vfs.h"

namespace orvi {
namespace {

constexpr int kDefaultBusyTimeoutMs = 1000;

// The text of a failure: what was done on which database, SQLite's message and, when the file
// layer failed underneath, its cause.
std::string FailureText(const char* operation, const std::string& path, const char* message,
                        const FsFailureScope& scope) {
  std::string text = std::string(operation) + " on '" + path + "': " + (message ? message : "error");
  if (!scope.first().ok()) text += " (" + scope.first().Text() + ")";
  return text;
}

// Tells whether anything but white space follows the first statement. "SELECT 1; " leaves " " and
// passes, while a trailing comment does not count as blank. The cast is needed because isspace is
// undefined for negative char values.
bool OnlyBlanks(const char* text) {
  while (*text && std::isspace(static_cast<unsigned char>(*text))) ++text;
  return *text == '\0';
}

int BindValue(sqlite3_stmt* statement, int index, const CDbValue& value) {
  if (const auto* number = std::get_if<int64_t>(&value.value())) return sqlite3_bind_int64(statement, index, *number);
  if (const auto* text = std::get_if<CString>(&value.value())) {
    std::string utf8 = text->ToUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 dies with this block. The explicit
    // length keeps embedded NULs, and data() is non-null even for empty text, so "" is bound as
    // text and not as NULL.
    return sqlite3_bind_text64(statement, index, utf8.data(), utf8.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
  return sqlite3_bind_null(statement, index);
}

}  // namespace

DbStatus::DbStatus(int code, std::string text) : m_code(code == 0 ? SQLITE_ERROR : code), m_text(std::move(text)) {}

CDbValue CDbValue::Integer(int64_t value) {
  CDbValue v;
  v.m_value = value;
  return v;
}

CDbValue CDbValue::Date(int64_t time) { return CDbValue(CString::FromUtf8(DbDateText(time))); }

std::string DbDateText(int64_t time) {
  std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) return {};
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as "2024-01".
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

// --- CSqliteStatement

CSqliteStatement::CSqliteStatement(sqlite3_stmt* statement, std::string where)
    : m_statement(statement), m_where(std::move(where)) {}

// Finalizing null does nothing, which is the case for SQL that held no statement. If the database
// was closed first, finalizing its last statement also frees the connection.
CSqliteStatement::~CSqliteStatement() { sqlite3_finalize(m_statement); }

DbStep CSqliteStatement::Step() {
  FsFailureScope scope;
  int rc = sqlite3_step(m_statement);
  if (rc == SQLITE_ROW) return DbStep::kRow;
  if (rc == SQLITE_DONE) return DbStep::kDone;
  sqlite3* db = sqlite3_db_handle(m_statement);
  // Code and message are taken before the reset, as later calls on the connection may replace
  // them.
  m_status = DbStatus(sqlite3_extended_errcode(db), FailureText("step", m_where, sqlite3_errmsg(db), scope));
  sqlite3_reset(m_statement);
  return DbStep::kError;
}

// data_count is 0 unless a row is current, so before the first kRow and after kDone the column
// readers below return their defaults instead of asking SQLite for a value that is not there.
int CSqliteStatement::ColumnCount() const { return sqlite3_data_count(m_statement); }

int CSqliteStatement::ColumnIndex(const char* name) const {
  // column_count comes from the compiled statement, so names resolve before the first Step too. Of
  // two columns with the same name the first is found.
  int count = sqlite3_column_count(m_statement);
  for (int i = 0; i < count; ++i) {
    const char* column = sqlite3_column_name(m_statement, i);
    if (column && strcasecmp(column, name) == 0) return i;
  }
  return -1;
}

CString CSqliteStatement::ColumnText(int column) const {
  if (column < 0 || column >= ColumnCount()) return CString();
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
  // The bytes are counted after the text is fetched: column_text may convert the value to UTF-8,
  // and the length must be that of the converted form.
  int bytes = sqlite3_column_bytes(m_statement, column);
  return text ? CString::FromUtf8(std::string_view(text, static_cast<size_t>(bytes))) : CString();
}

int64_t CSqliteStatement::ColumnInteger(int column) const {
  if (column < 0 || column >= ColumnCount()) return 0;
  return sqlite3_column_int64(m_statement, column);
}

bool CSqliteStatement::ColumnIsNull(int column) const {
  return column < 0 || column >= ColumnCount() || sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

// --- CSqliteDatabase

CSqliteDatabase::~CSqliteDatabase() { Close(); }

void CSqliteDatabase::Close() {
  // close_v2 lets statements still held finish first; the file closes with the last of them.
  if (m_db) sqlite3_close_v2(m_db);
  m_db = nullptr;
  m_path.clear();
}

DbStatus CSqliteDatabase::Failure(const char* operation, int code) const {
  // A bind touches no file, so an empty scope stands for "no file-layer cause".
  FsFailureScope none;
  return DbStatus(code, FailureText(operation, m_path, m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(code), none));
}

DbStatus CSqliteDatabase::Open(const std::string& path, DbOpen mode) {
  // Closing first means that a failed Open leaves the object closed, not still on the former
  // database.
  Close();
  int flags = mode == DbOpen::kReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
  if (mode == DbOpen::kCreate) flags |= SQLITE_OPEN_CREATE;
  // NOMUTEX drops SQLite's own locking of the connection, which is why one thread at a time may
  // use it.
  flags |= SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
  FsFailureScope scope;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, FileLayerVfsName());
  if (rc == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kDefaultBusyTimeoutMs);
    // The files come from a store folder: no schema of theirs may run functions with side effects.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // Temporary files would need names the VFS does not make: keep them in memory. EXTRA syncs
    // the folder after the journal's deletion too, so that a commit that returned survives a crash.
    rc = sqlite3_exec(db, "PRAGMA temp_store=MEMORY; PRAGMA synchronous=EXTRA; SELECT count(*) FROM sqlite_schema",
                      nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) {
    // SQLite usually gives a handle even when the open fails; it holds the message and must still
    // be closed. It is null when memory ran out, hence the fallback to rc.
    DbStatus status(db ? sqlite3_extended_errcode(db) : rc,
                    FailureText("open", path, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), scope));
    sqlite3_close_v2(db);
    return status;
  }
  m_db = db;
  m_path = path;
  return DbStatus();
}

void CSqliteDatabase::SetBusyTimeout(int milliseconds) {
  if (m_db) sqlite3_busy_timeout(m_db, milliseconds);
}

std::unique_ptr<CSqliteStatement> CSqliteDatabase::Prepare(const char* sql, const CDbParams& params, DbStatus* status) {
  if (!m_db) {
    *status = DbStatus(SQLITE_MISUSE, "prepare: no database is open");
    return nullptr;
  }
  FsFailureScope scope;
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(m_db, sql, -1, &raw, &tail);
  if (rc != SQLITE_OK) {
    *status = DbStatus(sqlite3_extended_errcode(m_db), FailureText("prepare", m_path, sqlite3_errmsg(m_db), scope));
    return nullptr;
  }
  // Wrapped at once, so that each early return below finalizes the statement.
  std::unique_ptr<CSqliteStatement> statement(new CSqliteStatement(raw, m_path));
  if (raw == nullptr || !OnlyBlanks(tail)) {
    *status = DbStatus(SQLITE_MISUSE, "prepare on '" + m_path + "': not exactly one statement");
    return nullptr;
  }
  // SQLite reports the highest placeholder number, so a statement using ?1 twice takes one value.
  if (sqlite3_bind_parameter_count(raw) != static_cast<int>(params.size())) {
    *status = DbStatus(SQLITE_RANGE, "prepare on '" + m_path + "': " + std::to_string(params.size()) + " values for " +
                                         std::to_string(sqlite3_bind_parameter_count(raw)) + " placeholders");
    return nullptr;
  }
  for (size_t i = 0; i < params.size(); ++i) {
    // Placeholders count from 1: params[0] goes to ?1.
    rc = BindValue(raw, static_cast<int>(i) + 1, params[i]);
    if (rc != SQLITE_OK) {
      *status = Failure("bind", rc);
      return nullptr;
    }
  }
  *status = DbStatus();
  return statement;
}

DbStatus CSqliteDatabase::Execute(const char* sql, const CDbParams& params) {
  DbStatus status;
  std::unique_ptr<CSqliteStatement> statement = Prepare(sql, params, &status);
  if (!statement) return status;
  DbStep step;
  // Stepping on past rows matters, because a statement is complete only at kDone.
  while ((step = statement->Step()) == DbStep::kRow) {
  }
  return step == DbStep::kDone ? DbStatus() : statement->status();
}

int64_t CSqliteDatabase::LastInsertRowid() const { return m_db ? sqlite3_last_insert_rowid(m_db) : 0; }

}  // namespace orvi
