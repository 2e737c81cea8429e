/*
 * Keeps one table as a root item (header, column descriptions and a bitmap of deleted rows), a
 * store of fixed-width rows, and a column store with an optional index for each column. Open reads
 * the root and builds the rest from it. Row numbers are handed out in rising order and not reused:
 * deleting a row sets its bit and takes it out of the indexes. Changes set m_dirty, and Flush
 * writes column stores, indexes, rows, bitmap and header in that order. Searches go from a
 * column's name or number to its index.
 */
#include "storage/tables/store_table.h"

#include <algorithm>
#include <atomic>
#include <bit>

#include "common/error_log.h"
#include "common/path_text.h"
#include "common/unit_search.h"
#include "platform/file_system.h"
#include "storage/tables/column_index_factory.h"
#include "storage/tables/column_value.h"
#include "storage/tables/store_record.h"
#include "storage/tables/stream_bytes.h"
#include "storage/tables/table_creation.h"
#include "storage/tables/table_names.h"

namespace {

// cause, said to lie in the column.
StoreStatus InColumn(const StoreStatus& cause, const CVarColumn& column) {
  return cause.At(FormatText(u"column '%s'", column.GetName()));
}

}  // namespace

// The result of this Close is lost, so a caller that must know whether the last changes were
// written calls Close itself.
CStoreTable::~CStoreTable() { Close(); }

// The name and the schema are checked before CTableCreation is given the store, so these refusals,
// all -1, leave the store untouched. parsed is filled before the creation runs, and so is set even
// when Run fails.
int CStoreTable::Create(const CString& name, const CString& schema, CItemStore* store,
                        std::vector<CColumnDesc>* parsed) {
  if (name.GetLength() > MAX_ITEM_NAME_LENGTH) {
    CErrorLog::GetInstance()->Fatal(u"表的名字太长,不能超过119--%s", name);
    return -1;
  }
  if (!IsValidTableObjectName(name)) {
    CErrorLog::GetInstance()->Fatal(u"表的名字不正确--%s", name);
    return -1;
  }
  const std::vector<CColumnDesc> descs = ParseSchema(schema);
  if (descs.empty()) {
    CErrorLog::GetInstance()->Fatal(u"表模式错误");
    return -1;
  }
  if (parsed) *parsed = descs;
  CTableCreation creation(store, name, descs);
  return creation.Run();
}

int CStoreTable::Open(CItemStore* store, int rootItem) {
  // A table still open is flushed and released first; the result of that flush is not reported.
  Close();
  m_openStatus = StoreStatus();
  const auto refuseRoot = [this, store, rootItem]() {
    CErrorLog::GetInstance()->Fatal(u"表的根文件不正确--%d", rootItem);
    KeepOpenFailure(store, {}, FormatText(u"table root %d", rootItem));
    Release();
    return 0;
  };
  m_store = store;
  m_rootItem = rootItem;
  m_root = store->OpenItem(rootItem);
  CTableRoot root;
  if (!m_root || !ReadTableRoot(m_root.get(), &root)) return refuseRoot();
  m_header = root.header;
  const int32_t rowCount = m_header.rowCount;
  m_deleted = CBitSet::Create(static_cast<int>(rowCount / 8 + 100), rowCount);
  if (!m_deleted) return refuseRoot();
  std::copy(root.bitmap.begin(), root.bitmap.end(), m_deleted->GetData());
  // Clears the bits after the last row, whatever the file held there: with 13 rows in a 2-byte
  // bitmap, the 3 bits from 13 on.
  m_deleted->ClearRange(rowCount, static_cast<int>(root.bitmap.size() * 8 - rowCount));

  m_rows = CFixedColumn::Open(store, m_header.rowStoreItem, root.rowWidth, rowCount);
  if (!m_rows) KeepOpenFailure(store, {}, FormatText(u"row store of table root %d", rootItem));
  // The columns are opened with a pointer to m_rows, so the row store has to exist first. Columns
  // opened before a failing one are dropped by the Release below.
  if (!m_rows || !OpenColumns(root.descs)) {
    Release();
    return 0;
  }
  m_dirty = false;
  static std::atomic<uint64_t> opens{0};
  // The counter is shared by all tables of the process and starts at 1, so no two successful opens
  // get the same number, even of the same table; Release sets it back to 0.
  m_openSerial = ++opens;
  return 1;
}

