// CAdoConnection: the system's small database wrapper, kept by name, over the SQLite layer
// (sqlite_database.h). The files keep their Jet names ("history.mdb", "log_%s.mdb") and hold
// SQLite databases. Every statement takes its values as bound parameters.
//
// A connection, and the recordsets it opens, are used by one thread at a time; recordsets must
// be released before their connection.
#pragma once

#include <memory>

#include "platform/cstring.h"
#include "platform/sqlite_database.h"

namespace orvi {

// The rows of one query, read forward: a cursor on the present row.
class CAdoRecordset {
 public:
  explicit CAdoRecordset(std::unique_ptr<CSqliteStatement> statement);

  // True past the last row, or after a failed step (then status() tells why).
  bool IsEOF() const { return m_eof; }
  // Moves to the next row; false at the end or on failure.
  bool MoveNext();
  const DbStatus& status() const { return m_statement->status(); }

  // The present row's column named name (ASCII case ignored); "" and 0 for a null, a missing
  // column, or at the end.
  CString GetText(const char* name) const;
  int64_t GetInteger(const char* name) const;

 private:
  std::unique_ptr<CSqliteStatement> m_statement;
  bool m_eof = true;
};

class CAdoConnection {
 public:
  CAdoConnection() = default;

  // Opens the database at path (an existing one unless mode says kCreate), releasing a
  // connection held before. False on failure, with LastStatus() saying why.
  bool Open(const CString& path, DbOpen mode = DbOpen::kExisting);
  bool IsOpen() const { return m_db.IsOpen(); }
  // Runs one statement with its values bound; true when it ran to its end.
  bool Execute(const char* statement, const CDbParams& parameters = {});
  // Runs one query with its values bound, positioned on its first row (IsEOF when it gave none).
  // Null on failure. The caller owns the recordset.
  std::unique_ptr<CAdoRecordset> OpenRecordset(const char* statement, const CDbParams& parameters = {});
  // The failure of the last call that failed; kept until the next failure.
  const DbStatus& LastStatus() const { return m_status; }
  CSqliteDatabase& database() { return m_db; }

 private:
  CSqliteDatabase m_db;
  DbStatus m_status;
};

}  // namespace orvi
