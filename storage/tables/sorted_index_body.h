// The bodies of the sort and hash-sort index streams, after the 36-byte header
// (formats/column_index.md), and what the three sorted kinds share in reading and writing their
// streams. The body functions are pure: any thread; the stream ones the store's thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "storage/containers/stream.h"
#include "storage/tables/no_fill_bytes.h"
#include "storage/tables/row_claims.h"

// Reads a sort body of count rows (exactly 4 x count bytes). True with *rows set when every row
// is one that claims still holds (CRowClaims::Claim, which takes it); false otherwise, *rows
// unchanged and claims partly taken.
bool DecodeSortBody(std::span<const uint8_t> body, int32_t count, CRowClaims* claims, std::vector<int32_t>* rows);
// The same with the rows 0 .. rowCount - 1 as the claims: the rows are distinct and lie there.
bool DecodeSortBody(std::span<const uint8_t> body, int32_t count, int32_t rowCount, std::vector<int32_t>* rows);
// The sort body of the rows.
std::vector<uint8_t> EncodeSortBody(const std::vector<int32_t>& rows);

// Reads a hash-sort body of count rows (nothing is read when count is 0: every bucket empty).
// True with *buckets set (buckets lists, in stream order) when the body holds at least
// 4 + 12 x buckets + 4 x count bytes, its bucket count is buckets, bucket i is numbered i and
// starts where bucket i - 1 ends, the row counts add up to count, and every row is one that
// claims still holds (which takes it); false otherwise, *lists unchanged.
bool DecodeHashSortBody(std::span<const uint8_t> body, int32_t count, CRowClaims* claims, int32_t buckets,
                        std::vector<std::vector<int32_t>>* lists);
// The same with the rows 0 .. rowCount - 1 as the claims.
bool DecodeHashSortBody(std::span<const uint8_t> body, int32_t count, int32_t rowCount, int32_t buckets,
                        std::vector<std::vector<int32_t>>* lists);
// The hash-sort body of the bucket lists: their count, the buckets with running starts, the rows.
std::vector<uint8_t> EncodeHashSortBody(const std::vector<std::vector<int32_t>>& lists);

// The bytes of stream after the header. False when they cannot be read.
bool ReadIndexBody(CStream* stream, CNoFillBytes* body);
// Makes stream the header with count followed by body: the body first, then the length, the
// header last. True when everything was written.
bool WriteIndexStream(CStream* stream, int32_t count, std::span<const uint8_t> body);
// True when isLive holds for every row of rows (any range of int32_t).
template <typename Rows, typename IsLive>
bool AreAllLive(const Rows& rows, IsLive isLive) {
  for (const int32_t row : rows) {
    if (!isLive(row)) return false;
  }
  return true;
}
