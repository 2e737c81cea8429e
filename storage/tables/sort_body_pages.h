// CSortBodyPages: the row list of a sort index stream (formats/column_index.md) read in pages of
// 16 KiB as lookups visit them, so that a lookup in a table just opened reads a few pages rather
// than the whole list. Each page is checked as it is read: every row it names must be one the
// claims still hold (below the row count, live at the open, not named by a page read before).
// One thread at a time (the table's caller).
#pragma once

#include <cstdint>
#include <vector>

#include "storage/containers/stream.h"
#include "storage/tables/row_claims.h"

class CSortBodyPages {
 public:
  // The list of count rows in stream (borrowed) after its 36-byte header; nothing is read yet.
  CSortBodyPages(CStream* stream, int32_t count);

  int32_t GetCount() const { return m_count; }
  // The row at position (0 .. count - 1), its page read and checked first if it was not. False
  // when the page cannot be read or names a row claims refuses.
  bool RowAt(int32_t position, CRowClaims* claims, int32_t* row);
  // Every row in list order, the pages not read yet read and checked now; false as RowAt.
  bool ReadAll(CRowClaims* claims, std::vector<int32_t>* rows);

 private:
  bool ReadPage(size_t page, CRowClaims* claims);

  CStream* m_stream;
  int32_t m_count;
  std::vector<std::vector<int32_t>> m_pages;  // empty until read
};
