// CDeferredIndexBody: the body of an index stream, read at the index's first use rather than at
// the table's open, so that an open costs the same at any row count. The open has checked the
// header, the count and the length; the first use reads the body and checks it, and a body found
// damaged then is reported once and fails that use and every later one (the table then writes
// nothing). One thread at a time (the table's caller).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/cstring.h"
#include "storage/tables/row_claims.h"

class CDeferredIndexBody {
 public:
  // Reads what the index keeps from a body of count entries, each row it names one that claims
  // still holds (null for a kind that names no rows); false when the body is damaged.
  using Reader = std::function<bool(int32_t count, CRowClaims* claims)>;
  // The rows the body may name, made when the body is first read.
  using ClaimsMaker = std::function<std::unique_ptr<CRowClaims>()>;

  // Nothing to read: an index kept elsewhere, or made anew.
  CDeferredIndexBody() = default;
  // The body of count entries of column's index (the name is for the report), whose rows are
  // checked against the claims makeClaims gives (none when it is empty).
  CDeferredIndexBody(CString column, int32_t count, ClaimsMaker makeClaims);

  // Runs read at the first call. True when the body is read and sound (or there is none);
  // false when read found it damaged, now or before, "表的索引数据不正确--%s" logged once.
  bool Load(const Reader& read);
  // The stored body is not needed any more: the index was made anew from the rows, and is sound.
  void Discard();
  // Marks the body damaged (a part of it read ahead of Load was), logged as in Load.
  void ReportDamage();

  bool IsPending() const { return m_state == State::kPending; }
  bool IsDamaged() const { return m_state == State::kDamaged; }
  int32_t GetCount() const { return m_count; }
  // The claims still open while the body is pending (made at the first call); null otherwise or
  // for a kind without.
  CRowClaims* GetClaims();

 private:
  enum class State { kRead, kPending, kDamaged };

  CString m_column;
  int32_t m_count = 0;
  ClaimsMaker m_makeClaims;
  std::unique_ptr<CRowClaims> m_claims;
  State m_state = State::kRead;
};
