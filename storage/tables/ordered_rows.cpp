#include "storage/tables/ordered_rows.h"

#include "storage/tables/key_compare.h"

void COrderedRows::AppendTo(CIntArray* out) const {
  out->Reserve(out->GetCount() + m_rows.GetCount());
  m_rows.ForEach([out](int32_t row) { out->Add(row); });
}

int32_t COrderedRows::FirstNotBelow(const CVariant& key, bool orEqual, bool* damaged) const {
  return m_rows.PartitionPoint([&](int32_t row) {
    const CVariant value = m_read(row);
    if (value.IsEmpty()) *damaged = true;
    const int order = CompareKeys(value, key);
    return order < 0 || (orEqual && order == 0);
  });
}

void COrderedRows::Add(int32_t row, const CVariant& value) {
  const int32_t at = m_rows.PartitionPoint([&](int32_t other) {
    const int order = CompareKeys(m_read(other), value);
    return order < 0 || (order == 0 && other < row);
  });
  m_rows.Insert(at, row);
}

bool COrderedRows::Remove(int32_t row, const CVariant& value) {
  bool damaged = false;
  const int32_t end = FirstNotBelow(value, true, &damaged);
  for (int32_t at = FirstNotBelow(value, false, &damaged); at < end; ++at) {
    if (m_rows.At(at) == row) {
      m_rows.Erase(at);
      return true;
    }
  }
  int32_t found = -1;
  int32_t at = 0;
  m_rows.ForEach([&](int32_t other) {
    if (found < 0 && other == row) found = at;
    ++at;
  });
  if (found < 0) return false;
  m_rows.Erase(found);
  return true;
}

CIntArray COrderedRows::Search(const CVariant& key) const {
  CIntArray rows;
  bool damaged = false;
  const int32_t first = FirstNotBelow(key, false, &damaged);
  const int32_t end = FirstNotBelow(key, true, &damaged);
  if (damaged) return rows;
  for (int32_t at = first; at < end; ++at) rows.Add(m_rows.At(at));
  return rows;
}
