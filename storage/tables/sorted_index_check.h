// The table checker's part for the sorted indexes: one index stream against the rows of its
// table as a flush left them. It reads only. The store's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/cstring.h"
#include "storage/tables/ordered_rows.h"

struct CSortedIndexRows {
  int32_t rowCount = 0;
  int32_t liveCount = 0;
  std::function<bool(int32_t row)> isLive;
  RowValueReader read;  // the row's value as its column reads it back
};

// True when stream (the whole index stream of a SORT, KEYSORT or HASHSORT column, by
// indexType) counts the live rows, holds each of them once, and orders them as their values
// do: the sort list ascending, each key-sort row under its own 32-bit key, each hash-sort row
// in its value's bucket and every bucket ascending. False with the fault in *problem otherwise.
bool CheckSortedIndexStream(int32_t indexType, const std::vector<uint8_t>& stream, const CSortedIndexRows& rows,
                            CString* problem);
