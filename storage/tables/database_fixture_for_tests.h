// Test support for databases: a kind-2 database "/db/dbBook1.storage" on the fault file system
// with the error log open, two small tables ("metadata" and "content") to fill it with, and
// helpers that read and change one item of the closed database's store and check its files;
// WithDatabaseAndScheme adds the classification scheme file beside it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "storage/containers/container_file.h"
#include "storage/fulltext/whole_item.h"
#include "storage/tables/classify_scheme_fixture_for_tests.h"
#include "storage/tables/classify_scheme_registry.h"
#include "storage/tables/store_database.h"
#include "storage/tables/table_fixture_for_tests.h"

namespace orvi::test {

class WithDatabase : public WithTableLog {
 protected:
  static constexpr const char16_t* kPath = u"/db/dbBook1.storage";
  static constexpr const char16_t* kName = u"古籍书库";

  void SetUp() override {
    WithTableLog::SetUp();
    m_fs.PutFolder("/db");
  }

  static CString MetadataSchema() {
    return TableSchema({{u"id", u"DWORD"}, {u"title", u"WSTRING"}, {u"code", u"WSTRING_FIXED[4]"}});
  }
  static CString ContentSchema() { return TableSchema({{u"book", u"DWORD"}, {u"text", u"WSTRING"}}); }

  // Creates the database and opens it as *db.
  void CreateAndOpen(CStoreDatabase* db) {
    ASSERT_EQ(CStoreDatabase::Create(STORE_KIND_SEGMENTED, kPath, kName), 1) << Logged();
    ASSERT_EQ(db->Open(kPath, OPEN_READWRITE), 1) << Logged();
  }

  // A closed database holding both tables: metadata rows (1, "史記", "b") and (2, "漢書", "A");
  // content rows (1, "甲"), (1, "乙"), (2, "丙") with row 1 deleted.
  void MakeTwoTables() {
    CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
    CreateAndOpen(&db);
    ASSERT_EQ(db.CreateTable(u"metadata", MetadataSchema()), 1) << Logged();
    ASSERT_EQ(db.CreateTable(u"content", ContentSchema()), 1) << Logged();
    CStoreTable* metadata = db.FindTable(u"metadata");
    CStoreTable* content = db.FindTable(u"content");
    ASSERT_EQ(AddRow(metadata, {CVariant::I4(1), Text(u"史記"), Text(u"b")}), 0);
    ASSERT_EQ(AddRow(metadata, {CVariant::I4(2), Text(u"漢書"), Text(u"A")}), 1);
    for (const auto& [book, text] : {std::pair{1, u"甲"}, {1, u"乙"}, {2, u"丙"}}) {
      ASSERT_GE(AddRow(content, {CVariant::I4(book), Text(text)}), 0);
    }
    ASSERT_EQ(content->DeleteRecord(1), 1);
    ASSERT_EQ(db.Close(), 1);
  }

  // Runs change on the item of the closed database's store, writing it back afterwards.
  void EditItem(const CString& name, const std::function<void(std::vector<uint8_t>*)>& change) {
    std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
    ASSERT_EQ(store->Open(kPath, OPEN_READWRITE), 1);
    const int id = store->IdOfName(name);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeItem(store.get(), id, &bytes)) << name;
    change(&bytes);
    ASSERT_TRUE(WriteWholeItem(store.get(), id, bytes)) << name;
    ASSERT_EQ(store->Close(), 1);
  }

  // The bytes of the item of the closed database's store; empty when it is absent.
  std::vector<uint8_t> ReadItem(const CString& name) {
    std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
    std::vector<uint8_t> bytes;
    if (store->Open(kPath, OPEN_READ) && !ReadWholeItem(store.get(), store->IdOfName(name), &bytes)) bytes.clear();
    return bytes;
  }

  // Checks the closed database's store and every table its header names.
  void CheckDatabase() {
    CString problem;
    ASSERT_TRUE(CheckContainerFile(kPath, STORE_KIND_SEGMENTED, &problem)) << problem.ToUtf8();
    CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
    ASSERT_EQ(db.Open(kPath, OPEN_READ), 1) << Logged();
    for (int i = 0; i < db.GetTableCount(); ++i) {
      EXPECT_TRUE(CheckStoreTable(db.GetItemStore(), db.GetTable(i)->GetRootItem(), &problem)) << problem.ToUtf8();
    }
  }
};

// WithDatabase with the small scheme (kSmallScheme) in "/db/c_pmwt.xml", its registry
// released after each test.
class WithDatabaseAndScheme : public WithDatabase {
 protected:
  static constexpr const char* kSchemeFile = "/db/c_pmwt.xml";

  void SetUp() override {
    WithDatabase::SetUp();
    m_fs.PutFile(kSchemeFile, UnicodeFileBytes(kSmallScheme));
  }
  void TearDown() override {
    CClassifySchemeRegistry::ReleaseInstance();
    WithDatabase::TearDown();
  }

  // What a starting process does: the scheme file loaded afresh as "PMWT".
  static void LoadSchemes() {
    CClassifySchemeRegistry::ReleaseInstance();
    CClassifySchemeRegistry::GetInstance()->LoadDefaultSchemes(u"/db");
  }
};

}  // namespace orvi::test
