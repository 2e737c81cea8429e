/*
 * Converts index bodies between stream bytes and row lists, in two layouts: a plain list of row
 * numbers, and groups whose table precedes the rows. Decoding passes each row number through the
 * claims and builds its result in a local, so the caller's output changes only on success.
 * Encoding computes the size first and fills one buffer. The last two functions move bodies
 * between memory and a stream, past the header.
 */
#include "storage/tables/sorted_index_body.h"

#include <algorithm>
#include <cassert>

#include "platform/byte_order.h"
#include "storage/tables/column_index_file.h"
#include "storage/tables/stream_bytes.h"

using orvi::LoadLE32;

namespace {

// Reads count row numbers at offset into *rows; false when claims refuses one.
bool ReadRows(std::span<const uint8_t> body, int64_t at, int64_t count, CRowClaims* claims,
              std::vector<int32_t>* rows) {
  // Appends to what *rows holds, so that groups can be gathered into one list. The output pointer
  // is taken after the resize, which may move the buffer.
  const size_t first = rows->size();
  rows->resize(first + static_cast<size_t>(count));
  int32_t* out = rows->data() + first;
  const uint8_t* in = body.data() + at;
  for (int64_t i = 0; i < count; ++i, in += 4) {
    const int32_t row = static_cast<int32_t>(LoadLE32(in));
    // Stopping here leaves zeros in the unread tail of *rows and the earlier rows claimed, so
    // callers must discard the list.
    if (!claims->Claim(row)) return false;
    *out++ = row;
  }
  return true;
}

}  // namespace

bool DecodeSortBody(std::span<const uint8_t> body, int32_t count, CRowClaims* claims, std::vector<int32_t>* rows) {
  // Computed in 64 bits, as 4 * count overflows 32 bits from 2^29 rows on.
  if (count < 0 || static_cast<int64_t>(body.size()) != 4 * int64_t{count}) return false;
  std::vector<int32_t> read;
  if (!ReadRows(body, 0, count, claims, &read)) return false;
  *rows = std::move(read);
  return true;
}

bool DecodeSortBody(std::span<const uint8_t> body, int32_t count, int32_t rowCount, std::vector<int32_t>* rows) {
  CRowClaims claims(rowCount);
  return DecodeSortBody(body, count, &claims, rows);
}

// Encodes the rows from position from to the end: 5 rows from 3 give 8 bytes. A start at or past
// the end gives an empty body.
std::vector<uint8_t> EncodeSortBody(const COrderedRows& rows, int32_t from) {
  // Sized once and stored into, with no list of the rows between: a flush of a million-row
  // table encodes several of these.
  const int32_t first = std::clamp(from, 0, rows.GetCount());
  std::vector<uint8_t> body(4 * static_cast<size_t>(rows.GetCount() - first));
  uint8_t* out = body.data();
  rows.ForEachRowFrom(first, [&out](int32_t row) {
    orvi::StoreLE32(out, static_cast<uint32_t>(row));
    out += 4;
  });
  return body;
}

bool DecodeHashSortBody(std::span<const uint8_t> body, int32_t count, int32_t rowCount, int32_t buckets,
                        std::vector<std::vector<int32_t>>* lists) {
  CRowClaims claims(rowCount);
  return DecodeHashSortBody(body, count, &claims, buckets, lists);
}

// Reads a group count, then one entry of key, start and row count for each group, then the rows. A
// start counts rows, not bytes: start 5 lies 20 bytes into the row area. Rows are collected in the
// order of the group table, which need not be the order of their starts.
bool DecodeRowGroups(std::span<const uint8_t> body, int32_t count, CRowClaims* claims, CRowGroups* out) {
  if (count < 0) return false;
  CRowGroups read;
  // For a count of 0 the body is not looked at and the result has no groups.
  if (count > 0) {
    const int64_t size = static_cast<int64_t>(body.size());
    if (size < 4) return false;
    const int64_t groups = LoadI32(body, 0);
    const int64_t rowsAt = 4 + ROW_GROUP_BYTES * groups;
    // Tested before the reserves, so a wrong group count cannot ask for more memory than the
    // body's size accounts for.
    if (groups < 0 || rowsAt + 4 * int64_t{count} > size) return false;
    read.groups.reserve(static_cast<size_t>(groups));
    read.rows.reserve(static_cast<size_t>(count));
    for (int64_t g = 0; g < groups; ++g) {
      const int64_t at = 4 + ROW_GROUP_BYTES * g;
      const CRowGroup group{LoadI32(body, at), LoadI32(body, at + 4), LoadI32(body, at + 8)};
      // Each group must lie inside the row area, and the running total may not pass count, before
      // any of its rows is read.
      if (group.start < 0 || group.rows < 0 || int64_t{group.start} + group.rows > count ||
          static_cast<int64_t>(read.rows.size()) + group.rows > count ||
          !ReadRows(body, rowsAt + 4 * int64_t{group.start}, group.rows, claims, &read.rows)) {
        return false;
      }
      read.groups.push_back(group);
    }
    // The groups together must cover the whole count; too few rows is damage as well.
    if (static_cast<int64_t>(read.rows.size()) != count) return false;
  }
  *out = std::move(read);
  return true;
}

