// CFixedColumn: a table's row store, the ".Data" stream of fixed-width rows after a 32-byte tag,
// held in memory from open to close. The open checks the tag and the length and reads no row:
// the stored rows are read in pages of 16 KiB when one of their cells is first read or changed,
// so an open costs the same at any row count. Flush writes back the bytes from the first one
// that changed to the end, so appending rows to a large table writes only the new rows. Cells
// are little-endian and read and written byte by byte. One thread at a time (the table's
// caller).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "storage/containers/item_store.h"
#include "storage/tables/no_fill_bytes.h"

// The raw cell of a column type at p: 16-bit (WCHAR), 8-bit (CHAR), 64-bit (TIME), 32-bit
// signed for every other type with a width; 0 for types without one and for fixed texts.
int64_t LoadCell(const uint8_t* p, int32_t type);
// Writes value into the cell of the type at p (the widths of LoadCell); nothing for types
// without one and for fixed texts.
void StoreCell(uint8_t* p, int32_t type, int64_t value);
// Zero-fills the 2 x units bytes at p and writes the first units units of text, one fewer
// when the last would be the lead of a surrogate pair.
void StoreFixedText(uint8_t* p, int32_t units, std::u16string_view text);
// The text in the 2 x units bytes at p, up to the first zero unit.
CString LoadFixedText(const uint8_t* p, int32_t units);

class CFixedColumn {
 public:
  // Writes the tag of a new, empty row store into item itemId. True when written whole.
  static bool Create(CItemStore* store, int itemId);
  // Opens the row store of a table with rowCount rows of rowWidth bytes, reading only its tag.
  // Null when the item is missing, shorter than 32 bytes or tagged otherwise (compared ignoring
  // case): "表的索引数据不正确" logged; or when it is not exactly 32 + rowCount x rowWidth bytes
  // long: "表的索引数据长度不正确". The caller owns the result.
  static std::unique_ptr<CFixedColumn> Open(CItemStore* store, int itemId, int32_t rowWidth, int32_t rowCount);

  int32_t GetRowWidth() const { return m_rowWidth; }
  int32_t GetRowCount() const { return m_rowCount; }

  // Appends one row of GetRowWidth() bytes. False, with nothing appended, when the row count
  // would pass INT32_MAX.
  bool AppendRow(const uint8_t* row);
  // The raw cell at offset of a row (LoadCell); the row must lie below the row count.
  int64_t GetCell(int32_t row, int32_t offset, int32_t type) const;
  // Overwrites the cell (StoreCell). 1; 0 for IDENTITY, whose cell the table writes once.
  int SetCell(int32_t row, int32_t offset, int32_t type, int64_t value);
  CString GetFixedText(int32_t row, int32_t offset, int32_t units) const;
  void SetFixedText(int32_t row, int32_t offset, int32_t units, std::u16string_view text);

  // Writes the memory copy from its first changed byte to its end, when it changed. 1; 0 when
  // a write failed, the changes then kept for the next flush, or when IsDamaged.
  int Flush();
  // True once a page of stored rows could not be read: "表的索引数据不正确" was logged (once),
  // its rows read as zero bytes, and Flush writes nothing from then on, so that those zeros
  // never replace the stored rows.
  bool IsDamaged() const { return m_damaged; }
  // True when the memory copy holds changes Flush has not written.
  bool IsChanged() const { return m_firstChanged < m_bytes.size(); }

 private:
  CFixedColumn(std::unique_ptr<CStream> stream, int32_t rowWidth, int32_t rowCount, CNoFillBytes bytes);
  size_t RowStart(int32_t row) const;
  // The bytes of a row below the row count, its stored pages read; valid until the next append.
  uint8_t* RowAt(int32_t row) const;
  uint8_t* CellAt(int32_t row, int32_t offset);
  // Reads the stored pages that the n bytes from offset touch and that were not read yet.
  void LoadBytes(size_t offset, size_t n) const;
  void MarkChanged(size_t from) { m_firstChanged = std::min(m_firstChanged, from); }

  std::unique_ptr<CStream> m_stream;
  int32_t m_rowWidth;
  int32_t m_rowCount;
  // The whole stream: tag, then the rows. Of the bytes that were stored at open, only the
  // pages marked in m_pageRead hold what the stream holds.
  mutable CNoFillBytes m_bytes;
  const size_t m_storedBytes;  // the stream's length at open
  mutable std::vector<bool> m_pageRead;
  mutable bool m_damaged = false;
  size_t m_firstChanged = SIZE_MAX;  // the first byte Flush has to write; SIZE_MAX when none
};
