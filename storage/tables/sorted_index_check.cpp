/*
 * Checks a flushed index stream in stages: the header's count against the live rows, then the body
 * by its kind. Each body check decodes first, which leaves distinct row numbers below rowCount,
 * then asks whether every row is live, then whether it is in its place. A count equal to the live
 * rows together with distinct live rows means each live row appears exactly once, so no step
 * searches for missing ones. The first mismatch ends the check and names itself in *problem.
 */
#include "storage/tables/sorted_index_check.h"

#include "platform/byte_order.h"
#include "storage/tables/column_desc.h"
#include "storage/tables/column_index_file.h"
#include "storage/tables/hash_key_bucket.h"
#include "storage/tables/key_compare.h"
#include "storage/tables/key_sort_groups.h"
#include "storage/tables/sorted_index_body.h"

namespace {

bool Fail(CString* problem, const CString& what) {
  *problem = what;
  // The constant false lets a caller report and return in one expression.
  return false;
}

// The rows ascend by value (equal values in any order).
bool Ascending(const std::vector<int32_t>& rows, const RowValueReader& read) {
  // Starts at 1, so an empty or one-row list ascends without a read.
  for (size_t i = 1; i < rows.size(); ++i) {
    if (CompareKeys(read(rows[i - 1]), read(rows[i])) > 0) return false;
  }
  return true;
}

bool CheckSort(const std::vector<uint8_t>& body, int32_t count, const CSortedIndexRows& rows, CString* problem) {
  std::vector<int32_t> list;
  if (!DecodeSortBody(body, count, rows.rowCount, &list)) return Fail(problem, u"sort list");
  if (!AreAllLive(list, rows.isLive)) return Fail(problem, u"sort list holds a deleted row");
  // The || reaches Fail only when the order is wrong, so *problem stays untouched on success.
  return Ascending(list, rows.read) || Fail(problem, u"sort list out of order");
}

bool CheckKeySort(const std::vector<uint8_t>& body, int32_t count, const CSortedIndexRows& rows, CString* problem) {
  CKeySortGroups groups;
  if (!groups.Decode(body, count, rows.rowCount)) return Fail(problem, u"key-sort groups");
  for (const CKeySortGroups::Entry& entry : groups.GetEntries()) {
    if (!rows.isLive(entry.row)) return Fail(problem, u"key-sort groups hold a deleted row");
    // Compared as signed 32 bits, the form of the group's key.
    if (static_cast<int32_t>(rows.read(entry.row).GetValueField()) != entry.key) {
      return Fail(problem, u"key-sort row under another key");
    }
  }
  return true;
}

bool CheckHashSort(const std::vector<uint8_t>& body, int32_t count, const CSortedIndexRows& rows, CString* problem) {
  std::vector<std::vector<int32_t>> lists;
  if (!DecodeHashSortBody(body, count, rows.rowCount, HASH_SORT_BUCKETS, &lists)) return Fail(problem, u"buckets");
  for (size_t bucket = 0; bucket < lists.size(); ++bucket) {
    if (!AreAllLive(lists[bucket], rows.isLive)) return Fail(problem, u"buckets hold a deleted row");
    for (const int32_t row : lists[bucket]) {
      // The decoder accepts only groups numbered in order, so a list's index is its bucket number.
      if (HashKeyBucket(rows.read(row), HASH_SORT_BUCKETS) != static_cast<int32_t>(bucket)) {
        return Fail(problem, u"row in another bucket");
      }
    }
    if (!Ascending(lists[bucket], rows.read)) return Fail(problem, u"bucket out of order");
  }
  return true;
}

}  // namespace

bool CheckSortedIndexStream(int32_t indexType, const std::vector<uint8_t>& stream, const CSortedIndexRows& rows,
                            CString* problem) {
  // Must come first: the count is loaded from these bytes, and the body's start would otherwise
  // lie past the end.
  if (stream.size() < static_cast<size_t>(COLUMN_INDEX_HEADER_BYTES)) return Fail(problem, u"index header");
  const auto count = static_cast<int32_t>(orvi::LoadLE32(stream.data()));
  if (count != rows.liveCount) return Fail(problem, u"index count against the live rows");
  const std::vector<uint8_t> body(stream.begin() + COLUMN_INDEX_HEADER_BYTES, stream.end());
  switch (indexType) {
    case INDEX_SORT:
      return CheckSort(body, count, rows, problem);
    case INDEX_KEYSORT:
      return CheckKeySort(body, count, rows, problem);
    case INDEX_HASHSORT:
      return CheckHashSort(body, count, rows, problem);
    default:
      return Fail(problem, u"not a sorted index");
  }
}
