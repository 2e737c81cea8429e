/*
 * Loads a table's root and row store into memory, then goes through the columns in descriptor
 * order, checking a column's cells and data before its index. The root comes first because it
 * supplies the row count, row width and bitmap that the later checks index with, and the first
 * failed check ends the run. The TableImage carries these between the checks, while the column's
 * byte offset within a row is passed along separately. Stored references are followed into whole
 * streams or files held in memory, so the bounds tests compare against buffer sizes.
 */
#include "storage/tables/table_check.h"

#include <memory>
#include <vector>

#include "common/path_text.h"
#include "platform/byte_order.h"
#include "platform/file_system.h"
#include "storage/tables/column_desc.h"
#include "storage/tables/column_index_file.h"
#include "storage/tables/fixed_column.h"
#include "storage/tables/keyword_segments.h"
#include "storage/tables/sorted_index_check.h"
#include "storage/tables/stream_bytes.h"
#include "storage/tables/stream_tag.h"
#include "storage/tables/table_root.h"
#include "storage/tables/var_column.h"

namespace {

// What the checks of one table share.
struct TableImage {
  CItemStore* store;
  CTableRootHeader header;
  std::vector<CColumnDesc> descs;
  std::vector<uint8_t> bitmap;
  std::vector<uint8_t> rows;  // the row store after its tag
  int32_t width = 0;

  // A set bit marks a deleted row, counted from the high bit of its byte: row 10 is in byte 1
  // under mask 0x80 >> 2, which is 0x20. The row must be from 0 up to the row count, as nothing
  // here tests it.
  bool IsLive(int32_t row) const { return (bitmap[static_cast<size_t>(row) / 8] & (0x80 >> (row % 8))) == 0; }
};

class Checker {
 public:
  explicit Checker(CString* problem) : m_problem(problem) {}

  // Records the fault when cond is false; the result is cond.
  bool Expect(bool cond, const CString& what) {
    // The text is copied at the moment of failure, so a caller can pass a string that the
    // condition itself fills in.
    if (!cond && m_problem) *m_problem = what;
    return cond;
  }

  bool ReadItem(CItemStore* store, int id, std::vector<uint8_t>* bytes) {
    std::unique_ptr<CStream> stream = store->OpenItem(id);
    if (!stream) return false;
    // The buffer takes the stream's whole size before the read, so after a failed read it may hold
    // a partly filled copy.
    bytes->resize(static_cast<size_t>(stream->GetSize()));
    return ReadExactly(stream.get(), 0, bytes->data(), bytes->size());
  }

  bool CheckRoot(CItemStore* store, int rootItem, TableImage* table) {
    std::unique_ptr<CStream> stream = store->OpenItem(rootItem);
    CTableRoot root;
    CString fault;
    // A missing stream ends the test before ReadTableRoot is handed a null pointer. The fault
    // string goes in by reference, so Expect sees what ReadTableRoot wrote to it.
    if (!Expect(stream != nullptr, u"root stream short") ||
        !Expect(ReadTableRoot(stream.get(), &root, &fault), fault)) {
      return false;
    }
    const CTableRootHeader& h = root.header;
    // A flush leaves the root exactly as long as its header, descriptors and bitmap.
    if (!Expect(stream->GetSize() == TableRootSize(h.columnCount, h.rowCount), u"root length")) return false;
    table->header = h;
    table->descs = std::move(root.descs);
    table->width = root.rowWidth;
    table->bitmap = std::move(root.bitmap);
    return true;
  }

  bool CheckRowStore(TableImage* table) {
    std::vector<uint8_t> bytes;
    // The size test must come before the tag test, which reads 32 bytes from the pointer without
    // knowing the buffer's length.
    if (!Expect(ReadItem(table->store, table->header.rowStoreItem, &bytes) && bytes.size() >= STREAM_TAG_BYTES &&
                    StreamTagMatches(bytes.data(), kRowStoreTag, true),
                u"row store tag")) {
      return false;
    }
    // The row count is widened before the multiplication, so a large table does not overflow 32
    // bits. 100 rows of 12 bytes need 32 + 1200 = 1232 bytes exactly; a longer store fails as well
    // as a shorter one.
    const int64_t expected = STREAM_TAG_BYTES + int64_t{table->header.rowCount} * table->width;
    if (!Expect(static_cast<int64_t>(bytes.size()) == expected, u"row store length")) return false;
    // With the tag dropped, row r begins at r * width in this buffer.
    table->rows.assign(bytes.begin() + STREAM_TAG_BYTES, bytes.end());
    return true;
  }

