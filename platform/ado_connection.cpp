/*
 * Wraps prepared SQLite statements as forward-only recordsets and remembers the connection's last
 * failure. OpenRecordset prepares a statement and the recordset's constructor takes the first
 * step; a failure in a later MoveNext stays in the recordset's own status and does not reach
 * LastStatus.
 */
#include "platform/ado_connection.h"

namespace orvi {

CAdoRecordset::CAdoRecordset(std::unique_ptr<CSqliteStatement> statement) : m_statement(std::move(statement)) {
  MoveNext();
}

bool CAdoRecordset::MoveNext() {
  m_eof = m_statement->Step() != DbStep::kRow;
  return !m_eof;
}

CString CAdoRecordset::GetText(const char* name) const {
  return m_eof ? CString() : m_statement->ColumnText(m_statement->ColumnIndex(name));
}

int64_t CAdoRecordset::GetInteger(const char* name) const {
  return m_eof ? 0 : m_statement->ColumnInteger(m_statement->ColumnIndex(name));
}

bool CAdoConnection::Open(const CString& path, DbOpen mode) {
  DbStatus status = m_db.Open(path.ToUtf8(), mode);
  if (!status) m_status = status;
  return status.ok();
}

bool CAdoConnection::Execute(const char* statement, const CDbParams& parameters) {
  DbStatus status = m_db.Execute(statement, parameters);
  if (!status) m_status = status;
  return status.ok();
}

std::unique_ptr<CAdoRecordset> CAdoConnection::OpenRecordset(const char* statement, const CDbParams& parameters) {
  DbStatus status;
  std::unique_ptr<CSqliteStatement> prepared = m_db.Prepare(statement, parameters, &status);
  if (!prepared) {
    m_status = status;
    return nullptr;
  }
  auto recordset = std::make_unique<CAdoRecordset>(std::move(prepared));
  // An end at once may just mean no rows; a bad status makes it a failure. That status belongs to
  // the recordset's statement, so it is copied before the return releases it.
  if (recordset->IsEOF() && !recordset->status().ok()) {
    m_status = recordset->status();
    return nullptr;
  }
  return recordset;
}

}  // namespace orvi
