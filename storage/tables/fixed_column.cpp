/*
 * Keeps the fixed-width rows of a table in one memory block laid out exactly like the stream: the
 * tag, then row after row. Open checks the tag and length but reads no rows; RowAt brings in the
 * pages a row touches before any cell is read or changed. Appended rows lie past the stored bytes
 * and live in memory until Flush writes everything from the first changed offset to the end. A
 * page that cannot be read marks the column damaged, which blocks further writing of changes.
 */
#include "storage/tables/fixed_column.h"

#include <algorithm>
#include <cstring>

#include "common/error_log.h"
#include "platform/byte_order.h"
#include "platform/utf.h"
#include "storage/tables/column_desc.h"
#include "storage/tables/stream_bytes.h"
#include "storage/tables/stream_tag.h"

int64_t LoadCell(const uint8_t* p, int32_t type) {
  switch (type) {
    // Sign-extended, unlike the CHAR cell below: 0xFFFF reads as -1, while a CHAR byte 0xFF reads
    // as 255.
    case COLUMN_WCHAR: return static_cast<int16_t>(orvi::LoadLE16(p));
    case COLUMN_CHAR: return p[0];
    case COLUMN_TIME: return static_cast<int64_t>(orvi::LoadLE64(p));
    case COLUMN_WSTRING_STORAGE_NONE:
    case COLUMN_DWORD_STORAGE:
    case COLUMN_WSTRING_FIXED: return 0;
    default: return static_cast<int32_t>(orvi::LoadLE32(p));
  }
}

void StoreCell(uint8_t* p, int32_t type, int64_t value) {
  switch (type) {
    case COLUMN_WCHAR: orvi::StoreLE16(p, static_cast<uint16_t>(value)); break;
    case COLUMN_CHAR: p[0] = static_cast<uint8_t>(value); break;
    case COLUMN_TIME: orvi::StoreLE64(p, static_cast<uint64_t>(value)); break;
    case COLUMN_WSTRING_STORAGE_NONE:
    case COLUMN_DWORD_STORAGE:
    case COLUMN_WSTRING_FIXED: break;
    default: orvi::StoreLE32(p, static_cast<uint32_t>(value)); break;
  }
}

void StoreFixedText(uint8_t* p, int32_t units, std::u16string_view text) {
  std::memset(p, 0, 2 * static_cast<size_t>(units));
  // With 4 units and a text of three plain characters and a surrogate pair, the count is first 4;
  // the unit at index 3 is a high surrogate, so 3 units are stored and the last stays zero.
  size_t count = std::min(text.size(), static_cast<size_t>(units));
  // Classical texts use supplementary characters: never keep half of a pair.
  if (count < text.size() && count > 0 && orvi::IsHighSurrogateUnit(text[count - 1])) --count;
  orvi::StoreUtf16LE(p, text.substr(0, count));
}

CString LoadFixedText(const uint8_t* p, int32_t units) {
  return CString(orvi::LoadUtf16LEToZero(p, static_cast<size_t>(units)));
}

bool CFixedColumn::Create(CItemStore* store, int itemId) {
  std::unique_ptr<CStream> stream = store->OpenItem(itemId);
  // A stream holding just its tag is a valid store of no rows, which Open accepts with a row count
  // of 0.
  return stream && WriteStreamTag(stream.get(), kRowStoreTag);
}

std::unique_ptr<CFixedColumn> CFixedColumn::Open(CItemStore* store, int itemId, int32_t rowWidth, int32_t rowCount) {
  std::unique_ptr<CStream> stream = store->OpenItem(itemId);
  if (!stream || !StreamBeginsWithTag(stream.get(), kRowStoreTag)) {
    CErrorLog::GetInstance()->Fatal(u"表的索引数据不正确");
    return nullptr;
  }
  const int64_t size = stream->GetSize();
  // The product is taken in 64 bits, so no row count or width overflows it. For 1000 rows of 12
  // bytes the stream must hold exactly 32 + 12000 = 12032 bytes.
  if (rowWidth < 0 || rowCount < 0 || size != STREAM_TAG_BYTES + int64_t{rowCount} * rowWidth) {
    CErrorLog::GetInstance()->Fatal(u"表的索引数据长度不正确");
    return nullptr;
  }
  // Left unfilled: the heap gives a large block as untouched pages, paid for only when read.
  CNoFillBytes bytes(static_cast<size_t>(size));
  return std::unique_ptr<CFixedColumn>(new CFixedColumn(std::move(stream), rowWidth, rowCount, std::move(bytes)));
}

namespace {

constexpr size_t kPageBytes = 16384;

}  // namespace

// The initialisers depend on each other: m_bytes must be set before m_storedBytes, and that before
// m_pageRead. The page count rounds up, so 40000 stored bytes take 3 pages.
CFixedColumn::CFixedColumn(std::unique_ptr<CStream> stream, int32_t rowWidth, int32_t rowCount, CNoFillBytes bytes)
    : m_stream(std::move(stream)),
      m_rowWidth(rowWidth),
      m_rowCount(rowCount),
      m_bytes(std::move(bytes)),
      m_storedBytes(m_bytes.size()),
      m_pageRead((m_storedBytes + kPageBytes - 1) / kPageBytes, false) {}