  // The data stream, or the storage file, holds a whole block at offset.
  bool HoldsBlock(const std::vector<uint8_t>& data, int64_t offset, int64_t first) {
    // The lowest offset allowed is first: just past the tag in a data stream, 0 in a storage file.
    // The header size is subtracted from the buffer size, not added to the offset, so a very large
    // offset cannot overflow, and a buffer shorter than a header gives a negative limit that
    // refuses every offset.
    if (offset < first || offset > static_cast<int64_t>(data.size()) - VALUE_BLOCK_HEADER_BYTES) return false;
    // A block starts with its payload length in four bytes, followed by the marker in the next
    // four. The length is compared with what remains after the header, so a block may end exactly
    // at the end of the data.
    const int64_t length = orvi::LoadLE32(data.data() + offset);
    return orvi::LoadLE32(data.data() + offset + 4) == VALUE_BLOCK_MARKER &&
           length <= static_cast<int64_t>(data.size()) - offset - VALUE_BLOCK_HEADER_BYTES;
  }

  bool CheckCell(const CColumnDesc& desc, int32_t row, int64_t cell, const std::vector<uint8_t>& data) {
    switch (desc.type) {
      // An identity cell repeats its own row number, deleted rows included.
      case COLUMN_IDENTITY: return cell == row;
      case COLUMN_WSTRING:
      case COLUMN_XML:
      case COLUMN_IMAGE:
      // A cell of -1 refers to no block and passes; other values are byte offsets from the start
      // of the stream, tag included.
      case COLUMN_STRING: return cell == -1 || HoldsBlock(data, cell, STREAM_TAG_BYTES);
      case COLUMN_UUID:
        // A UUID is 16 bare bytes with no block header. In a stream of 48 bytes, cell 32 passes
        // because 32 + 16 = 48, and cell 33 fails.
        return cell == -1 || (cell >= STREAM_TAG_BYTES && cell + 16 <= static_cast<int64_t>(data.size()));
      case COLUMN_WCHAR_EXTEND:
        // A cell from 0 to 0xFFFF passes as it stands. Other values are block offsets raised by
        // WCHAR_EXTEND_BLOCK_BASE, which comes off before the bounds test.
        return (cell >= 0 && cell <= 0xFFFF) || HoldsBlock(data, cell - WCHAR_EXTEND_BLOCK_BASE, STREAM_TAG_BYTES);
      // The cell counts units of STORAGE_FILE_UNIT bytes, so it is scaled to a byte offset first;
      // a block may begin at byte 0 here.
      case COLUMN_WSTRING_STORAGE_FILE: return cell == -1 || HoldsBlock(data, cell * STORAGE_FILE_UNIT, 0);
      // The remaining types are accepted with whatever value the cell holds.
      default: return true;
    }
  }

  bool CheckColumnData(const TableImage& table, const CColumnDesc& desc, int32_t offset) {
    std::vector<uint8_t> data;
    if (HasDataStream(desc.type)) {
      if (!Expect(desc.dataItem > 0 && ReadItem(table.store, desc.dataItem, &data) && data.size() >= STREAM_TAG_BYTES &&
                      StreamTagMatches(data.data(), kColumnDataTag, true),
                  u"data stream of " + desc.name)) {
        return false;
      }
    }
    // These columns are judged by stream size alone, four bytes per row after the tag: 10 rows
    // need at least 72 bytes. A longer stream passes, and the cells in the row store are not
    // looked at.
    if (desc.type == COLUMN_DWORD_STORAGE) {
      return Expect(static_cast<int64_t>(data.size()) >= STREAM_TAG_BYTES + 4 * int64_t{table.header.rowCount},
                    u"data stream of " + desc.name + u" short of its rows");
    }
    if (desc.type == COLUMN_WSTRING_STORAGE_FILE) {
      const CString path = CVarColumn::StorageFilePath(table.store->GetPath(), table.header.name, desc.name);
      // The file's bytes go into the same buffer the data streams use, so CheckCell follows
      // references into either one alike.
      if (!Expect(orvi::ReadWholeFile(orvi::GetFileSystem(), ToFsPath(path), &data), u"storage file of " + desc.name)) {
        return false;
      }
    }
    // Deleted rows are checked too, so a deletion must leave behind a cell that still passes.
    for (int32_t row = 0; row < table.header.rowCount; ++row) {
      const uint8_t* p = table.rows.data() + static_cast<size_t>(row) * static_cast<size_t>(table.width) + offset;
      if (!Expect(CheckCell(desc, row, LoadCell(p, desc.type), data), FormatText(u"cell %d of %s", row, desc.name))) {
        return false;
      }
    }
    return true;
  }

  bool CheckIndexStreamHeader(const TableImage& table, const CColumnDesc& desc) {
    std::vector<uint8_t> bytes;
    // The tag sits at byte 4 because the stream begins with a four-byte field, which the
    // classification check reads as its row count.
    return Expect(desc.indexItem > 0 && ReadItem(table.store, desc.indexItem, &bytes) &&
                      bytes.size() >= COLUMN_INDEX_HEADER_BYTES &&
                      StreamTagMatches(bytes.data() + 4, kColumnIndexTag, true),
                  u"index stream of " + desc.name);
  }

