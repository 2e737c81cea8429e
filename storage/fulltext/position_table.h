// CPositionTable: which stretch of term positions of a full-text segment belongs to which
// document, and which table row each document is. One item of the segment's store:
// {u32 magic 0xFEFF4455; i32 d; i32 end position; i32 r; d × i32 start; r × {i32 first
// document, i32 document count, i32 first row}}, little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "storage/containers/item_store.h"

constexpr uint32_t POSITION_TABLE_MAGIC = 0xFEFF4455;

// A table is used by one thread at a time (the segment's lock covers it).
class CPositionTable {
 public:
  // Documents first .. first + count - 1 are rows firstRow .. firstRow + count - 1.
  struct Run {
    int32_t first = 0;
    int32_t count = 0;
    int32_t firstRow = 0;

    bool operator==(const Run&) const = default;
  };

  // Empties the table, binds it to the item and writes the empty header there. 1 on
  // success; 0 when the item cannot be written (the table then stays empty and unbound).
  int Create(CItemStore* store, int itemId);

  // Binds the table to the item and reads it: a zero-length item is an empty table. 1 on
  // success; 0 when the item is missing, unreadable or not a whole table (see Load), the
  // table then empty and unbound, so that no later Write overwrites the damaged item.
  int Open(CItemStore* store, int itemId);

  // Reads the table from the bytes of a whole item. True when the magic is right, d and r
  // are not negative and length is exactly 16 + 4d + 12r; otherwise false with the table
  // empty. Reads nothing past length.
  bool Load(const uint8_t* bytes, size_t length);

  // The item's bytes for the table as it is now.
  std::vector<uint8_t> ToBytes() const;

  // Appends a document of count terms starting at start, for the row, and returns its index;
  // the row extends the last run when it follows that run's last row.
  int AddDocument(int32_t row, int32_t start, int32_t count);

  // Writes the table to its item, which takes exactly the table's size. 1 on success; 0
  // when the table is unbound or the write fails.
  int Write();

  // From document hint on, the last document whose start is at or before position; the
  // document count when position lies past the end position. Never looks back from hint
  // (a hint below 0 counts as 0).
  int FindDocument(int hint, int32_t position) const;

  // The document's start position; -1 for an index outside the table.
  int32_t GetDocumentStart(int index) const {
    return index >= 0 && index < GetDocumentCount() ? m_starts[static_cast<size_t>(index)] : -1;
  }
  int GetDocumentCount() const { return static_cast<int>(m_starts.size()); }
  // Every document's start, by index.
  const std::vector<int32_t>& GetStarts() const { return m_starts; }
  int32_t GetEndPosition() const { return m_endPosition; }
  const std::vector<Run>& GetRuns() const { return m_runs; }

  // The row of the document: firstRow + index - first of the first run that covers it; -1
  // when none does.
  int32_t DocumentToRow(int index) const;

  // Replaces every document index in the list by its row (-1 where no run covers it).
  void MapDocumentsToRows(std::vector<int32_t>* indexes) const;

 private:
  void Clear();

  CItemStore* m_store = nullptr;
  int m_itemId = 0;
  std::vector<int32_t> m_starts;
  std::vector<Run> m_runs;
  int32_t m_endPosition = 0;
};
