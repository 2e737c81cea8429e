/*
 * Keeps the values of one table column: short ones directly in the row's cell, longer ones as
 * blocks in a data stream or a storage file, with the cell saying where. EncodeValue appends the
 * value first and hands back the cell for its caller to store, and GetValue follows the cell back
 * to the value. Data stream access passes through DataSize, ReadData and WriteData, which use
 * either the buffered stream or a memory copy of it. Appended values may stay in either until
 * Flush, which has to succeed before anything durable refers to them.
 */
#include "storage/tables/var_column.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/error_log.h"
#include "common/file_util.h"
#include "common/path_pieces.h"
#include "common/path_text.h"
#include "platform/atomic_write.h"
#include "platform/byte_order.h"
#include "platform/file_system.h"
#include "platform/utf.h"
#include "storage/tables/column_value.h"
#include "storage/tables/fixed_column.h"
#include "storage/tables/key_compare.h"
#include "storage/tables/stream_bytes.h"
#include "storage/tables/stream_tag.h"
#include "storage/tables/table_names.h"

namespace {

constexpr int32_t kUuidBytes = 16;
// The smallest capacity the memory copy gets when it first has to grow, so a small column does not
// reallocate on every few appends.
constexpr size_t kMinCacheCapacity = size_t{1} << 20;

// The data of the value block at offset in a source of size bytes; false unless the block
// starts at or after first, lies whole in the source and carries the marker.
// read(offset, buffer, n) copies n bytes of the source; a template, as sort compares come here.
template <typename ByteReader>
bool ReadValueBlock(const ByteReader& read, int64_t size, int64_t first, int64_t offset, std::vector<uint8_t>* data) {
  uint8_t header[VALUE_BLOCK_HEADER_BYTES];
  // The header size is taken from size rather than added to offset, so a huge offset cannot
  // overflow. A source shorter than a header makes the limit negative and refuses every offset.
  if (offset < first || offset > size - VALUE_BLOCK_HEADER_BYTES || !read(offset, header, sizeof header)) return false;
  const int64_t length = orvi::LoadLE32(header);
  // The length is checked against what the source still holds before the resize below, so a
  // damaged length cannot ask for more memory than the source has bytes.
  if (orvi::LoadLE32(header + 4) != VALUE_BLOCK_MARKER || length > size - offset - VALUE_BLOCK_HEADER_BYTES)
    return false;
  data->resize(static_cast<size_t>(length));
  return read(offset + VALUE_BLOCK_HEADER_BYTES, data->data(), data->size());
}

CVariant ByteArray(const void* bytes, size_t n) { return CVariant::Array(CSafeArray::FromBytes(bytes, n)); }

}  // namespace

// Gives null, after logging the column's name, when the data stream is missing, lacks its tag or
// cannot be loaded into memory as the descriptor asks.
std::unique_ptr<CVarColumn> CVarColumn::Open(CItemStore* store, CStoreTable* table, const CString& tableName,
                                             CFixedColumn* rows, int32_t rowOffset, const CColumnDesc& desc) {
  std::unique_ptr<CStream> data;
  // A fixed text column keeps its unit count in dataItem, which must not be opened as an item
  // number.
  const bool namesData = desc.type != COLUMN_WSTRING_FIXED && desc.dataItem > 0;
  if (namesData) data = store->OpenItem(desc.dataItem);
  // Two faults meet here: a named stream that does not open or has the wrong tag, and a type that
  // needs a stream but names none.
  if ((namesData && (!data || !StreamBeginsWithTag(data.get(), kColumnDataTag))) ||
      (HasDataStream(desc.type) && !namesData)) {
    CErrorLog::GetInstance()->Fatal(u"表的列数据不正确--%s", desc.name);
    return nullptr;
  }
  std::unique_ptr<CVarColumn> column(new CVarColumn(store, table, tableName, rows, rowOffset, desc, std::move(data)));
  // LoadCache works on the column's own members, so the column is built first and dropped again if
  // loading fails.
  if ((desc.cache & CACHE_DATA) != 0 && !column->LoadCache()) {
    CErrorLog::GetInstance()->Fatal(u"表的列数据不正确--%s", desc.name);
    return nullptr;
  }
  return column;
}

