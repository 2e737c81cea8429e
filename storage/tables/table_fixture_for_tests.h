// Test support for the table layer: a fresh FaultFileSystem with the error log open on it, so
// that a test can read what the layer reported, and a kind-2 database store "/db/dbBook1.storage"
// in it, with helpers to make, open, fill and check tables.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/error_log.h"
#include "storage/containers/item_store.h"
#include "storage/fulltext/whole_item.h"
#include "storage/tables/store_record.h"
#include "storage/tables/store_table.h"
#include "storage/tables/table_check.h"
#include "tests/support/fault_file_system_fixture.h"

namespace orvi::test {

class WithTableLog : public WithFaultFileSystem {
 protected:
  static constexpr const char* kLogPath = "/log/error.log";

  void SetUp() override { ASSERT_TRUE(CErrorLog::GetInstance()->Open(CString::FromUtf8(kLogPath), CErrorLog::kFatal)); }
  void TearDown() override { CErrorLog::ReleaseInstance(); }

  // Everything logged so far (UTF-8).
  std::string Logged() const { return m_fs.GetFile(kLogPath).value_or(std::string()); }
  // True when some entry holds the text.
  bool WasLogged(const CString& text) const { return Logged().find(text.ToUtf8()) != std::string::npos; }

  // Appends a row of values in column order to the open table (VT_EMPTY leaves one unset); its number.
  static int AddRow(CStoreTable* table, const std::vector<CVariant>& values) {
    std::unique_ptr<CStoreRecord> record = table->NewRecord();
    for (size_t i = 0; i < values.size(); ++i) {
      if (!values[i].IsEmpty()) {
        EXPECT_EQ(record->SetFieldAt(static_cast<int>(i), values[i]), 1) << i;
      }
    }
    return table->AddRecord(*record, table->GetAutoIndex());
  }
};

class WithTableStore : public WithTableLog {
 protected:
  static constexpr const char16_t* kStorePath = u"/db/dbBook1.storage";

  void SetUp() override {
    WithTableLog::SetUp();
    m_fs.PutFolder("/db");
    ASSERT_TRUE(CreateItemStoreFile(STORE_KIND_SEGMENTED, kStorePath));
    OpenStore();
  }
  void TearDown() override {
    m_table.reset();
    if (m_store) m_store->Close();
    WithTableLog::TearDown();
  }

  void OpenStore() {
    m_store = NewItemStore(STORE_KIND_SEGMENTED);
    ASSERT_EQ(m_store->Open(kStorePath, OPEN_READWRITE), 1);
  }

  // Creates table name and opens it as m_table; its root item.
  int CreateAndOpen(const CString& schema, const CString& name = u"T") {
    m_root = CStoreTable::Create(name, schema, m_store.get());
    EXPECT_GT(m_root, 0);
    Reopen();
    return m_root;
  }
  // Opens m_root again as m_table (closing the one open first).
  void Reopen() {
    m_table.reset();
    m_table = std::make_unique<CStoreTable>();
    EXPECT_EQ(m_table->Open(m_store.get(), m_root), 1) << Logged();
  }
  using WithTableLog::AddRow;
  // Appends a row to m_table whose fields are the values in column order (VT_EMPTY leaves one unset).
  int AddRow(const std::vector<CVariant>& values) { return AddRow(m_table.get(), values); }
  // Flushes the table and checks its files.
  void FlushAndCheck() {
    ASSERT_EQ(m_table->Flush(), 1);
    CString problem;
    EXPECT_TRUE(CheckStoreTable(m_store.get(), m_root, &problem)) << problem;
  }
  std::vector<uint8_t> Item(const CString& name) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(ReadWholeItem(m_store.get(), m_store->IdOfName(name), &bytes)) << name;
    return bytes;
  }
  void PutItem(const CString& name, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(WriteWholeItem(m_store.get(), m_store->IdOfName(name), bytes)) << name;
  }

  std::unique_ptr<CItemStore> m_store;
  std::unique_ptr<CStoreTable> m_table;
  int m_root = -1;
};

// A schema text of columns given as {name, type, more attributes}.
inline CString TableSchema(const std::vector<std::vector<CString>>& columns) {
  CString text = u"<table>";
  for (const std::vector<CString>& c : columns) {
    text += u"<column name='" + c[0] + u"' type='" + c[1] + u"' " + (c.size() > 2 ? c[2] : CString()) + u"/>";
  }
  return text + u"</table>";
}

inline CVariant Text(const char16_t* text) { return CVariant::Bstr(text); }
inline CVariant ByteValue(const std::vector<uint8_t>& bytes, VARTYPE element = VT_UI1) {
  return CVariant::Array(CSafeArray::FromBytes(bytes.data(), bytes.size()), element);
}

}  // namespace orvi::test
