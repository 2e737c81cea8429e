// CVarColumn: the store of one table column. It knows the column's descriptor and offset in the
// row, reads cells through the row store, and owns the column's data stream, where texts and
// byte blocks are appended as value blocks {uint32 length; uint32 0xFEFFFFFE; data}, and, for
// WSTRING_STORAGE_FILE, the storage file beside the database whose blocks start on 64-byte
// units. A column that is not cached reads and appends through a CBufferedDataStream: at most
// CBufferedDataStream::DEFAULT_CACHE_BYTES of read pages and APPEND_BUFFER_BYTES of appends not
// yet written, which reach the stream at the latest at Flush. One thread at a time (the table's
// caller).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "platform/variant.h"
#include "storage/containers/item_store.h"
#include "storage/containers/stdio_file_stream.h"
#include "storage/containers/store_status.h"
#include "storage/tables/buffered_data_stream.h"
#include "storage/tables/column_desc.h"

class CFixedColumn;
class CStoreTable;

constexpr uint32_t VALUE_BLOCK_MARKER = 0xFEFFFFFE;
constexpr int32_t VALUE_BLOCK_HEADER_BYTES = 8;
// Cells hold offsets as int32: no block may start beyond this offset.
constexpr int64_t MAX_CELL_OFFSET = 0x7FFFFFFF;
// A WCHAR_EXTEND cell above 0xFFFF holds this plus the offset of its block.
constexpr int32_t WCHAR_EXTEND_BLOCK_BASE = 0x10000;
// The storage file's blocks start on multiples of this.
constexpr int32_t STORAGE_FILE_UNIT = 64;

class CVarColumn {
 public:
  // Opens the store of a column at table open: table (may be null) and tableName are the
  // column's table, rows is the table's row store, rowOffset the column's offset in a row. Null
  // when the
  // column's data stream is missing, shorter than 32 bytes or tagged otherwise (compared
  // ignoring case), or when a type that keeps one names none: "表的列数据不正确--%s" (the
  // column name) logged. table and rows are borrowed and must outlive the column. The caller
  // owns the result.
  static std::unique_ptr<CVarColumn> Open(CItemStore* store, CStoreTable* table, const CString& tableName,
                                          CFixedColumn* rows, int32_t rowOffset, const CColumnDesc& desc);
  // Writes the tag of a new data stream into item itemId. True when written whole.
  static bool CreateDataStream(CItemStore* store, int itemId);
  // The storage file of column of table in the store at storePath: the store's folder,
  // its title, "_", table, "_", column, ".storage".
  static CString StorageFilePath(const CString& storePath, const CString& table, const CString& column);
  // Makes an empty storage file at path and syncs its folder. False when something exists there
  // or it cannot be made or its folder synced.
  static bool CreateStorageFile(const CString& path);

  ~CVarColumn();
  CVarColumn(const CVarColumn&) = delete;
  CVarColumn& operator=(const CVarColumn&) = delete;

  const CColumnDesc& GetDesc() const { return m_desc; }
  const CString& GetName() const { return m_desc.name; }
  int32_t GetType() const { return m_desc.type; }
  int32_t GetRowOffset() const { return m_rowOffset; }
  // The bytes the column takes in a row.
  int32_t GetRowWidth() const { return GetColumnRowWidth(m_desc); }
  CStoreTable* GetTable() const { return m_table; }
  CItemStore* GetItemStore() const { return m_store; }
  const CString& GetStorageFilePath() const { return m_storageFilePath; }

  // Appends n bytes to the column's data: their offset in the data stream, or for
  // WSTRING_STORAGE_FILE their 64-byte unit number in the storage file. -1 when the offset
  // would not fit a cell (above MAX_CELL_OFFSET, less WCHAR_EXTEND_BLOCK_BASE for WCHAR_EXTEND),
  // the column has no data, or a write fails (a part written stays as an orphan).
  int32_t Append(const void* data, size_t n);
  // Append of a value block around the n bytes.
  int32_t AppendValueBlock(const void* data, size_t n);
  // AppendValueBlock of the text's UTF-16LE units and a zero unit.
  int32_t AppendTextBlock(const CString& text);