// The buffer wraps the stream that m_data owns, and both are null for a column without one. The
// storage file's path is worked out for every type, but nothing is opened here.
CVarColumn::CVarColumn(CItemStore* store, CStoreTable* table, const CString& tableName, CFixedColumn* rows,
                       int32_t rowOffset, const CColumnDesc& desc, std::unique_ptr<CStream> data)
    : m_store(store),
      m_table(table),
      m_rows(rows),
      m_rowOffset(rowOffset),
      m_desc(desc),
      m_storageFilePath(StorageFilePath(store->GetPath(), tableName, desc.name)),
      m_data(std::move(data)),
      m_buffered(m_data ? std::make_unique<CBufferedDataStream>(m_data.get()) : nullptr) {}

// Does not call Flush, so changes held in the memory copy are lost unless Flush ran before.
CVarColumn::~CVarColumn() = default;

// The tag is what Open later checks for. It also occupies the start of the stream, so no value
// there has an offset below STREAM_TAG_BYTES.
bool CVarColumn::CreateDataStream(CItemStore* store, int itemId) {
  std::unique_ptr<CStream> stream = store->OpenItem(itemId);
  return stream && WriteStreamTag(stream.get(), kColumnDataTag);
}

CString CVarColumn::StorageFilePath(const CString& storePath, const CString& table, const CString& column) {
  return JoinPath(StoreFolderOf(storePath), ColumnFileStem(storePath, table, column) + u".storage");
}

// True only when the file was created and closed and its folder synced; the first step that fails
// ends the chain.
bool CVarColumn::CreateStorageFile(const CString& path) {
  orvi::FileSystem& fs = orvi::GetFileSystem();
  const std::string fsPath = ToFsPath(path);
  std::unique_ptr<orvi::File> file = fs.Open(fsPath, orvi::OpenMode::kCreateExclusive);
  // Appends find the file there and sync only its data: its name must outlive a power cut now.
  return file && file->Close().ok() && fs.SyncFolder(orvi::FolderOfPath(fsPath)).ok();
}

// The size counts the tag, because the memory copy is loaded from offset 0. An offset therefore
// means the same place in the stream and in the copy, and Append uses the size as the next value's
// offset.
int64_t CVarColumn::DataSize() {
  if (m_cached) return static_cast<int64_t>(m_cache.size());
  return m_buffered ? m_buffered->GetSize() : 0;
}

bool CVarColumn::ReadData(int64_t offset, void* buffer, size_t n) {
  if (!m_cached) return m_buffered && m_buffered->Read(offset, buffer, n);
  // The offset is checked first, so the difference is not negative when it is compared as
  // unsigned. With 100 bytes, offset 96 allows n of 4 and refuses 5.
  if (offset < 0 || offset > DataSize() || n > static_cast<uint64_t>(DataSize() - offset)) return false;
  if (n > 0) std::memcpy(buffer, m_cache.data() + offset, n);
  return true;
}

// With the memory copy loaded this changes only the copy and marks it for Flush. The offset must
// not be negative; callers pass the current size or a place computed from a row number.
bool CVarColumn::WriteData(int64_t offset, const void* data, size_t n) {
  if (!m_cached) return m_buffered && m_buffered->Write(offset, data, n);
  const size_t end = static_cast<size_t>(offset) + n;
  // Reserving twice the need keeps the cost of many appends low: an end of 100 reserves 1 MiB, an
  // end of 1,000,000 reserves 2,000,000.
  if (end > m_cache.capacity()) m_cache.reserve(std::max(2 * end, kMinCacheCapacity));
  // The copy only grows, so a write inside it keeps what follows. When the write starts past the
  // end, the gap is filled with zeros.
  if (end > m_cache.size()) m_cache.resize(end);
  std::memcpy(m_cache.data() + offset, data, n);
  m_cacheChanged = true;
  return true;
}

