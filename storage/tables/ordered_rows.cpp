#include "storage/tables/ordered_rows.h"

#include <algorithm>
#include <utility>

#include "storage/tables/key_compare.h"

std::vector<int32_t> SortRowsByValue(const RowValueReader& read, const std::vector<int32_t>& rows) {
  std::vector<std::pair<CVariant, int32_t>> values;
  values.reserve(rows.size());
  for (const int32_t row : rows) values.emplace_back(read(row), row);
  std::sort(values.begin(), values.end(), [](const auto& left, const auto& right) {
    const int order = CompareKeys(left.first, right.first);
    return order != 0 ? order < 0 : left.second < right.second;
  });
  std::vector<int32_t> sorted;
  sorted.reserve(values.size());
  for (const auto& value : values) sorted.push_back(value.second);
  return sorted;
}

COrderedRows::COrderedRows(RowValueReader read)
    : m_order([read = std::move(read)](int32_t row, const CVariant& key, bool* missing) {
        const CVariant value = read(row);
        if (value.IsEmpty()) *missing = true;
        return CompareKeys(value, key);
      }) {}

void COrderedRows::AppendTo(CIntArray* out) const {
  out->Reserve(out->GetCount() + m_rows.GetCount());
  m_rows.ForEach([out](int32_t row) { out->Add(row); });
}

int32_t COrderedRows::FirstNotBelow(const CVariant& key, bool orEqual, bool* damaged) const {
  return m_rows.PartitionPoint([&](int32_t row) {
    const int order = m_order(row, key, damaged);
    return order < 0 || (orEqual && order == 0);
  });
}

void COrderedRows::Add(int32_t row, const CVariant& value) {
  bool missing = false;
  const int32_t at = m_rows.PartitionPoint([&](int32_t other) {
    const int order = m_order(other, value, &missing);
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
  const int32_t found = m_rows.FindIf([row](int32_t other) { return other == row; });
  if (found < 0) return false;
  m_rows.Erase(found);
  return true;
}

CIntArray COrderedRows::Search(const CVariant& key) const {
  CIntArray rows;
  bool damaged = false;
  // Equal values follow one another: one search finds the first, a walk the rest.
  for (int32_t at = FirstNotBelow(key, false, &damaged); at < m_rows.GetCount(); ++at) {
    const int32_t row = m_rows.At(at);
    if (m_order(row, key, &damaged) != 0) break;
    rows.Add(row);
  }
  if (damaged) rows.RemoveAll();
  return rows;
}