// Columns lie in a row in schema order, each starting where the one before it ends: after widths
// of 4 and 8 bytes the third starts at 12. The order of descs therefore fixes where every value is
// read.
bool CStoreTable::OpenColumns(const std::vector<CColumnDesc>& descs) {
  int32_t offset = 0;
  for (size_t i = 0; i < descs.size(); ++i) {
    Column column;
    column.store = CVarColumn::Open(m_store, this, m_header.name, m_rows.get(), offset, descs[i]);
    if (!column.store) {
      CErrorLog::GetInstance()->Fatal(u"表的列数据不正确--%d--%d", m_rootItem, static_cast<int>(i));
      KeepOpenFailure(m_store, {}, FormatText(u"column %d of table root %d", static_cast<int>(i), m_rootItem));
      return false;
    }
    StoreStatus indexFailure;
    column.index = CreateColumnIndex(m_store, column.store.get(), &indexFailure);
    // A column whose index kind keeps a stream or segments must have its index: without it,
    // searches would quietly find nothing.
    if (!column.index && (descs[i].indexItem > 0 || MapIndexType(descs[i].indexType) != INDEX_NONE)) {
      CErrorLog::GetInstance()->Fatal(u"表的索引不正确--%d--%d", m_rootItem, static_cast<int>(i));
      KeepOpenFailure(m_store, indexFailure,
                      FormatText(u"index of column %d of table root %d", static_cast<int>(i), m_rootItem));
      return false;
    }
    offset += column.store->GetRowWidth();
    if (MustBeSetInRecord(descs[i].type)) m_columnsToSet.push_back(static_cast<int>(i));
    if (column.index && column.index->FollowsRows()) m_columnsToIndex.push_back(static_cast<int>(i));
    // Only the owning pointers move when m_columns grows. The column store itself stays where it
    // is, so the pointer given to its index above stays valid.
    m_columns.push_back(std::move(column));
  }
  return true;
}

int CStoreTable::Flush() {
  if (!IsOpen() || !m_dirty) return 1;
  // Rows or an index body that could not be read must not be written back as what was read in
  // their place.
  if (m_rows->IsDamaged()) return 0;
  for (const Column& column : m_columns) {
    if (column.index && column.index->IsDamaged()) return 0;
  }
  bool written = true;
  // The call stands before "&& written", so every column store and index is still flushed after
  // one has failed. The rows, bitmap and header are skipped after a failure.
  for (Column& column : m_columns) written = column.store->Flush() == 1 && written;
  for (Column& column : m_columns) written = (!column.index || column.index->Flush() == 1) && written;
  written = written && m_rows->Flush() == 1;
  const int64_t bitmapBytes = BitmapBytes(m_header.rowCount);
  // Only the bitmap from the first changed row's byte on is written: with row 20 first and a
  // 13-byte bitmap, bytes 2 to 12. When only values changed, m_firstChangedRow is INT32_MAX, the
  // minimum is bitmapBytes and the length is 0.
  const int64_t firstByte = std::min<int64_t>(m_firstChangedRow / 8, bitmapBytes);
  written = written && WriteExactly(m_root.get(), TableBitmapOffset(m_header.columnCount) + firstByte,
                                    m_deleted->GetData() + firstByte, static_cast<size_t>(bitmapBytes - firstByte));
  // The header last: it counts only rows whose data is written.
  uint8_t header[TABLE_ROOT_HEADER_BYTES];
  EncodeTableRootHeader(m_header, header);
  written = written && m_root->WriteAt(0, header, TABLE_ROOT_HEADER_BYTES) == TABLE_ROOT_HEADER_BYTES;
  // m_dirty and m_firstChangedRow are kept on failure, so the next Flush writes the same range
  // again.
  if (!written) return 0;
  m_dirty = false;
  m_firstChangedRow = INT32_MAX;
  return 1;
}

