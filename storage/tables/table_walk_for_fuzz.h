// Fuzz support for databases and tables: a reference database to damage, a walk that reads
// everything an open table offers and aborts at an answer a sound table cannot give, and a
// change that touches every column. Header only; the file layer is the caller's (a fault file
// system in the fuzz targets).
#pragma once

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/bit_set.h"
#include "platform/atomic_write.h"
#include "storage/tables/column_value.h"
#include "storage/tables/store_database.h"
#include "storage/tables/store_record.h"
#include "tests/support/fault_file_system.h"

namespace orvi::test {

constexpr const char16_t* kFuzzDatabasePath = u"/db/dbBook1.storage";

// A value of the column's type for a new record: a number for the integer types, 16 bytes for
// byte columns, a text otherwise.
inline CVariant FuzzValueFor(int32_t type, int row) {
  static const uint8_t kBytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  if (IsByteColumn(type)) return CVariant::Array(CSafeArray::FromBytes(kBytes, sizeof kBytes));
  if (IsTextColumn(type)) return CVariant::Bstr(row % 2 ? CString(u"甲\U00020000") : CString(u"b"));
  switch (type) {
    case COLUMN_WCHAR: return CVariant::UI2(static_cast<uint16_t>(0x4E00 + row));
    case COLUMN_CHAR: return CVariant::UI1(static_cast<uint8_t>(row));
    case COLUMN_TIME: return CVariant::I8(int64_t{row} << 40);
    default: return CVariant::I4(row * 7);
  }
}

// Appends a row with a value in every column; its number, or -1.
inline int AddFuzzRow(CStoreTable* table, int row) {
  std::unique_ptr<CStoreRecord> record = table->NewRecord();
  for (int c = 0; c < table->GetColumnCount(); ++c) {
    const int32_t type = table->GetColumn(c)->GetType();
    if (type != COLUMN_IDENTITY) record->SetFieldAt(c, FuzzValueFor(type, row));
  }
  return table->AddRecord(*record, table->GetAutoIndex());
}

// The schema of the reference table: a column of every type, a cached one and a plain index.
inline CString FuzzTableSchema() {
  return u"<table>"
         u"<column name='id' type='IDENTITY'/>"
         u"<column name='n' type='DWORD'/>"
         u"<column name='w' type='WCHAR'/>"
         u"<column name='c' type='CHAR'/>"
         u"<column name='d' type='DATE'/>"
         u"<column name='t' type='TIME'/>"
         u"<column name='title' type='WSTRING'/>"
         u"<column name='x' type='XML' cache='DATA'/>"
         u"<column name='image' type='IMAGE' indextype='NONE'/>"
         u"<column name='s' type='STRING'/>"
         u"<column name='u' type='UUID'/>"
         u"<column name='file' type='WSTRING_STORAGE_FILE'/>"
         u"<column name='none' type='WSTRING_STORAGE_NONE'/>"
         u"<column name='ds' type='DWORD_STORAGE'/>"
         u"<column name='e' type='WCHAR_EXTEND'/>"
         u"<column name='f' type='WSTRING_FIXED[3]'/>"
         u"</table>";
}

// Makes the reference database at kFuzzDatabasePath: table "books" of FuzzTableSchema with five
// rows, row 1 deleted, and table "chapters" of one DWORD column with two rows. Aborts when it
// cannot.
inline void MakeFuzzDatabase() {
  if (!CStoreDatabase::Create(STORE_KIND_SEGMENTED, kFuzzDatabasePath, u"古籍书库")) abort();
  CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
  if (!db.Open(kFuzzDatabasePath, OPEN_READWRITE) || !db.CreateTable(u"books", FuzzTableSchema()) ||
      !db.CreateTable(u"chapters", u"<table><column name='k' type='DWORD'/></table>")) {
    abort();
  }
  for (int row = 0; row < 5; ++row) {
    if (AddFuzzRow(db.FindTable(u"books"), row) != row) abort();
  }
  for (int row = 0; row < 2; ++row) {
    if (AddFuzzRow(db.FindTable(u"chapters"), row) != row) abort();
  }
  db.FindTable(u"books")->DeleteRecord(1);
  if (db.Close() != 1) abort();
}

using FuzzFiles = std::map<std::string, std::string>;

// Every file of fs with its bytes.
inline FuzzFiles AllFiles(const FaultFileSystem& fs) {
  FuzzFiles files;
  for (const std::string& path : fs.ListTree()) {
    if (path.back() != '/') files[path] = fs.GetFile(path).value_or(std::string());
  }
  return files;
}

// Puts every file of the reference database (made once) into fs.
inline void PutFuzzDatabase(FaultFileSystem* fs) {
  static const FuzzFiles files = [] {
    FaultFileSystem made;
    ScopedFileSystem scope(made);
    made.PutFolder("/db");
    MakeFuzzDatabase();
    return AllFiles(made);
  }();
  for (const auto& [path, bytes] : files) fs->PutFile(path, bytes);
}

// Writes a seed into folder of the real file system; aborts when it cannot.
inline void WriteFuzzSeed(const std::string& folder, const std::string& name, const std::string& bytes) {
  if (!WriteFileAtomically(GetPosixFileSystem(), folder + "/" + name, bytes.data(), bytes.size(), false)) abort();
}

// Reads every cell, the live rows, the row mask and a search per column.
inline void WalkTable(const CStoreTable& table) {
  const CIntArray live = table.GetLiveRows();
  if (live.GetCount() != table.GetRecordCount()) abort();
  const std::unique_ptr<CBitSet> mask = table.NewRowMask();
  for (int row = 0; row < table.GetRowCount(); ++row) {
    if (mask->AllSet(row, 1) != table.IsLiveRow(row)) abort();
  }
  for (int c = 0; c < table.GetColumnCount(); ++c) {
    for (int row = 0; row < table.GetRowCount(); ++row) table.GetValue(c, row);
    if (table.GetRowCount() > 0) table.SearchColumn(c, table.GetValue(c, 0));
  }
}

// Deletes the first live row, adds a row and sets a cell of every column of the last row.
inline void ChangeTable(CStoreTable* table) {
  const CIntArray live = table->GetLiveRows();
  if (live.GetCount() > 0) table->DeleteRecord(live[0]);
  const int added = AddFuzzRow(table, table->GetRowCount());
  if (added < 0) return;
  for (int c = 0; c < table->GetColumnCount(); ++c) {
    table->SetValue(added, c, FuzzValueFor(table->GetColumn(c)->GetType(), added + 1));
  }
}

}  // namespace orvi::test