// A WCHAR_EXTEND cell holds the offset plus WCHAR_EXTEND_BLOCK_BASE, so its offsets must stop that
// much earlier for the sum to stay within MAX_CELL_OFFSET.
int64_t CVarColumn::AppendLimit() const {
  return m_desc.type == COLUMN_WCHAR_EXTEND ? MAX_CELL_OFFSET - WCHAR_EXTEND_BLOCK_BASE : MAX_CELL_OFFSET;
}

// Keeps the cause in m_writeStatus and gives the -1 that every append returns on failure, so
// callers can return this call directly.
int32_t CVarColumn::RefuseAppend(StoreStatus cause) {
  m_writeStatus = std::move(cause);
  return -1;
}

int32_t CVarColumn::RefusePastCells() {
  return RefuseAppend(StoreStatus::Refused(u"value past what a cell addresses"));
}

// Takes the cause from the given stream, or from the data stream when none is given. With neither,
// it starts from a default status.
int32_t CVarColumn::RefuseWrite(CStream* stream) {
  CStream* failed = stream ? stream : m_data.get();
  return RefuseAppend(
      FailureBelow(failed ? failed->status() : StoreStatus(), StoreStatusKind::kIo, u"data cannot be written"));
}

// Returns what the cell has to hold, or -1: a byte offset in the data stream, or a unit number for
// the storage file.
int32_t CVarColumn::Append(const void* data, size_t n) {
  if (m_desc.type == COLUMN_WSTRING_STORAGE_FILE) return AppendToStorageFile(data, n);
  if (!m_data) return RefuseWrite();
  const int64_t offset = DataSize();
  // Only the start of a value has to fit in a cell, so the last one may extend past the limit.
  if (offset > AppendLimit()) return RefusePastCells();
  if (!WriteData(offset, data, n)) return RefuseWrite();
  return static_cast<int32_t>(offset);
}

// Builds a block of length, marker and n payload bytes, which fill must write completely. The
// block is made in place in the stream's buffer or in a scratch vector, with the same bytes either
// way.
template <typename Fill>
int32_t CVarColumn::AppendValueBlockWith(size_t n, const Fill& fill) {
  // The header stores the length in 32 bits, so a longer value would be cut there.
  if (n > UINT32_MAX) return RefusePastCells();
  const size_t total = VALUE_BLOCK_HEADER_BYTES + n;
  const auto writeBlock = [n, &fill](uint8_t* block) {
    orvi::StoreLE32(block, static_cast<uint32_t>(n));
    orvi::StoreLE32(block + 4, VALUE_BLOCK_MARKER);
    fill(block + VALUE_BLOCK_HEADER_BYTES);
  };
  // As Append takes the block, with no copy of it first where the data stream buffers it.
  if (m_desc.type != COLUMN_WSTRING_STORAGE_FILE && !m_cached && m_buffered && m_data) {
    // Taken before the append, which moves the end of the data past the new block.
    const int64_t offset = DataSize();
    if (offset > AppendLimit()) return RefusePastCells();
    if (!m_buffered->Append(total, writeBlock)) return RefuseWrite();
    return static_cast<int32_t>(offset);
  }
  // The scratch vector is a member, so its memory is reused from one append to the next.
  m_appendScratch.resize(total);
  writeBlock(m_appendScratch.data());
  return Append(m_appendScratch.data(), total);
}

int32_t CVarColumn::AppendValueBlock(const void* data, size_t n) {
  return AppendValueBlockWith(n, [data, n](uint8_t* payload) {
    if (n > 0) std::memcpy(payload, data, n);
  });
}