int CStoreTable::Close() {
  if (!IsOpen()) {
    Release();
    return 1;
  }
  // The table is released whatever Flush returns: after a 0 the unwritten changes are gone from
  // memory and cannot be tried again.
  const int flushed = Flush();
  Release();
  return flushed;
}

// Release leaves m_openStatus alone and the next Open resets it, so the cause can still be read
// after a failed open has let everything go.
void CStoreTable::KeepOpenFailure(CItemStore* store, const StoreStatus& below, const CString& what) {
  StoreStatus cause = below;
  cause.Keep(FailureBelow(store->status(), StoreStatusKind::kDamaged, what).InFile(store->GetPath()));
  m_openStatus.Keep(cause);
}

void CStoreTable::Release() {
  // Indexes first: they read through their column stores.
  for (Column& column : m_columns) column.index.reset();
  m_columns.clear();
  m_columnsToSet.clear();
  m_columnsToIndex.clear();
  // After the columns, whose stores were opened with a pointer to these rows.
  m_rows.reset();
  m_deleted.reset();
  m_firstChangedRow = INT32_MAX;
  m_root.reset();
  m_header = CTableRootHeader();
  m_store = nullptr;
  m_rootItem = -1;
  m_dirty = false;
  m_openSerial = 0;
}

bool CStoreTable::IsLiveRow(int row) const {
  if (!IsOpen() || row < 0 || row >= m_header.rowCount) return false;
  // The top bit of a byte is its lowest row: row 10 is in byte 1 under mask 0x20. A set bit means
  // deleted.
  return (m_deleted->GetData()[row / 8] & (0x80 >> (row % 8))) == 0;
}

CIntArray CStoreTable::GetLiveRows() const {
  CIntArray rows;
  if (!IsOpen()) return rows;
  // A byte of the bitmap at a time, written straight into the array: this runs over every row
  // of a table for each class count.
  rows.SetSize(m_header.liveCount);
  int32_t* out = rows.GetData();
  const int32_t* const end = out + m_header.liveCount;
  const BYTE* deleted = m_deleted->GetData();
  const int rowCount = m_header.rowCount;
  for (int first = 0; first < rowCount && out != end; first += 8) {
    unsigned live = ~deleted[first / 8] & 0xFFu;
    // Drops the bits after the last row. With 13 rows the second byte has 5 left: 0xFF00 >> 5 is
    // 0x7F8, which leaves the top five bits, 0xF8.
    if (rowCount - first < 8) live &= 0xFF00u >> (rowCount - first);
    if (live == 0xFF && end - out >= 8) {
      for (int bit = 0; bit < 8; ++bit) *out++ = first + bit;
      continue;
    }
    while (live != 0 && out != end) {
      // The top bit is the byte's first row.
      const int bit = std::countl_zero(static_cast<uint8_t>(live));
      *out++ = first + bit;
      live &= ~(0x80u >> bit);
    }
  }
  rows.SetSize(static_cast<int>(out - rows.GetData()));
  return rows;
}

std::unique_ptr<CBitSet> CStoreTable::NewRowMask() const {
  if (!IsOpen()) return CBitSet::Create(0, 0);
  // The caller owns the copy, in which live rows have set bits, and may change it without touching
  // the table's own bitmap.
  return m_deleted->InvertedClone();
}

int CStoreTable::GetColumnNumber(std::u16string_view name) const {
  // Names are mostly given as the schema spells them, so an exact match is looked for first,
  // with no folding; columns differing only in case are refused at creation, so it is the one
  // the folding compare would find.
  for (size_t i = 0; i < m_columns.size(); ++i) {
    if (SameUnits(m_columns[i].store->GetName().view(), name)) return static_cast<int>(i);
  }
  for (size_t i = 0; i < m_columns.size(); ++i) {
    // Names of another length never match: most columns are passed over without a compare.
    const CString& column = m_columns[i].store->GetName();
    if (column.view().size() == name.size() && column.CompareNoCase(name) == 0) return static_cast<int>(i);
  }
  return -1;
}