  // Classification index: one node id per row, deleted rows included, each deleted row's 0.
  bool CheckClassifyIndex(const TableImage& table, const CColumnDesc& desc) {
    std::vector<uint8_t> bytes;
    if (!CheckIndexStreamHeader(table, desc) || !ReadItem(table.store, desc.indexItem, &bytes)) return false;
    const int32_t rows = table.header.rowCount;
    // The count in the stream and the stream's length must both agree with the table: 5 rows mean
    // a count of 5 and 20 bytes after the header. The loop below relies on that length.
    if (!Expect(static_cast<int32_t>(orvi::LoadLE32(bytes.data())) == rows &&
                    static_cast<int64_t>(bytes.size()) == COLUMN_INDEX_HEADER_BYTES + 4 * int64_t{rows},
                u"classification index of " + desc.name + u" against the row count")) {
      return false;
    }
    for (int32_t row = 0; row < rows; ++row) {
      const uint8_t* entry = bytes.data() + COLUMN_INDEX_HEADER_BYTES + 4 * static_cast<size_t>(row);
      // A live row's node id is not judged here.
      if (!Expect(table.IsLive(row) || orvi::LoadLE32(entry) == 0,
                  FormatText(u"classification of deleted row %d of %s", row, desc.name))) {
        return false;
      }
    }
    return true;
  }

  // Keyword index: its segments open. Documents of rows past the table's are left by a flush
  // that did not finish, and the index never answers for them.
  bool CheckKeywordSegments(const TableImage& table, const CColumnDesc& desc) {
    CKeywordSegments segments;
    return Expect(
        desc.indexItem > 0 && segments.Open({table.store->GetPath(), table.header.name, desc.name, desc.indexType},
                                            table.header.rowCount) == 1,
        u"keyword segments of " + desc.name);
  }

  // A sorted index's stream against the rows, whose values are read through a column store
  // over the row store (nothing is written).
  bool CheckSortedIndex(const TableImage& table, const CColumnDesc& desc, int32_t offset) {
    std::vector<uint8_t> stream;
    // Declared before the column, which receives its raw pointer, so that it is destroyed after
    // it. If this open fails, the column stays null and the test below covers both.
    std::unique_ptr<CFixedColumn> rows =
        CFixedColumn::Open(table.store, table.header.rowStoreItem, table.width, table.header.rowCount);
    std::unique_ptr<CVarColumn> column =
        rows ? CVarColumn::Open(table.store, nullptr, table.header.name, rows.get(), offset, desc) : nullptr;
    if (!Expect(column && ReadItem(table.store, desc.indexItem, &stream), u"index stream of " + desc.name)) {
      return false;
    }
    // The callbacks capture locals by reference, so this object must not be kept beyond the call.
    CSortedIndexRows indexed{table.header.rowCount, table.header.liveCount,
                             [&table](int32_t row) { return table.IsLive(row); },
                             [&column](int32_t row) { return column->GetValue(row); }};
    CString fault;
    return Expect(CheckSortedIndexStream(MapIndexType(desc.indexType), stream, indexed, &fault),
                  fault + u" of " + desc.name);
  }

  // One place per index kind: each kind's check of its stream or segments against the rows.
  bool CheckColumnIndex(const TableImage& table, const CColumnDesc& desc, int32_t offset) {
    const int32_t indexType = MapIndexType(desc.indexType);
    // Full text is tested ahead of the column type, so an identity column with such an index is
    // still held to its segments.
    if (FullTextField(indexType) != 0) return CheckKeywordSegments(table, desc);
    if (desc.type == COLUMN_IDENTITY || indexType == INDEX_NONE) {
      // Identity and plain indexes keep nothing.
      return Expect(desc.indexItem == -1, u"index item of " + desc.name);
    }
    switch (indexType) {
      case INDEX_SORT:
      case INDEX_KEYSORT:
      case INDEX_HASHSORT: return CheckIndexStreamHeader(table, desc) && CheckSortedIndex(table, desc, offset);
      case INDEX_CLASSIFY_SINGLE: return CheckClassifyIndex(table, desc);
      // An index kind without a case is reported as a fault, so a new kind needs its own check
      // here.
      default: return Expect(false, u"index kind of " + desc.name);
    }
  }

 private:
  // Belongs to the caller and may be null, in which case faults go unrecorded and only the result
  // tells.
  CString* m_problem;
};

}  // namespace

bool CheckStoreTable(CItemStore* store, int rootItem, CString* problem) {
  Checker checker(problem);
  // The values follow the order of TableImage's fields, so reordering those fields means changing
  // this line.
  TableImage table{store, {}, {}, {}, {}, 0};
  if (!checker.CheckRoot(store, rootItem, &table) || !checker.CheckRowStore(&table)) return false;
  int32_t offset = 0;
  for (const CColumnDesc& desc : table.descs) {
    if (!checker.CheckColumnData(table, desc, offset) || !checker.CheckColumnIndex(table, desc, offset)) return false;
    // Columns lie in a row in descriptor order without gaps: widths of 4, 8 and 4 put them at 0, 4
    // and 12. The offset moves on after both checks, since both need the column's own start.
    offset += GetColumnRowWidth(desc);
  }
  return true;
}