int32_t CVarColumn::AppendTextBlock(const CString& text) {
  // The terminating zero is counted in the block: a text of 3 units takes 2 * (3 + 1) = 8 bytes,
  // and an empty one 2.
  const size_t n = 2 * (static_cast<size_t>(text.GetLength()) + 1);
  return AppendValueBlockWith(n, [&text, n](uint8_t* payload) {
    orvi::StoreUtf16LE(payload, text.view());
    payload[n - 2] = 0;  // the terminating zero unit
    payload[n - 1] = 0;
  });
}

// Opens the file at the first append and keeps it open for later ones, until Flush or a failed
// write closes it. On failure the cause is already in m_writeStatus.
bool CVarColumn::OpenStorageFileForAppend() {
  if (m_storageFile) return true;
  auto file = std::make_unique<CStdioFileStream>();
  // Commit mode: the column's Flush, before the table's root names the values, syncs them.
  const int mode = (FileExists(m_storageFilePath) ? OPEN_READWRITE : OPEN_CREATE | OPEN_READWRITE) | OPEN_COMMIT;
  if (!file->Open(m_storageFilePath, mode)) {
    RefuseWrite(file.get());
    return false;
  }
  m_storageFile = std::move(file);
  return true;
}

int32_t CVarColumn::AppendToStorageFile(const void* data, size_t n) {
  if (!OpenStorageFileForAppend()) return -1;
  // Rounds the file's size up to the next whole unit. A size already on a boundary is kept, and
  // one byte more moves to the next boundary. An empty file gives 0, a valid place because this
  // file has no tag.
  const int64_t position = (m_storageFile->GetSize() + STORAGE_FILE_UNIT - 1) / STORAGE_FILE_UNIT * STORAGE_FILE_UNIT;
  // The cell holds the unit number rather than the byte position, so the file can grow beyond
  // MAX_CELL_OFFSET bytes.
  if (position / STORAGE_FILE_UNIT > MAX_CELL_OFFSET) return RefusePastCells();
  if (!WriteExactly(m_storageFile.get(), position, data, n)) {
    // The failure is this append's answer; a fresh handle serves the next one.
    RefuseWrite(m_storageFile.get());
    (void)m_storageFile->Close();
    m_storageFile.reset();
    return -1;
  }
  return static_cast<int32_t>(position / STORAGE_FILE_UNIT);
}