CVarColumn* CStoreTable::FindColumn(const CString& name) const { return GetColumn(GetColumnNumber(name)); }

CColumnIndex* CStoreTable::IndexByName(const CString& column) const { return GetIndex(GetColumnNumber(column)); }

// An unknown column gives an empty variant. Deletion is not looked at here, so a caller that cares
// asks IsLiveRow first.
CVariant CStoreTable::GetValue(int column, int row) const {
  CVarColumn* store = GetColumn(column);
  return store ? store->GetValue(row) : CVariant();
}

CVariant CStoreTable::GetValueByName(std::u16string_view column, int row) const {
  return GetValue(GetColumnNumber(column), row);
}

std::unique_ptr<CStoreRecord> CStoreTable::NewRecord() { return std::make_unique<CStoreRecord>(this); }

// Gives the index the value that a later read of the cell would return. fieldWritten says that
// field has just been stored in the row, which allows the shortcuts below; SetValue passes false
// and has the cell read back. Returns 1 when the index took the row or does not follow rows.
int CStoreTable::IndexRow(CColumnIndex* index, int column, int row, const CVariant& field, bool fieldWritten) const {
  // An index that does not follow rows needs no value: none is read for it.
  if (!index->FollowsRows()) return 1;
  const int type = GetColumn(column)->GetType();
  // WSTRING_STORAGE_NONE keeps its value nowhere: only the index sees it, as given.
  if (type == COLUMN_WSTRING_STORAGE_NONE) {
    return field.GetType() == VT_BSTR ? index->AddRow(row, field) : index->AddRow(row, CVariant::Bstr(CString()));
  }
  // A text just written reads back as given up to its first zero unit: no read of the cell.
  if (fieldWritten && (type == COLUMN_WSTRING || type == COLUMN_XML) && field.GetType() == VT_BSTR) {
    const std::u16string_view text = field.GetBstr().view();
    const size_t zero = FindUnit(text, u'\0');
    // A text of "ab", a zero unit and "cd" is indexed as "ab".
    return zero == std::u16string_view::npos ? index->AddRow(row, field)
                                             : index->AddRow(row, CVariant::Bstr(CString(text.substr(0, zero))));
  }
  // A number just written to a 32-bit column reads back as its low 32 bits.
  if (fieldWritten && (type == COLUMN_DWORD || type == COLUMN_DATE || type == COLUMN_DWORD_STORAGE)) {
    // 4294967297 is indexed as 1, and 4294967295 as -1.
    return index->AddRow(row, CVariant::I4(static_cast<int32_t>(static_cast<uint32_t>(IntegerOfValue(field)))));
  }
  return index->AddRow(row, GetValue(column, row));
}

// Puts one value into cell in the form its row keeps. A fixed text column takes anything but a
// text as the empty text; other types go through the column store's EncodeValue, whose failure the
// caller finds in WriteStatus.
bool CStoreTable::EncodeCell(CVarColumn* store, int row, const CVariant& value, uint8_t* cell) {
  if (store->GetType() == COLUMN_WSTRING_FIXED) {
    StoreFixedText(cell, FixedTextUnits(store->GetDesc()), value.GetType() == VT_BSTR ? value.GetBstr().view() : u"");
    return true;
  }
  int64_t encoded = 0;
  if (!store->EncodeValue(value, row, &encoded)) return false;
  StoreCell(cell, store->GetType(), encoded);
  return true;
}

// The row must be live: liveCount goes down without a check, so a second call for the same row
// would make the count wrong.
void CStoreTable::MarkDeleted(int row) {
  m_deleted->SetRange(row, 1);
  m_firstChangedRow = std::min(m_firstChangedRow, row);
  --m_header.liveCount;
  m_dirty = true;
}

