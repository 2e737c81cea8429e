/*
 * Keeps all groups in one flat list of entries ordered by key, then row, so a group is a run of
 * neighbours with the same key. Searches turn key bounds into positions by partition point and
 * copy the rows between them. Adds and removes keep that order and correct the group count from
 * the neighbours' keys; Encode hands this count to the writer before the first entry, so list and
 * count must change together. Decode builds its list aside and replaces the old one at the end.
 */
#include "storage/tables/key_sort_groups.h"

#include <algorithm>

#include "storage/tables/sorted_index_body.h"

namespace {

// Neither of two equal entries is before the other, so the partition point of an entry that is
// present lands on it; Remove relies on this.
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
  // Lies below any 32-bit key, so a first group with key INT32_MIN passes the strict test.
  int64_t previousKey = INT64_MIN;
  for (const CRowGroup& group : read.groups) {
    if (group.key <= previousKey) return false;
    previousKey = group.key;
    const size_t groupBegin = entries.size();
    bool ascending = true;
    for (size_t i = groupBegin; i < groupBegin + static_cast<size_t>(group.rows); ++i) {
      // The first row of a group has no predecessor here: back() would be the former group's last
      // row, or undefined on an empty list.
      ascending = ascending && (i == groupBegin || entries.back().row < read.rows[i]);
      entries.push_back({group.key, read.rows[i]});
    }
    // Written groups ascend already; only a body from elsewhere needs the sort.
    if (!ascending) std::sort(entries.begin() + static_cast<std::ptrdiff_t>(groupBegin), entries.end(), Before);
  }
  m_entries.Assign(entries);
  // A group of no rows leaves no entry.
  m_groupCount = 0;
  for (const CRowGroup& group : read.groups) m_groupCount += group.rows > 0 ? 1 : 0;
  return true;
}

std::vector<uint8_t> CKeySortGroups::Encode() const {
  CRowGroupWriter writer(m_groupCount, m_entries.GetCount());
  bool first = true;
  int32_t previousKey = 0;
  m_entries.ForEach([&](const Entry& entry) {
    // The flag is needed because 0 is a key too: without it a leading group of key 0 would not be
    // started.
    if (first || entry.key != previousKey) {
      writer.StartGroup(entry.key);
      first = false;
      previousKey = entry.key;
    }
    writer.AddRow(entry.row);
  });
  return writer.Finish();
}

bool CKeySortGroups::SharesKeyAt(int32_t at) const {
  const int32_t key = m_entries.At(at).key;
  return (at > 0 && m_entries.At(at - 1).key == key) ||
         (at + 1 < m_entries.GetCount() && m_entries.At(at + 1).key == key);
}

void CKeySortGroups::Add(int32_t key, int32_t row) {
  const Entry entry{key, row};
  const int32_t at = m_entries.PartitionPoint([&entry](const Entry& e) { return Before(e, entry); });
  m_entries.Insert(at, entry);
  // Among the keys 5, 7, 9 a new 7 meets a neighbour and the count stays 3; a new 8 meets none and
  // makes it 4.
  if (!SharesKeyAt(at)) ++m_groupCount;
}

void CKeySortGroups::EraseAt(int32_t at) {
  // Asked before the erase, while the entry can still be compared with its neighbours.
  if (!SharesKeyAt(at)) --m_groupCount;
  m_entries.Erase(at);
}

bool CKeySortGroups::Remove(int32_t key, int32_t row) {
  const Entry entry{key, row};
  const int32_t at = m_entries.PartitionPoint([&entry](const Entry& e) { return Before(e, entry); });
  if (at < m_entries.GetCount() && m_entries.At(at).key == key && m_entries.At(at).row == row) {
    EraseAt(at);
    return true;
  }
  const int32_t found = m_entries.FindIf([row](const Entry& e) { return e.row == row; });
  if (found < 0) return false;
  EraseAt(found);
  return true;
}

// With the keys 5, 7, 7, 9, key 7 gives position 1, or 3 with above set; key 8 gives 3 both ways.
int32_t CKeySortGroups::FirstEntry(int32_t key, bool above) const {
  return m_entries.PartitionPoint([key, above](const Entry& e) { return above ? e.key <= key : e.key < key; });
}

CIntArray CKeySortGroups::RowsBetween(int32_t first, int32_t end) const {
  CIntArray rows;
  // Bounds may cross: in 5, 7, 7, 9, above 7 and below 7 give first 3 and end 1.
  if (first >= end) return rows;
  rows.Reserve(end - first);
  for (int32_t at = first; at < end; ++at) rows.Add(m_entries.At(at).row);
  return rows;
}

CIntArray CKeySortGroups::Search(int32_t key) const {
  return RowsBetween(FirstEntry(key, false), FirstEntry(key, true));
}

CIntArray CKeySortGroups::SearchRange(RangeOperator lowerOp, int32_t lowerKey, RangeOperator upperOp,
                                      int32_t upperKey) const {
  // Any other lower operator starts at the first group; any other upper one ends there.
  int32_t first = 0;
  switch (lowerOp) {
    case RangeOperator::kGreater: first = FirstEntry(lowerKey, true); break;
    case RangeOperator::kAtLeast: first = FirstEntry(lowerKey, false); break;
    default: break;
  }
  int32_t end = m_entries.GetCount();
  switch (upperOp) {
    case RangeOperator::kLess: end = FirstEntry(upperKey, false); break;
    case RangeOperator::kAtMost: end = FirstEntry(upperKey, true); break;
    case RangeOperator::kUnbounded: break;
    default:
      // Ends after the first group; an empty list has no entry to take the key from.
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