// Stores whatever the value needs outside the row and sets *cell for the caller to write. An
// absent or empty text or byte value succeeds without a block. False means that a write failed or
// was refused, with the cause in m_writeStatus.
bool CVarColumn::EncodeValue(const CVariant& value, int32_t row, int64_t* cell) {
  // Each case reads of the value only what it needs: this runs for every cell of every row.
  const bool isText = value.GetType() == VT_BSTR;
  // Null for a value that is not a byte array and also for an empty array, so both are stored as
  // the cell -1.
  const auto bytes = [&value]() -> const CSafeArray* {
    const CSafeArray* array = IsAnyByteArray(value) ? value.GetArray() : nullptr;
    return array && array->GetCount() > 0 ? array : nullptr;
  };
  int32_t offset = 0;
  switch (m_desc.type) {
    case COLUMN_IDENTITY: *cell = row; return true;
    case COLUMN_WSTRING:
    case COLUMN_XML:
      // The comma sets the cell and then returns true: -1 stands for no text and is read back as
      // an empty one.
      if (!isText || value.GetBstr().IsEmpty()) return *cell = -1, true;
      offset = AppendTextBlock(value.GetBstr());
      break;
    case COLUMN_IMAGE:
    case COLUMN_STRING: {
      const CSafeArray* array = bytes();
      if (!array) return *cell = -1, true;
      offset = AppendValueBlock(array->GetData(), static_cast<size_t>(array->GetCount()));
      break;
    }
    case COLUMN_UUID: {
      const CSafeArray* array = bytes();
      if (!array) return *cell = -1, true;
      offset = Append(array->GetData(), kUuidBytes);
      break;
    }
    case COLUMN_WSTRING_STORAGE_FILE: {
      if (!isText || value.GetBstr().IsEmpty()) return *cell = -1, true;
      std::string utf8 = orvi::Utf16ToUtf8(value.GetBstr().view());
      // The zero is stored as part of the block, and ReadStorageFileText ends the text there.
      utf8.push_back('\0');
      offset = AppendValueBlock(utf8.data(), utf8.size());
      break;
    }
    // The text itself is not kept: the cell is 0 and GetValue answers with an empty text.
    case COLUMN_WSTRING_STORAGE_NONE: return *cell = 0, true;
    case COLUMN_DWORD_STORAGE: {
      uint8_t stored[4];
      orvi::StoreLE32(stored, static_cast<uint32_t>(IntegerOfValue(value)));
      *cell = 0;
      // The row number alone gives the place, so the cell needs no offset: row 3 lies 12 bytes
      // after the tag. Setting the value again overwrites it in place.
      if (WriteData(STREAM_TAG_BYTES + 4 * int64_t{row}, stored, sizeof stored)) return true;
      RefuseWrite();
      return false;
    }
    case COLUMN_WCHAR_EXTEND: {
      static const CString kNoText;
      const CString& text = isText ? value.GetBstr() : kNoText;
      // A text of one unit is stored in the cell as that unit, 'a' as 97, and an empty one as 0.
      // Neither uses a block.
      if (text.GetLength() <= 1) return *cell = text.IsEmpty() ? 0 : text[0], true;
      offset = AppendTextBlock(text);
      // The base moves block offsets out of the range of single units, which is how GetValue tells
      // the two apart.
      if (offset >= 0) return *cell = WCHAR_EXTEND_BLOCK_BASE + int64_t{offset}, true;
      return false;
    }
    default: *cell = IntegerOfValue(value); return true;
  }
  *cell = offset;
  // A failed append leaves -1 in *cell, the same as an empty value, so the caller must go by the
  // result and not by the cell.
  return offset >= 0;
}

// A row outside the table gives an empty variant. Data that cannot be read is logged and gives an
// empty text, an empty array or 0, so the type of the answer still fits the column.
CVariant CVarColumn::GetValue(int32_t row) {
  if (row < 0 || row >= m_rows->GetRowCount()) return CVariant();
  const int64_t cell = m_rows->GetCell(row, m_rowOffset, m_desc.type);
  switch (m_desc.type) {
    case COLUMN_WCHAR: return CVariant::I2(static_cast<int16_t>(cell));
    case COLUMN_CHAR: return CVariant::UI1(static_cast<uint8_t>(cell));
    case COLUMN_TIME: return CVariant::I8(cell);
    case COLUMN_WSTRING:
    // -1 marks a row without text and is not reported as damage.
    case COLUMN_XML: return CVariant::Bstr(cell == -1 ? CString() : ReadTextBlock(cell));
    case COLUMN_IMAGE:
    case COLUMN_STRING: return cell == -1 ? ByteArray(nullptr, 0) : ReadBytesBlock(cell);
    case COLUMN_UUID: {
      uint8_t bytes[kUuidBytes];
      if (cell == -1) return ByteArray(nullptr, 0);
      // A UUID is stored without a header, so there is no length or marker to verify. The checks
      // left are that it starts after the tag and that 16 bytes can be read.
      if (cell < STREAM_TAG_BYTES || !ReadData(cell, bytes, sizeof bytes)) {
        ReportDamage();
        return ByteArray(nullptr, 0);
      }
      return ByteArray(bytes, sizeof bytes);
    }
    case COLUMN_WSTRING_STORAGE_FILE: return CVariant::Bstr(cell < 0 ? CString() : ReadStorageFileText(cell));
    case COLUMN_WSTRING_STORAGE_NONE: return CVariant::Bstr(CString());
    case COLUMN_DWORD_STORAGE: {
      uint8_t bytes[4];
      if (!ReadData(STREAM_TAG_BYTES + 4 * int64_t{row}, bytes, sizeof bytes)) {
        ReportDamage();
        return CVariant::I4(0);
      }
      return CVariant::I4(static_cast<int32_t>(orvi::LoadLE32(bytes)));
    }
    case COLUMN_WCHAR_EXTEND:
      // EncodeValue keeps single units at or below 0xFFFF, so a larger cell is a block's offset
      // plus the base. A negative cell fits neither form and is reported below.
      if (cell > 0xFFFF) return CVariant::Bstr(ReadTextBlock(cell - WCHAR_EXTEND_BLOCK_BASE));
      if (cell < 0) {
        ReportDamage();
        return CVariant::Bstr(CString());
      }
      return CVariant::Bstr(cell == 0 ? CString() : CString(static_cast<char16_t>(cell)));
    case COLUMN_WSTRING_FIXED: return CVariant::Bstr(m_rows->GetFixedText(row, m_rowOffset, FixedTextUnits(m_desc)));
    default: return CVariant::I4(static_cast<int32_t>(cell));
  }
}