int CStoreTable::RefuseRow(const StoreStatus& cause) {
  // A table that is not open has an empty header, so its refusal carries no table name.
  m_addStatus = m_header.name.IsEmpty() ? cause : cause.At(FormatText(u"table '%s'", m_header.name));
  return -1;
}

int CStoreTable::AddRecord(const CStoreRecord& record, int /*autoIndex*/) {
  m_addStatus = StoreStatus();
  if (!IsOpen()) return RefuseRow(StoreStatus::Refused(u"table not open"));
  if (record.GetTable() != this || record.GetFieldCount() != GetColumnCount()) {
    return RefuseRow(StoreStatus::Refused(u"record made for another table"));
  }
  if (!record.IsComplete()) return RefuseRow(StoreStatus::Refused(u"record not complete"));
  if (m_header.rowCount == INT32_MAX) return RefuseRow(StoreStatus::Refused(u"row limit reached"));
  const int row = m_header.rowCount;
  std::vector<uint8_t>& bytes = m_rowBytes;
  bytes.assign(static_cast<size_t>(m_rows->GetRowWidth()), 0);
  // All cells are encoded before the row is appended, so when a column refuses its value the row
  // store, the bitmap and the row count are unchanged.
  for (size_t column = 0; column < m_columns.size(); ++column) {
    CVarColumn* store = m_columns[column].store.get();
    uint8_t* cell = bytes.data() + store->GetRowOffset();
    if (!EncodeCell(store, row, record.GetField(static_cast<int>(column)), cell)) {
      return RefuseRow(InColumn(store->WriteStatus(), *store));
    }
  }
  if (!m_rows->AppendRow(bytes.data())) return RefuseRow(StoreStatus::Refused(u"row limit reached"));
  m_deleted->Grow(row + 1, 0);
  // A clear bit makes the new row live.
  m_deleted->ClearRange(row, 1);
  m_firstChangedRow = std::min(m_firstChangedRow, row);
  ++m_header.rowCount;
  ++m_header.liveCount;
  m_dirty = true;
  // Only the indexes that follow rows take the row: the others would pass it over.
  for (const int column : m_columnsToIndex) {
    CColumnIndex* index = m_columns[static_cast<size_t>(column)].index.get();
    if (IndexRow(index, column, row, record.GetField(column), true) == 1) continue;
    // The row cannot be indexed whole: it stays, deleted, and the indexes fed so far forget it.
    for (const int fed : m_columnsToIndex) {
      // Stops at the index that refused: if columns 0, 2 and 5 are indexed and 5 refuses, the row
      // is removed from 0 and 2. The row number stays used, so rowCount has grown although the
      // caller gets -1.
      if (fed == column) break;
      m_columns[static_cast<size_t>(fed)].index->RemoveRow(row);
    }
    MarkDeleted(row);
    const StoreStatus cause = index->IsDamaged() ? StoreStatus::Damaged(u"index damaged")
                                                 : StoreStatus::Refused(u"index refused the row");
    return RefuseRow(InColumn(cause, *index->GetColumn()));
  }
  return row;
}

// Changes one cell in place; identity columns and values the column does not take are refused with
// 0. A deleted row may be set too, but is kept out of the index.
int CStoreTable::SetValue(int row, int column, const CVariant& value) {
  CVarColumn* store = GetColumn(column);
  if (!store || row < 0 || row >= m_header.rowCount || store->GetType() == COLUMN_IDENTITY ||
      !IsAcceptedFieldValue(store->GetType(), value)) {
    return 0;
  }
  CColumnIndex* index = IsLiveRow(row) ? GetIndex(column) : nullptr;
  // Comes before the cell changes, because indexes read through their column stores and the old
  // value is still there now.
  if (index) index->RemoveRow(row);
  std::vector<uint8_t>& cell = m_rowBytes;
  // A column that takes no room in the row still gets 8 bytes to encode into; its cell is then not
  // copied to the row store.
  cell.assign(static_cast<size_t>(std::max(store->GetRowWidth(), 8)), 0);
  const bool encoded = EncodeCell(store, row, value, cell.data());
  if (encoded && store->GetType() == COLUMN_WSTRING_FIXED) {
    m_rows->SetFixedText(row, store->GetRowOffset(), FixedTextUnits(store->GetDesc()),
                         LoadFixedText(cell.data(), FixedTextUnits(store->GetDesc())).view());
  } else if (encoded && store->GetRowWidth() > 0) {
    m_rows->SetCell(row, store->GetRowOffset(), store->GetType(), LoadCell(cell.data(), store->GetType()));
  }
  // Done even when encoding failed: the cell then still holds the old value, which is read back
  // and indexed again for a column that keeps its values. The result is 0 all the same.
  const bool indexed = !index || IndexRow(index, column, row, value, false) == 1;
  m_dirty = true;
  return encoded && indexed ? 1 : 0;
}

