/*
 * Postpones reading an index body and remembers how it went. Load leaves the pending state through
 * Discard or ReportDamage, and both drop the claims, so a pointer from GetClaims must not be used
 * afterwards.
 */
#include "storage/tables/deferred_index_body.h"

#include "storage/tables/column_index_file.h"

CDeferredIndexBody::CDeferredIndexBody(CString column, int32_t count, ClaimsMaker makeClaims)
    : m_column(std::move(column)), m_count(count), m_makeClaims(std::move(makeClaims)), m_state(State::kPending) {}

CRowClaims* CDeferredIndexBody::GetClaims() {
  if (m_state == State::kPending && !m_claims && m_makeClaims) m_claims = m_makeClaims();
  return m_claims.get();
}

bool CDeferredIndexBody::Load(const Reader& read) {
  if (m_state == State::kPending) {
    // The reader gets the same claims object that an earlier GetClaims call made.
    if (read(m_count, GetClaims())) {
      Discard();
    } else {
      ReportDamage();
    }
  }
  return m_state == State::kRead;
}

void CDeferredIndexBody::Discard() {
  m_makeClaims = nullptr;
  m_claims.reset();
  m_state = State::kRead;
}

void CDeferredIndexBody::ReportDamage() {
  if (m_state == State::kDamaged) return;
  ReportColumnIndexDamage(m_column);
  m_makeClaims = nullptr;
  m_claims.reset();
  m_state = State::kDamaged;
}