int CVarColumn::Compare(int32_t rowA, int32_t rowB) { return CompareKeys(GetValue(rowA), GetValue(rowB)); }

// Orders the row's value against key, negative when the row comes first. *missing is set when
// there is no value but is not cleared, so the caller must set it to false beforehand. Text block
// columns with a text key skip the variant and decode into a reused buffer.
int CVarColumn::CompareWithKey(int32_t row, const CVariant& key, bool* missing) {
  const bool textBlocks = m_desc.type == COLUMN_WSTRING || m_desc.type == COLUMN_XML;
  if (!textBlocks || key.GetType() != VT_BSTR || row < 0 || row >= m_rows->GetRowCount()) {
    const CVariant value = GetValue(row);
    if (value.IsEmpty()) *missing = true;
    return CompareKeys(value, key);
  }
  ReadBlockText(row, &m_textScratch);
  // The comparison is made from the key's side, so the sign is turned: for key "a" and row text
  // "b" it is negative and the result positive.
  return -key.GetBstr().CompareNoCase(m_textScratch);
}

// False only for a row outside the table. A row without text, or with a damaged block, gives true
// and an empty text. The cell is taken as a block offset, so this suits only columns that store
// text blocks.
bool CVarColumn::ReadBlockText(int32_t row, std::u16string* text) {
  text->clear();
  if (row < 0 || row >= m_rows->GetRowCount()) return false;
  const int64_t cell = m_rows->GetCell(row, m_rowOffset, m_desc.type);
  if (cell != -1) DecodeTextBlock(cell, text);
  return true;
}

// Passing the tag's size as the first allowed offset refuses a cell that points into the tag.
bool CVarColumn::ReadDataBlock(int64_t offset, std::vector<uint8_t>* data) {
  return ReadValueBlock([this](int64_t at, void* buffer, size_t n) { return ReadData(at, buffer, n); }, DataSize(),
                        STREAM_TAG_BYTES, offset, data);
}

void CVarColumn::DecodeTextBlock(int64_t offset, std::u16string* text) {
  text->clear();
  // Text is stored as two-byte units, so an odd length is damage even when the block itself is
  // whole.
  if (!ReadDataBlock(offset, &m_blockScratch) || m_blockScratch.size() % 2 != 0) {
    ReportDamage();
    return;
  }
  text->resize(m_blockScratch.size() / 2);
  orvi::LoadUtf16LE(m_blockScratch.data(), text->size(), text->data());
  // Cuts the text at its first zero unit. Without one, find gives the largest size_t and min keeps
  // the whole text.
  text->resize(std::min(text->size(), text->find(u'\0')));
}