int CStoreTable::DeleteRecord(int row) {
  // A row already deleted or out of range counts as done, so deleting twice changes nothing.
  if (!IsLiveRow(row)) return 1;
  for (Column& column : m_columns) {
    // The searches below return what an index finds without looking at the bitmap, so it is this
    // removal that keeps deleted rows out of their results.
    if (column.index) column.index->RemoveRow(row);
  }
  MarkDeleted(row);
  return 1;
}

CIntArray CStoreTable::SearchColumn(int column, const CVariant& key) const {
  CColumnIndex* index = GetIndex(column);
  // Without an index the result is empty, just as when nothing matches; the column is not scanned
  // instead.
  return index ? index->Search(key) : CIntArray();
}

std::vector<CHitPair> CStoreTable::GetIndexHits(int column, const CVariant& query) const {
  CColumnIndex* index = GetIndex(column);
  return index ? index->GetHits(query) : std::vector<CHitPair>();
}

CIntArray CStoreTable::FindRowsByName(std::u16string_view column, const CVariant& key) const {
  return SearchColumn(GetColumnNumber(column), key);
}

bool CStoreTable::MayHoldValueIn(std::u16string_view column, const CVariant& lower, const CVariant& upper) const {
  CColumnIndex* index = GetIndex(GetColumnNumber(column));
  // Without an index nothing can be ruled out, so the answer is true; only false lets a caller
  // skip this table.
  return !index || index->MayHoldValueIn(lower, upper);
}

std::vector<CHitPair> CStoreTable::GetIndexHitsByName(const CString& column, const CVariant& query) const {
  return GetIndexHits(GetColumnNumber(column), query);
}

// Narrows rows in place. When the column has no index the result is false and rows is left as it
// was, so an unfiltered list must not be taken for a filtered one; the three filters below do the
// same.
bool CStoreTable::FilterRowsByClassTree(const CString& column, CIntArray* rows, const CIntArray& nodes) const {
  CColumnIndex* index = IndexByName(column);
  return index && index->FilterRowsByTree(rows, nodes);
}

bool CStoreTable::FilterRowsByClassNode(const CString& column, CIntArray* rows, const CIntArray& nodes) const {
  CColumnIndex* index = IndexByName(column);
  return index && index->FilterRowsByNode(rows, nodes);
}

bool CStoreTable::FilterRowMaskByClassTree(const CString& column, CBitSet* mask, const CIntArray& nodes) const {
  CColumnIndex* index = IndexByName(column);
  return index && index->FilterRowMaskByTree(mask, nodes);
}

bool CStoreTable::FilterHitsByClassTree(const CString& column, std::vector<CHitPair>* pairs,
                                        const CIntArray& nodes) const {
  CColumnIndex* index = IndexByName(column);
  return index && index->FilterHitsByTree(pairs, nodes);
}

CIntArray CStoreTable::CountRowsByClass(const CString& column, const CIntArray& rows) const {
  CColumnIndex* index = IndexByName(column);
  return index ? index->CountRows(rows) : CIntArray();
}

std::vector<CHitCount> CStoreTable::CountHitsByClass(const CString& column, const std::vector<CHitPair>& pairs) const {
  CColumnIndex* index = IndexByName(column);
  return index ? index->CountHits(pairs) : std::vector<CHitCount>();
}
