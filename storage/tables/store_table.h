// CStoreTable: a table of fixed-width rows kept in the streams of a database's item store
// (the root stream, the row store, one data stream per variable column, index streams). Rows are
// appended and marked deleted, never moved, so a row's number is its identity for life. Each
// column has a column store and may carry one index. Nothing is locked: one caller at a time
// (the book store's store lock).
//
// Writes: rows, cells and the deleted bits live in memory until Flush; values of columns that
// are not cached are buffered and reach their data streams in large pieces, at the latest at
// Flush, so a failed data write may show only as a failed Flush. Flush writes the column data,
// the indexes, the row store and the bitmap first and the root header last, so the header never
// counts rows whose data was not written. The row store and the bitmap are written from their
// first changed byte on. The row store is read in pages as its rows are used, and each index
// body at the index's first use, so that an open reads no rows and no index body.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/bit_set.h"
#include "common/int_array.h"
#include "platform/cstring.h"
#include "platform/variant.h"
#include "storage/containers/item_store.h"
#include "storage/containers/store_status.h"
#include "storage/tables/column_desc.h"
#include "storage/tables/column_index.h"
#include "storage/tables/fixed_column.h"
#include "storage/tables/table_root.h"
#include "storage/tables/var_column.h"

class CStoreRecord;

class CStoreTable {
 public:
  CStoreTable() = default;
  CStoreTable(const CStoreTable&) = delete;
  CStoreTable& operator=(const CStoreTable&) = delete;
  // Closes the table (flushing it).
  ~CStoreTable();

  // The column descriptors of a schema text ("//table/column"), in
  // document order, with their data and index items -1 (n for fixed texts). An empty list
  // when the schema is refused; a missing "//table/column", a column without attributes, with
  // a missing or unknown type, with a name that is not a valid table object name or whose index
  // kind has no index, and a second IDENTITY column are logged as "表模式错误--%s" (the column's
  // name where there is one). Any thread.
  static std::vector<CColumnDesc> ParseSchema(const CString& schema);

  // Makes the streams of a new table named name in store: the root stream, the row store, each
  // column's data stream (and storage file), index stream or first full-text segment. The root
  // stream's item id; -1 with nothing made (what was made is removed again) when the name is
  // not a valid table object name ("表的名字太长,不能超过119--%s" for one over 119 units), the
  // schema is refused ("表模式错误"), any composed item name is over 119 units, already held
  // by the store or shared by two of the table's items, any file the table would make exists
  // already, or a stream, file or segment cannot be made or written. *parsed, when given, gets
  // the parsed columns (for RemoveCreatedTable). The store's thread.
  static int Create(const CString& name, const CString& schema, CItemStore* store,
                    std::vector<CColumnDesc>* parsed = nullptr);

  // Opens the table whose root stream is item rootItem of store (borrowed: it must outlive the
  // table or its Close); a table open before is closed first. 1 on success; 0 with the table
  // closed, logging "表的根文件不正确--%d" (a root stream missing, short, tagged otherwise, with
  // counts or descriptors that do not fit), "表的列数据不正确--%d--%d" (a column store that
  // does not open) or "表的索引不正确--%d--%d" (a column naming an index item that gives no
  // index: its header, count or length does not fit), after the message of the store or index
  // that failed. Index bodies are checked at their first use (CColumnIndex::IsDamaged).
  int Open(CItemStore* store, int rootItem);
  // Why the last Open answered 0, said of the file that failed (a keyword index's segment file,
  // else the store's); success after an Open that answered 1.
  const StoreStatus& OpenStatus() const { return m_openStatus; }
  // Writes what changed (see above). 1 when everything was written or nothing had changed; 0
  // when a write failed, or, writing nothing, when rows of the row store could not be read
  // (CFixedColumn::IsDamaged) or an index body was found damaged (CColumnIndex::IsDamaged),
  // the table then still dirty.
  int Flush();
  // Flush, then releases every column store, index and stream. The result of the flush; 1 when
  // the table was not open.
  int Close();
  bool IsOpen() const { return m_rows != nullptr; }
  // A number no other open of any table had, so that a caller can tell the same table open
  // since it last looked from another one opened at the same address; 0 while closed.
  uint64_t GetOpenSerial() const { return m_openSerial; }
  bool IsDirty() const { return m_dirty; }

  const CString& GetName() const { return m_header.name; }
  int GetRootItem() const { return m_rootItem; }
  // The live-row count.
  int GetRecordCount() const { return m_header.liveCount; }
  // Rows ever added, deleted ones included.
  int GetRowCount() const { return m_header.rowCount; }
  // True when row lies below the row count and is not deleted.
  bool IsLiveRow(int row) const;
  // The live rows in ascending order.
  CIntArray GetLiveRows() const;
  // A new mask, owned by the caller, whose bits mark the live rows; every bit at or beyond the
  // row count is set as well. Its bit count is the row count.
  std::unique_ptr<CBitSet> NewRowMask() const;

  int GetColumnCount() const { return static_cast<int>(m_columns.size()); }
  // The position of the column named name, ignoring case; -1 when none.
  int GetColumnNumber(std::u16string_view name) const;
  // The column store of the column named name, or null; owned by the table.
  CVarColumn* FindColumn(const CString& name) const;
  // The column store at a position, or null; owned by the table.
  CVarColumn* GetColumn(int column) const {
    const size_t at = static_cast<size_t>(column);
    return at < m_columns.size() ? m_columns[at].store.get() : nullptr;
  }
  // The column's index, or null; owned by the table.
  CColumnIndex* GetIndex(int column) const {
    const size_t at = static_cast<size_t>(column);
    return at < m_columns.size() ? m_columns[at].index.get() : nullptr;
  }
  // The columns a new record must set (MustBeSetInRecord), in ascending order.
  const std::vector<int>& GetColumnsToSet() const { return m_columnsToSet; }
  CFixedColumn* GetFixedColumn() const { return m_rows.get(); }
  CItemStore* GetItemStore() const { return m_store; }