  // The cell for a field value of every type but WSTRING_FIXED (whose cell is its text), after
  // appending the data the value needs: the row number for IDENTITY, -1 for an unset or empty
  // text or array, the block's offset or unit, the one unit or 0x10000 + offset for
  // WCHAR_EXTEND, 0 for the types without a cell (DWORD_STORAGE writes its value at
  // 32 + 4 x row of the data stream). The value must be accepted (IsAcceptedFieldValue).
  // False when a write fails or an offset would not fit a cell (WriteStatus says which).
  bool EncodeValue(const CVariant& value, int32_t row, int64_t* cell);
  // Why the last Append or EncodeValue that failed failed: the data stream's or the storage
  // file's failure (the file layer's where it is known), or a value past what a cell addresses
  // (kRefused). Success before any failure.
  const StoreStatus& WriteStatus() const { return m_writeStatus; }
  // The value of a row, of the type the column reads back: VT_I4, VT_I2, VT_UI1, VT_I8, VT_BSTR
  // or a VT_UI1 byte array; VT_EMPTY for a row outside the row store. A block that is damaged
  // (outside the data, no marker, an odd text length) reads as "" or an empty array, with
  // "表的列数据不正确--%s" logged; an unreadable storage file reads as "".
  CVariant GetValue(int32_t row);
  // CompareKeys of the two rows' values.
  int Compare(int32_t rowA, int32_t rowB);
  // CompareKeys(GetValue(row), key), without making the value for a text key on a WSTRING or
  // XML column. *missing is set when the row reads as VT_EMPTY (outside the row store).
  int CompareWithKey(int32_t row, const CVariant& key, bool* missing);
  // For a WSTRING or XML column: sets *text to the row's text as GetValue reads it and returns
  // true; false, *text empty, for a row outside the row store.
  bool ReadBlockText(int32_t row, std::u16string* text);

  // Reads the whole data stream into memory (nothing when held already or there is none). True
  // on success.
  bool LoadCache();
  // Drops the memory copy; changes not flushed are lost.
  void FreeCache();

  // Writes what is held in memory: the buffered appends, the storage file flushed and closed; a
  // changed memory copy replaces the data stream, which takes its length. 1; 0 when a write,
  // flush or close failed (what was not written stays held for the next Flush).
  int Flush();

 private:
  // AppendValueBlock of n payload bytes that fill(uint8_t*) writes: in place at the buffered end
  // of a data stream, through m_appendScratch otherwise.
  template <typename Fill>
  int32_t AppendValueBlockWith(size_t n, const Fill& fill);
  // The greatest offset Append may start at.
  int64_t AppendLimit() const;
  // Keeps cause as WriteStatus; -1, a failed append's answer.
  int32_t RefuseAppend(StoreStatus cause);
  // WriteStatus of a value whose data would start past AppendLimit or not fit a block.
  int32_t RefusePastCells();
  // WriteStatus of a failed write of stream (null: the data stream): its failure, else a
  // failure of the file layer not said.
  int32_t RefuseWrite(CStream* stream = nullptr);
  CVarColumn(CItemStore* store, CStoreTable* table, const CString& tableName, CFixedColumn* rows, int32_t rowOffset,
             const CColumnDesc& desc, std::unique_ptr<CStream> data);
  int64_t DataSize();
  bool ReadData(int64_t offset, void* buffer, size_t n);
  bool WriteData(int64_t offset, const void* data, size_t n);
  int32_t AppendToStorageFile(const void* data, size_t n);
  bool OpenStorageFileForAppend();
  // The data of the block at offset of the data stream; false when damaged.
  bool ReadDataBlock(int64_t offset, std::vector<uint8_t>* data);
  // The text of the block at offset into *text (its units up to a zero unit); "" with the
  // damage reported when the block is damaged.
  void DecodeTextBlock(int64_t offset, std::u16string* text);
  CString ReadTextBlock(int64_t offset);
  CVariant ReadBytesBlock(int64_t offset);
  CString ReadStorageFileText(int64_t unit);
  void ReportDamage() const;

  CItemStore* const m_store;
  CStoreTable* const m_table;
  CFixedColumn* const m_rows;
  const int32_t m_rowOffset;
  const CColumnDesc m_desc;
  const CString m_storageFilePath;
  std::unique_ptr<CStream> m_data;
  std::unique_ptr<CBufferedDataStream> m_buffered;  // over m_data, used while not cached
  bool m_cached = false;
  bool m_cacheChanged = false;
  std::vector<uint8_t> m_cache;                     // the whole data stream while cached
  std::unique_ptr<CStdioFileStream> m_storageFile;  // the append handle, open from an append to the flush
  StoreStatus m_writeStatus;                        // see WriteStatus
  // The block being appended, kept so that an append allocates nothing once it has grown.
  std::vector<uint8_t> m_appendScratch;
  // Reused by CompareWithKey, so that a compare allocates nothing.
  std::vector<uint8_t> m_blockScratch;
  std::u16string m_textScratch;
};