void CFixedColumn::LoadBytes(size_t offset, size_t n) const {
  // Bytes from m_storedBytes on were appended in memory and have nothing to read in the stream.
  if (n == 0 || offset >= m_storedBytes) return;
  // A row may straddle pages: 12 bytes at offset 16380 end at 16391, so pages 0 and 1 are both
  // read.
  const size_t last = (std::min(offset + n, m_storedBytes) - 1) / kPageBytes;
  for (size_t page = offset / kPageBytes; page <= last; ++page) {
    if (m_pageRead[page]) continue;
    const size_t start = page * kPageBytes;
    const size_t length = std::min(kPageBytes, m_storedBytes - start);
    if (!ReadExactly(m_stream.get(), static_cast<int64_t>(start), m_bytes.data() + start, length)) {
      if (!m_damaged) CErrorLog::GetInstance()->Fatal(u"表的索引数据不正确");
      m_damaged = true;
      // The block was left unfilled, so a failed page is zeroed to give defined cells. It is then
      // marked read and not tried again.
      std::memset(m_bytes.data() + start, 0, length);
    }
    m_pageRead[page] = true;
  }
}

// The row must lie within the row count, as nothing here checks it. The pointer is good until
// AppendRow replaces the block.
uint8_t* CFixedColumn::RowAt(int32_t row) const {
  LoadBytes(RowStart(row), static_cast<size_t>(m_rowWidth));
  return m_bytes.data() + RowStart(row);
}

size_t CFixedColumn::RowStart(int32_t row) const {
  return STREAM_TAG_BYTES + static_cast<size_t>(row) * static_cast<size_t>(m_rowWidth);
}

// A cell is changed in its page as read, never in one a later read would overwrite.
uint8_t* CFixedColumn::CellAt(int32_t row, int32_t offset) { return RowAt(row) + offset; }

// The row must hold m_rowWidth bytes and must not point into this column's own block, because
// growing frees the old block before the row is copied.
bool CFixedColumn::AppendRow(const uint8_t* row) {
  if (m_rowCount == INT32_MAX) return false;
  const size_t width = static_cast<size_t>(m_rowWidth);
  const size_t size = m_bytes.size();
  if (size + width > m_bytes.capacity()) {
    // Grow by at least 100 rows, or a fifth, so that appends copy rarely. The bytes move by
    // memcpy: the vector's own growth copies them one at a time through the allocator.
    CNoFillBytes grown;
    // With a capacity of 12032 and rows of 12 bytes, the larger of 1200 and 2406 is added, giving
    // 14438. Pages not yet read are copied as they are and filled later in the new block, since
    // m_pageRead still has them as unread.
    grown.reserve(m_bytes.capacity() + std::max(100 * width, m_bytes.capacity() / 5));
    grown.resize(size);
    if (size > 0) std::memcpy(grown.data(), m_bytes.data(), size);
    m_bytes.swap(grown);
  }
  MarkChanged(size);
  m_bytes.resize(size + width);
  if (width > 0) std::memcpy(m_bytes.data() + size, row, width);
  ++m_rowCount;
  return true;
}

int64_t CFixedColumn::GetCell(int32_t row, int32_t offset, int32_t type) const {
  return LoadCell(RowAt(row) + offset, type);
}

int CFixedColumn::SetCell(int32_t row, int32_t offset, int32_t type, int64_t value) {
  // An IDENTITY value is not stored; without this the default case of StoreCell would write four
  // bytes into the row.
  if (type == COLUMN_IDENTITY) return 0;
  StoreCell(CellAt(row, offset), type, value);
  MarkChanged(RowStart(row) + static_cast<size_t>(offset));
  return 1;
}

CString CFixedColumn::GetFixedText(int32_t row, int32_t offset, int32_t units) const {
  return LoadFixedText(RowAt(row) + offset, units);
}

void CFixedColumn::SetFixedText(int32_t row, int32_t offset, int32_t units, std::u16string_view text) {
  StoreFixedText(CellAt(row, offset), units, text);
  MarkChanged(RowStart(row) + static_cast<size_t>(offset));
}

int CFixedColumn::Flush() {
  if (!IsChanged()) return 1;
  // A damaged page holds zeros in memory, and writing them would destroy the stored bytes.
  if (m_damaged) return 0;
  const size_t from = m_firstChanged;
  // The bytes written must be the stored ones where they did not change.
  LoadBytes(from, m_bytes.size() - from);
  // Asked again because the load just above may itself have met an unreadable page.
  if (m_damaged) return 0;
  if (!WriteExactly(m_stream.get(), static_cast<int64_t>(from), m_bytes.data() + from, m_bytes.size() - from)) {
    return 0;
  }
  // Reset after a complete write, so a failed one leaves the change mark and the next Flush writes
  // the same range again.
  m_firstChanged = SIZE_MAX;
  return 1;
}
