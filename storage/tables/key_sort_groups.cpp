#include "storage/tables/key_sort_groups.h"

#include <algorithm>

#include "storage/tables/sorted_index_body.h"

namespace {

bool Before(const CKeySortGroups::Entry& left, const CKeySortGroups::Entry& right) {
  return left.key != right.key ? left.key < right.key : left.row < right.row;
}

}  // namespace

bool CKeySortGroups::Decode(std::span<const uint8_t> body, int32_t count, int32_t rowCount) {
  CRowClaims claims(rowCount);
  return Decode(body, count, &claims);
}

bool CKeySortGroups::Decode(std::span<const uint8_t> body, int32_t count, CRowClaims* claims) {
  CRowGroups read;
  if (!DecodeRowGroups(body, count, claims, &read)) return false;
  std::vector<Entry> entries;
  entries.reserve(read.rows.size());
  int64_t previousKey = INT64_MIN;
  for (const CRowGroup& group : read.groups) {
    if (group.key <= previousKey) return false;
    previousKey = group.key;
    const size_t groupBegin = entries.size();
    bool ascending = true;
    for (size_t i = groupBegin; i < groupBegin + static_cast<size_t>(group.rows); ++i) {
      ascending = ascending && (i == groupBegin || entries.back().row < read.rows[i]);
      entries.push_back({group.key, read.rows[i]});
    }
    // Written groups ascend already; only a body from elsewhere needs the sort.
    if (!ascending) std::sort(entries.begin() + static_cast<std::ptrdiff_t>(groupBegin), entries.end(), Before);
  }
  m_entries.Assign(entries);
  return true;
}

std::vector<uint8_t> CKeySortGroups::Encode() const {
  // Two passes over the entries, the first for the group count, so that the body is sized once.
  int64_t groupCount = 0;
  bool first = true;
  int32_t previousKey = 0;
  const auto startsGroup = [&](const Entry& entry) {
    const bool starts = first || entry.key != previousKey;
    first = false;
    previousKey = entry.key;
    return starts;
  };
  m_entries.ForEach([&](const Entry& entry) { groupCount += startsGroup(entry) ? 1 : 0; });
  CRowGroupWriter writer(groupCount, m_entries.GetCount());
  first = true;
  m_entries.ForEach([&](const Entry& entry) {
    if (startsGroup(entry)) writer.StartGroup(entry.key);
    writer.AddRow(entry.row);
  });
  return writer.Finish();
}

void CKeySortGroups::Add(int32_t key, int32_t row) {
  const Entry entry{key, row};
  m_entries.Insert(m_entries.PartitionPoint([&entry](const Entry& e) { return Before(e, entry); }), entry);
}

bool CKeySortGroups::Remove(int32_t key, int32_t row) {
  const Entry entry{key, row};
  const int32_t at = m_entries.PartitionPoint([&entry](const Entry& e) { return Before(e, entry); });
  if (at < m_entries.GetCount() && m_entries.At(at).key == key && m_entries.At(at).row == row) {
    m_entries.Erase(at);
    return true;
  }
  const int32_t found = m_entries.FindIf([row](const Entry& e) { return e.row == row; });
  if (found < 0) return false;
  m_entries.Erase(found);
  return true;
}

int32_t CKeySortGroups::FirstEntry(int32_t key, bool above) const {
  return m_entries.PartitionPoint([key, above](const Entry& e) { return above ? e.key <= key : e.key < key; });
}

CIntArray CKeySortGroups::RowsBetween(int32_t first, int32_t end) const {
  CIntArray rows;
  if (first >= end) return rows;
  rows.Reserve(end - first);
  for (int32_t at = first; at < end; ++at) rows.Add(m_entries.At(at).row);
  return rows;
}

CIntArray CKeySortGroups::Search(int32_t key) const {
  return RowsBetween(FirstEntry(key, false), FirstEntry(key, true));
}

CIntArray CKeySortGroups::SearchRange(int lowerOp, int32_t lowerKey, int upperOp, int32_t upperKey) const {
  // Any other lower operator starts at the first group; any other upper one ends there.
  int32_t first = 0;
  switch (lowerOp) {
    case RANGE_GREATER: first = FirstEntry(lowerKey, true); break;
    case RANGE_AT_LEAST: first = FirstEntry(lowerKey, false); break;
    default: break;
  }
  int32_t end = m_entries.GetCount();
  switch (upperOp) {
    case RANGE_LESS: end = FirstEntry(upperKey, false); break;
    case RANGE_AT_MOST: end = FirstEntry(upperKey, true); break;
    case RANGE_UNBOUNDED: break;
    default:
      if (end > 0) end = FirstEntry(m_entries.At(0).key, true);
      break;
  }
  return RowsBetween(first, end);
}

bool CKeySortGroups::KeyBefore(int32_t value, int32_t* key) const {
  const int32_t first = FirstEntry(value, false);
  if (first == 0) return false;
  *key = m_entries.At(first - 1).key;
  return true;
}

CIntArray CKeySortGroups::GetSortedRows() const { return RowsBetween(0, m_entries.GetCount()); }