CString CVarColumn::ReadTextBlock(int64_t offset) {
  std::u16string text;
  DecodeTextBlock(offset, &text);
  return CString(std::move(text));
}

CVariant CVarColumn::ReadBytesBlock(int64_t offset) {
  std::vector<uint8_t> data;
  if (!ReadDataBlock(offset, &data)) {
    ReportDamage();
    return ByteArray(nullptr, 0);
  }
  return ByteArray(data.data(), data.size());
}

CString CVarColumn::ReadStorageFileText(int64_t unit) {
  // Reads go through the append handle when one is open, else through a read-only handle of
  // their own, so that an append in progress is never closed under its writer.
  CStdioFileStream reader;
  CStream* file = m_storageFile.get();
  if (!file) {
    if (!reader.Open(m_storageFilePath, OPEN_READ)) return CString();
    file = &reader;
  }
  std::vector<uint8_t> data;
  const auto read = [file](int64_t at, void* buffer, size_t n) { return ReadExactly(file, at, buffer, n); };
  // The first allowed offset is 0 here, since a storage file starts with a value and not with a
  // tag.
  if (!ReadValueBlock(read, file->GetSize(), 0, unit * STORAGE_FILE_UNIT, &data)) {
    ReportDamage();
    return CString();
  }
  // The text ends at its first zero byte, or with the block when there is none.
  const auto end = std::find(data.begin(), data.end(), uint8_t{0});
  return CString(orvi::Utf8ToUtf16(
      std::string_view(reinterpret_cast<const char*>(data.data()), static_cast<size_t>(end - data.begin()))));
}

void CVarColumn::ReportDamage() const { CErrorLog::GetInstance()->Fatal(u"表的列数据不正确--%s", m_desc.name); }

// Copies the whole data stream into memory. The members change only after the read has succeeded,
// so a failure leaves the column reading through the buffer. A column without a data stream has
// nothing to load and gives true.
bool CVarColumn::LoadCache() {
  if (m_cached || !m_data) return true;
  // Appends still in the buffer must reach the stream first, or the copy read from it would lack
  // them.
  if (!m_buffered->WriteOut()) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(m_data->GetSize()));
  if (!ReadExactly(m_data.get(), 0, bytes.data(), bytes.size())) return false;
  m_cache = std::move(bytes);
  m_cached = true;
  m_cacheChanged = false;
  return true;
}

// Drops the memory copy without writing it, so a caller that wants to keep changes must run Flush
// first.
void CVarColumn::FreeCache() {
  // Assigning a new vector releases the memory, where clear() would keep the capacity.
  m_cache = std::vector<uint8_t>();
  m_cached = false;
  m_cacheChanged = false;
  // The memory copy may have been written over the stream.
  if (m_buffered) m_buffered->Reset();
}

// Brings appended values down to the data stream and the storage file, and gives 1 only when every
// step worked. A failure in one step does not stop the others.
int CVarColumn::Flush() {
  // While the memory copy is in use the buffer holds nothing to write: LoadCache emptied it and
  // WriteData goes past it.
  bool written = m_cached || !m_buffered || m_buffered->WriteOut();
  if (m_storageFile) {
    // The call stands before "&& written", so it still runs after an earlier failure, as does the
    // close below.
    written = m_storageFile->Flush() == 1 && written;
    written = m_storageFile->Close() == 1 && written;
    // The next append opens the file again, and reads until then use a handle of their own.
    m_storageFile.reset();
  }
  if (m_cached && m_cacheChanged) {
    // The whole copy is written from offset 0 after the stream is set to its size. If either step
    // fails, m_cacheChanged stays set and the next Flush tries again.
    if (m_data->SetSize(static_cast<int64_t>(m_cache.size())) == 1 &&
        WriteExactly(m_data.get(), 0, m_cache.data(), m_cache.size())) {
      m_cacheChanged = false;
    } else {
      written = false;
    }
  }
  return written ? 1 : 0;
}
