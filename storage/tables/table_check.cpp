#include "storage/tables/table_check.h"

#include <memory>
#include <vector>

#include "common/path_text.h"
#include "platform/byte_order.h"
#include "platform/file_system.h"
#include "storage/tables/column_desc.h"
#include "storage/tables/column_index_file.h"
#include "storage/tables/fixed_column.h"
#include "storage/tables/keyword_index_segment.h"
#include "storage/tables/stream_bytes.h"
#include "storage/tables/stream_tag.h"
#include "storage/tables/table_names.h"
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

  bool IsLive(int32_t row) const { return (bitmap[static_cast<size_t>(row) / 8] & (0x80 >> (row % 8))) == 0; }
};

class Checker {
 public:
  explicit Checker(CString* problem) : m_problem(problem) {}

  // Records the fault when cond is false; the result is cond.
  bool Expect(bool cond, const CString& what) {
    if (!cond && m_problem) *m_problem = what;
    return cond;
  }

  bool ReadItem(CItemStore* store, int id, std::vector<uint8_t>* bytes) {
    std::unique_ptr<CStream> stream = store->OpenItem(id);
    if (!stream) return false;
    bytes->resize(static_cast<size_t>(stream->GetSize()));
    return ReadExactly(stream.get(), 0, bytes->data(), bytes->size());
  }

  bool CheckRoot(CItemStore* store, int rootItem, TableImage* table) {
    std::vector<uint8_t> root;
    if (!Expect(ReadItem(store, rootItem, &root) && root.size() >= TABLE_ROOT_HEADER_BYTES, u"root stream short")) {
      return false;
    }
    CTableRootHeader& h = table->header;
    if (!Expect(DecodeTableRootHeader(root.data(), &h), u"root tag")) return false;
    if (!Expect(IsValidTableObjectName(h.name), u"table name") ||
        !Expect(h.columnCount >= 0 && h.rowCount >= 0 && h.liveCount >= 0 && h.liveCount <= h.rowCount,
                u"root counts") ||
        !Expect(static_cast<int64_t>(root.size()) == TableRootSize(h.columnCount, h.rowCount), u"root length")) {
      return false;
    }
    std::vector<CString> names;
    for (int32_t i = 0; i < h.columnCount; ++i) {
      const CColumnDesc desc = DecodeColumnDesc(root.data() + TABLE_ROOT_HEADER_BYTES + i * COLUMN_DESC_BYTES);
      const bool fixedOk = desc.type != COLUMN_WSTRING_FIXED ||
                           (desc.dataItem >= 1 && desc.dataItem <= MAX_FIXED_TEXT_UNITS);
      if (!Expect(IsKnownColumnType(desc.type) && fixedOk && IsValidTableObjectName(desc.name),
                  u"descriptor " + desc.name)) {
        return false;
      }
      names.push_back(desc.name);
      table->width += GetColumnRowWidth(desc);
      table->descs.push_back(desc);
    }
    if (!Expect(AreNamesDistinct(names), u"column names repeat")) return false;
    table->bitmap.assign(root.begin() + TableBitmapOffset(h.columnCount), root.end());
    int32_t live = 0;
    for (int32_t row = 0; row < h.rowCount; ++row) live += table->IsLive(row) ? 1 : 0;
    return Expect(live == h.liveCount, u"bitmap against the live count");
  }

  bool CheckRowStore(TableImage* table) {
    std::vector<uint8_t> bytes;
    if (!Expect(ReadItem(table->store, table->header.rowStoreItem, &bytes) && bytes.size() >= STREAM_TAG_BYTES &&
                    StreamTagMatches(bytes.data(), kRowStoreTag, true),
                u"row store tag")) {
      return false;
    }
    const int64_t expected = STREAM_TAG_BYTES + int64_t{table->header.rowCount} * table->width;
    if (!Expect(static_cast<int64_t>(bytes.size()) == expected, u"row store length")) return false;
    table->rows.assign(bytes.begin() + STREAM_TAG_BYTES, bytes.end());
    return true;
  }

