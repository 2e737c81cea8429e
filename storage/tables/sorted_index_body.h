// The bodies of the sort and hash-sort index streams, after the 36-byte header
// (formats/column_index.md), the row groups the key-sort and hash-sort bodies both are, and what
// the three sorted kinds share in reading and writing their streams. The body functions are
// pure: any thread; the stream ones the store's thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/byte_order.h"
#include "storage/containers/stream.h"
#include "storage/tables/no_fill_bytes.h"
#include "storage/tables/ordered_rows.h"
#include "storage/tables/row_claims.h"

// Reads a sort body of count rows (exactly 4 x count bytes). True with *rows set when every row
// is one that claims still holds (CRowClaims::Claim, which takes it); false otherwise, *rows
// unchanged and claims partly taken.
bool DecodeSortBody(std::span<const uint8_t> body, int32_t count, CRowClaims* claims, std::vector<int32_t>* rows);
// The same with the rows 0 .. rowCount - 1 as the claims: the rows are distinct and lie there.
bool DecodeSortBody(std::span<const uint8_t> body, int32_t count, int32_t rowCount, std::vector<int32_t>* rows);
// The part of the sort body of rows from position from on (its bytes from 4 x from on), written
// straight from the ordered rows.
std::vector<uint8_t> EncodeSortBody(const COrderedRows& rows, int32_t from);

// A body of row groups, the form of the key-sort and hash-sort bodies: the group count G, the G
// groups {i32 key; i32 start; i32 row count}, then the rows (i32 each).
constexpr int64_t ROW_GROUP_BYTES = 12;
struct CRowGroup {
  int32_t key;
  int32_t start;  // of its rows, counted in rows
  int32_t rows;
};
struct CRowGroups {
  std::vector<CRowGroup> groups;  // in body order
  std::vector<int32_t> rows;      // group after group, each group's as the body lists them
};

// Reads a grouped body of count rows (nothing is read when count is 0: no groups). True with
// *out set when G is not negative, the body holds at least 4 + 12 G + 4 count bytes, every group
// lies inside the rows, the row counts add up to count and every row is one that claims still
// holds (which takes it); false otherwise, *out unchanged.
bool DecodeRowGroups(std::span<const uint8_t> body, int32_t count, CRowClaims* claims, CRowGroups* out);

// Writes a grouped body of a known size into a buffer sized once: groups one after another, each
// started with its key and followed by its rows, the starts running.
class CRowGroupWriter {
 public:
  CRowGroupWriter(int64_t groups, int64_t rows);
  // Inline: a flush writes a million rows through these.
  void StartGroup(int32_t key) {
    CloseGroup();
    orvi::StoreLE32(m_group, static_cast<uint32_t>(key));
    orvi::StoreLE32(m_group + 4, static_cast<uint32_t>(m_written));
    m_groupStart = m_written;
  }
  void AddRow(int32_t row) {
    orvi::StoreLE32(m_row, static_cast<uint32_t>(row));
    m_row += 4;
    ++m_written;
  }
  // The body; exactly the groups and rows given to the constructor must have been written.
  std::vector<uint8_t> Finish();

 private:
  void CloseGroup() {
    if (m_groupStart < 0) return;
    orvi::StoreLE32(m_group + 8, static_cast<uint32_t>(m_written - m_groupStart));
    m_group += ROW_GROUP_BYTES;
  }

  std::vector<uint8_t> m_body;
  uint8_t* m_group;  // the next group's place
  uint8_t* m_row;    // the next row's place
  int32_t m_written = 0;
  int32_t m_groupStart = -1;  // -1 before the first group
};

// Reads a hash-sort body of count rows (nothing is read when count is 0: every bucket empty).
// True with *lists set (buckets lists, in stream order) when it is a grouped body
// (DecodeRowGroups) of buckets groups, group i numbered i and starting where group i - 1 ends;
// false otherwise, *lists unchanged.
bool DecodeHashSortBody(std::span<const uint8_t> body, int32_t count, CRowClaims* claims, int32_t buckets,
                        std::vector<std::vector<int32_t>>* lists);
// The same with the rows 0 .. rowCount - 1 as the claims.
bool DecodeHashSortBody(std::span<const uint8_t> body, int32_t count, int32_t rowCount, int32_t buckets,
                        std::vector<std::vector<int32_t>>* lists);
// The hash-sort body of the bucket lists: their count, the buckets with running starts, the rows.
std::vector<uint8_t> EncodeHashSortBody(const std::vector<std::vector<int32_t>>& lists);

// The bytes of stream after the header. False when they cannot be read.
bool ReadIndexBody(CStream* stream, CNoFillBytes* body);
// Makes stream the header with count followed by the body, of which body is the part from byte
// bodyOffset on (the bytes before it are kept as they are): that part first, then the length,
// the header last. True when everything was written.
bool WriteIndexStream(CStream* stream, int32_t count, std::span<const uint8_t> body, int64_t bodyOffset = 0);
// True when isLive holds for every row of rows (any range of int32_t).
template <typename Rows, typename IsLive>
bool AreAllLive(const Rows& rows, IsLive isLive) {
  for (const int32_t row : rows) {
    if (!isLive(row)) return false;
  }
  return true;
}
