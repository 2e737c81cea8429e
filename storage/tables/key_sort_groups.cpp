#include "storage/tables/key_sort_groups.h"

#include <algorithm>

#include "platform/byte_order.h"
#include "storage/tables/stream_bytes.h"

using orvi::LoadLE32;
using orvi::StoreLE32;

namespace {

constexpr int64_t kGroupBytes = 12;

bool Before(const CKeySortGroups::Entry& left, const CKeySortGroups::Entry& right) {
  return left.key != right.key ? left.key < right.key : left.row < right.row;
}

}  // namespace

bool CKeySortGroups::Decode(std::span<const uint8_t> body, int32_t count, int32_t rowCount) {
  CRowClaims claims(rowCount);
  return Decode(body, count, &claims);
}

bool CKeySortGroups::Decode(std::span<const uint8_t> body, int32_t count, CRowClaims* claims) {
  if (count < 0) return false;
  std::vector<Entry> entries;
  if (count > 0) {
    const int64_t size = static_cast<int64_t>(body.size());
    if (size < 4) return false;
    const int64_t groups = LoadI32(body, 0);
    const int64_t rowsAt = 4 + kGroupBytes * groups;
    if (groups < 0 || rowsAt + 4 * static_cast<int64_t>(count) > size) return false;
    entries.reserve(static_cast<size_t>(count));
    int64_t previousKey = INT64_MIN;
    for (int64_t g = 0; g < groups; ++g) {
      const int64_t at = 4 + kGroupBytes * g;
      const int32_t key = LoadI32(body, at);
      const int64_t start = LoadI32(body, at + 4);
      const int64_t rows = LoadI32(body, at + 8);
      if (key <= previousKey || start < 0 || rows < 0 || start + rows > count) return false;
      if (static_cast<int64_t>(entries.size()) + rows > count) return false;
      previousKey = key;
      const size_t groupBegin = entries.size();
      bool ascending = true;
      for (int64_t i = 0; i < rows; ++i) {
        const int32_t row = LoadI32(body, rowsAt + 4 * (start + i));
        if (!claims->Claim(row)) return false;
        ascending = ascending && (entries.size() == groupBegin || entries.back().row < row);
        entries.push_back({key, row});
      }
      // Written groups ascend already; only a body from elsewhere needs the sort.
      if (!ascending) std::sort(entries.begin() + static_cast<std::ptrdiff_t>(groupBegin), entries.end(), Before);
    }
    if (static_cast<int64_t>(entries.size()) != count) return false;
  }
  m_entries.Assign(entries);
  return true;
}

std::vector<uint8_t> CKeySortGroups::Encode() const {
  // Two passes over the entries, the first for the group count, so that the body is sized once.
  const int32_t count = m_entries.GetCount();
  int64_t groupCount = 0;
  int32_t at = 0;
  int32_t previousKey = 0;
  m_entries.ForEach([&](const Entry& entry) {
    groupCount += at++ == 0 || entry.key != previousKey;
    previousKey = entry.key;
  });
  std::vector<uint8_t> body(static_cast<size_t>(4 + kGroupBytes * groupCount + 4 * int64_t{count}));
  StoreLE32(body.data(), static_cast<uint32_t>(groupCount));
  uint8_t* group = body.data() + 4;
  uint8_t* row = group + kGroupBytes * groupCount;
  int32_t groupStart = 0;
  const auto closeGroup = [&]() {
    StoreLE32(group, static_cast<uint32_t>(previousKey));
    StoreLE32(group + 4, static_cast<uint32_t>(groupStart));
    StoreLE32(group + 8, static_cast<uint32_t>(at - groupStart));
    group += kGroupBytes;
    groupStart = at;
  };
  at = 0;
  m_entries.ForEach([&](const Entry& entry) {
    if (at > 0 && entry.key != previousKey) closeGroup();
    StoreLE32(row, static_cast<uint32_t>(entry.row));
    row += 4;
    ++at;
    previousKey = entry.key;
  });
  if (at > 0) closeGroup();
  return body;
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
  int32_t first = 0;
  switch (lowerOp) {
    case RANGE_GREATER: first = FirstEntry(lowerKey, true); break;
    case RANGE_AT_LEAST: first = FirstEntry(lowerKey, false); break;
    case RANGE_UNBOUNDED: break;
    default: return CIntArray();
  }
  int32_t end = m_entries.GetCount();
  switch (upperOp) {
    case RANGE_LESS: end = FirstEntry(upperKey, false); break;
    case RANGE_AT_MOST: end = FirstEntry(upperKey, true); break;
    case RANGE_UNBOUNDED: break;
    default: return CIntArray();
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