  // The data stream, or the storage file, holds a whole block at offset.
  bool HoldsBlock(const std::vector<uint8_t>& data, int64_t offset, int64_t first) {
    if (offset < first || offset > static_cast<int64_t>(data.size()) - VALUE_BLOCK_HEADER_BYTES) return false;
    const int64_t length = orvi::LoadLE32(data.data() + offset);
    return orvi::LoadLE32(data.data() + offset + 4) == VALUE_BLOCK_MARKER &&
           length <= static_cast<int64_t>(data.size()) - offset - VALUE_BLOCK_HEADER_BYTES;
  }

  bool CheckCell(const CColumnDesc& desc, int32_t row, int64_t cell, const std::vector<uint8_t>& data) {
    switch (desc.type) {
      case COLUMN_IDENTITY: return cell == row;
      case COLUMN_WSTRING:
      case COLUMN_XML:
      case COLUMN_IMAGE:
      case COLUMN_STRING: return cell == -1 || HoldsBlock(data, cell, STREAM_TAG_BYTES);
      case COLUMN_UUID:
        return cell == -1 || (cell >= STREAM_TAG_BYTES && cell + 16 <= static_cast<int64_t>(data.size()));
      case COLUMN_WCHAR_EXTEND:
        return (cell >= 0 && cell <= 0xFFFF) || HoldsBlock(data, cell - WCHAR_EXTEND_BLOCK_BASE, STREAM_TAG_BYTES);
      case COLUMN_WSTRING_STORAGE_FILE: return cell == -1 || HoldsBlock(data, cell * STORAGE_FILE_UNIT, 0);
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
    if (desc.type == COLUMN_DWORD_STORAGE) {
      return Expect(static_cast<int64_t>(data.size()) >= STREAM_TAG_BYTES + 4 * int64_t{table.header.rowCount},
                    u"data stream of " + desc.name + u" short of its rows");
    }
    if (desc.type == COLUMN_WSTRING_STORAGE_FILE) {
      const CString path = CVarColumn::StorageFilePath(table.store->GetPath(), table.header.name, desc.name);
      if (!Expect(orvi::ReadWholeFile(orvi::GetFileSystem(), ToFsPath(path), &data), u"storage file of " + desc.name)) {
        return false;
      }
    }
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
    return Expect(desc.indexItem > 0 && ReadItem(table.store, desc.indexItem, &bytes) &&
                      bytes.size() >= COLUMN_INDEX_HEADER_BYTES &&
                      StreamTagMatches(bytes.data() + 4, kColumnIndexTag, true),
                  u"index stream of " + desc.name);
  }

  // One place per index kind: each kind's check of its stream or segments against the rows.
  bool CheckColumnIndex(const TableImage& table, const CColumnDesc& desc) {
    const int32_t indexType = MapIndexType(desc.indexType);
    if (FullTextField(indexType) != 0) {
      // Keyword index: segment 1's container exists beside the store.
      const CString container = KeywordSegmentPaths(table.store->GetPath(), table.header.name, desc.name, 1).front();
      return Expect(desc.indexItem > 0 && orvi::GetFileSystem().Stat(ToFsPath(container)).exists,
                    u"keyword segment of " + desc.name);
    }
    if (desc.type == COLUMN_IDENTITY || indexType == INDEX_NONE) {
      // Identity and plain indexes keep nothing.
      return Expect(desc.indexItem == -1, u"index item of " + desc.name);
    }
    switch (indexType) {
      case INDEX_SORT:
      case INDEX_KEYSORT:
      case INDEX_HASHSORT:
      case INDEX_CLASSIFY_SINGLE: return CheckIndexStreamHeader(table, desc);
      default: return Expect(false, u"index kind of " + desc.name);
    }
  }

 private:
  CString* m_problem;
};

}  // namespace

bool CheckStoreTable(CItemStore* store, int rootItem, CString* problem) {
  Checker checker(problem);
  TableImage table{store, {}, {}, {}, {}, 0};
  if (!checker.CheckRoot(store, rootItem, &table) || !checker.CheckRowStore(&table)) return false;
  int32_t offset = 0;
  for (const CColumnDesc& desc : table.descs) {
    if (!checker.CheckColumnData(table, desc, offset) || !checker.CheckColumnIndex(table, desc)) return false;
    offset += GetColumnRowWidth(desc);
  }
  return true;
}