// Sizes the body for exactly these numbers of groups and rows. m_group and m_row point into it,
// one at the group table and one at the row area, so the body must not be resized while they are
// used.
CRowGroupWriter::CRowGroupWriter(int64_t groups, int64_t rows)
    : m_body(static_cast<size_t>(4 + ROW_GROUP_BYTES * groups + 4 * rows)),
      m_group(m_body.data() + 4),
      m_row(m_group + ROW_GROUP_BYTES * groups) {
  orvi::StoreLE32(m_body.data(), static_cast<uint32_t>(groups));
}

std::vector<uint8_t> CRowGroupWriter::Finish() {
  CloseGroup();
  // The group table must be full and end where the rows begin, and the rows must end with the
  // body; other numbers than the constructor was given trip these asserts.
  assert(m_group == m_body.data() + (m_body.size() - 4 * static_cast<size_t>(m_written)));
  assert(m_row == m_body.data() + m_body.size());
  m_groupStart = -1;
  // The buffer is moved out, so the writer has no body left to fill after this.
  return std::move(m_body);
}

bool DecodeHashSortBody(std::span<const uint8_t> body, int32_t count, CRowClaims* claims, int32_t buckets,
                        std::vector<std::vector<int32_t>>* lists) {
  CRowGroups read;
  if (!DecodeRowGroups(body, count, claims, &read)) return false;
  // An empty index has no groups, yet still yields one empty list for each bucket.
  if (count > 0 && static_cast<int64_t>(read.groups.size()) != buckets) return false;
  std::vector<std::vector<int32_t>> split(static_cast<size_t>(buckets));
  int32_t next = 0;
  for (size_t bucket = 0; bucket < read.groups.size(); ++bucket) {
    const CRowGroup& group = read.groups[bucket];
    // Keys must run 0, 1, 2 and starts must follow on: buckets of 2, 0 and 1 rows start at 0, 2
    // and 2. Otherwise the slice taken at next would not be the group's own rows.
    if (group.key != static_cast<int32_t>(bucket) || group.start != next) return false;
    split[bucket].assign(read.rows.begin() + next, read.rows.begin() + next + group.rows);
    next += group.rows;
  }
  *lists = std::move(split);
  return true;
}

std::vector<uint8_t> EncodeHashSortBody(const std::vector<std::vector<int32_t>>& lists) {
  int64_t rows = 0;
  for (const std::vector<int32_t>& list : lists) rows += static_cast<int64_t>(list.size());
  CRowGroupWriter writer(static_cast<int64_t>(lists.size()), rows);
  for (size_t bucket = 0; bucket < lists.size(); ++bucket) {
    // An empty bucket gets a group too, since decoding expects one for each bucket.
    writer.StartGroup(static_cast<int32_t>(bucket));
    for (const int32_t row : lists[bucket]) writer.AddRow(row);
  }
  return writer.Finish();
}

bool ReadIndexBody(CStream* stream, CNoFillBytes* body) {
  const int64_t size = stream->GetSize() - COLUMN_INDEX_HEADER_BYTES;
  // A stream shorter than its header has no body; one of just the header gives an empty body.
  if (size < 0) return false;
  body->resize(static_cast<size_t>(size));
  return ReadExactly(stream, COLUMN_INDEX_HEADER_BYTES, body->data(), body->size());
}

// Bytes before bodyOffset are kept, so they must already be right. Cutting 10 rows to 8 from row 6
// on writes 8 bytes at 60 and sets the size to 68. The header comes last, so a failed body write
// or resize leaves the old count in it.
bool WriteIndexStream(CStream* stream, int32_t count, std::span<const uint8_t> body, int64_t bodyOffset) {
  const int64_t at = COLUMN_INDEX_HEADER_BYTES + bodyOffset;
  return WriteExactly(stream, at, body.data(), body.size()) &&
         stream->SetSize(at + static_cast<int64_t>(body.size())) == 1 && WriteColumnIndexHeader(stream, count);
}