  // The cell's value (CVarColumn::GetValue); VT_EMPTY for a column or row out of range.
  // Deleted rows can still be read.
  CVariant GetValue(int column, int row) const;
  CVariant GetValueByName(std::u16string_view column, int row) const;

  // A new, empty record for this table, owned by the caller.
  std::unique_ptr<CStoreRecord> NewRecord();
  // Appends the record as a new row: every variable value is written first, then the row; then
  // every index takes in the row (with the value read back through the column store, and the
  // record's text for WSTRING_STORAGE_NONE). The new row's number; -1 when the table is not
  // open, the record was made for another table or is not complete, or a write fails (nothing
  // appended, orphan blocks aside) or an index refuses the row (the row then stays, deleted),
  // with AddStatus saying which. autoIndex is kept for callers that pass GetAutoIndex(): every
  // index is fed whatever it says.
  int AddRecord(const CStoreRecord& record, int autoIndex);
  // Why the last AddRecord refused its row, after the table's name ("table 'content': "): a
  // column's write failure (CVarColumn::WriteStatus) or a damaged index (kDamaged), each after
  // the column ("column 'DOI': "), or a refused record, the row limit or an index that refused
  // the row for a reason of its own (kRefused). Success when the last AddRecord added its row.
  const StoreStatus& AddStatus() const { return m_addStatus; }
  int GetAutoIndex() const { return 1; }
  // Replaces one cell of an existing row; the column's index forgets the row before and takes
  // it in again after (when the row is live). 1; 0 for a row or column out of range, an
  // IDENTITY column, a value the column does not take, a failed write, or an index that refuses
  // the new value (the cell then holds it; a full-text segment refuses only after a failed
  // flush of its own, which the table's next Flush reports too).
  int SetValue(int row, int column, const CVariant& value);
  // Marks a live row deleted after every index forgot it. 1, also for a row that is not live
  // (nothing changes).
  int DeleteRecord(int row);

  // Searches through the column's index (empty for a column out of range or without index).
  CIntArray SearchColumn(int column, const CVariant& key) const;
  std::vector<CHitPair> GetIndexHits(int column, const CVariant& query) const;
  CIntArray FindRowsByName(std::u16string_view column, const CVariant& key) const;
  // The named column's CColumnIndex::MayHoldValueIn; true for an unknown column or one
  // without index.
  bool MayHoldValueIn(std::u16string_view column, const CVariant& lower, const CVariant& upper) const;
  std::vector<CHitPair> GetIndexHitsByName(const CString& column, const CVariant& query) const;
  // The class filters and counts of the named column's index; false or empty, the input left
  // unchanged, for an unknown column or one without index.
  bool FilterRowsByClassTree(const CString& column, CIntArray* rows, const CIntArray& nodes) const;
  bool FilterRowsByClassNode(const CString& column, CIntArray* rows, const CIntArray& nodes) const;
  bool FilterRowMaskByClassTree(const CString& column, CBitSet* mask, const CIntArray& nodes) const;
  bool FilterHitsByClassTree(const CString& column, std::vector<CHitPair>* pairs, const CIntArray& nodes) const;
  CIntArray CountRowsByClass(const CString& column, const CIntArray& rows) const;
  std::vector<CHitCount> CountHitsByClass(const CString& column, const std::vector<CHitPair>& pairs) const;

 private:
  struct Column {
    std::unique_ptr<CVarColumn> store;
    std::unique_ptr<CColumnIndex> index;
  };

  bool OpenColumns(const std::vector<CColumnDesc>& descs);
  // The index of the named column, or null.
  CColumnIndex* IndexByName(const CString& column) const;
  // Adds the row to index with the value it takes for the record's field; AddRow's answer.
  // fieldWritten: the row's cell was just written from field.
  int IndexRow(CColumnIndex* index, int column, int row, const CVariant& field, bool fieldWritten) const;
  // Writes the cell of a value for every type (the text of fixed texts, EncodeValue otherwise)
  // at cell, a row buffer's bytes for the column whose store is store. False when a write fails.
  bool EncodeCell(CVarColumn* store, int row, const CVariant& value, uint8_t* cell);
  void MarkDeleted(int row);
  // Keeps cause, after the table's name, as AddStatus; -1, AddRecord's refusal.
  int RefuseRow(const StoreStatus& cause);
  void Release();
  // Keeps the first failure of an Open as OpenStatus: below when it holds one, else the store's
  // failure or damage said as what, in the store's file.
  void KeepOpenFailure(CItemStore* store, const StoreStatus& below, const CString& what);

  CItemStore* m_store = nullptr;
  int m_rootItem = -1;
  std::unique_ptr<CStream> m_root;
  CTableRootHeader m_header;
  std::unique_ptr<CBitSet> m_deleted;  // bit r set: row r deleted; bit count = row count
  int m_firstChangedRow = INT32_MAX;   // the first row whose bit Flush has to write
  std::unique_ptr<CFixedColumn> m_rows;
  std::vector<Column> m_columns;
  std::vector<int> m_columnsToSet;
  std::vector<int> m_columnsToIndex;  // the columns whose index FollowsRows, in ascending order
  std::vector<uint8_t> m_rowBytes;    // AddRecord's row and SetValue's cell, kept for its capacity
  bool m_dirty = false;
  uint64_t m_openSerial = 0;
  StoreStatus m_addStatus;   // see AddStatus
  StoreStatus m_openStatus;  // see OpenStatus
};
