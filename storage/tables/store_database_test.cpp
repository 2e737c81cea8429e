/*
 * Runs CStoreDatabase against the fixture's file system, m_fs, which can be told to fail chosen
 * calls. A test typically builds tables through m_db, closes it, then reads the raw header item
 * back or opens the database again, so that what is checked is what reached the store and not what
 * the object still remembers. The header is compared as bytes with golden dumps, and its table ids
 * with the root items the open tables reported.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "storage/containers/hex_dump_for_tests.h"
#include "storage/tables/database_fixture_for_tests.h"
#include "storage/tables/database_header.h"

namespace {

using orvi::test::FsCall;
using orvi::test::NamedFault;
using orvi::test::Text;

class StoreDatabase : public orvi::test::WithDatabase {
 protected:
  // A member of the derived class, so it is destroyed before the members of the fixture base, the
  // file system among them.
  CStoreDatabase m_db{STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE};
};

// Reads the table count at byte 272 and then that many 32-bit little-endian root items from byte
// 276 on: the second table's id lies at 280. The header must be at least 276 + 4 * count bytes
// long, as nothing here checks it.
std::vector<int32_t> HeaderIds(const std::vector<uint8_t>& header) {
  std::vector<int32_t> ids;
  const int32_t count = static_cast<int32_t>(orvi::LoadLE32(header.data() + 272));
  for (int32_t i = 0; i < count; ++i) ids.push_back(static_cast<int32_t>(orvi::LoadLE32(header.data() + 276 + 4 * i)));
  return ids;
}

TEST_F(StoreDatabase, NewDatabaseHoldsOnlyItsHeader) {
  CreateAndOpen(&m_db);
  EXPECT_EQ(m_db.GetName(), kName);
  EXPECT_EQ(m_db.GetTableCount(), 0);
  ASSERT_EQ(m_db.Close(), 1);
  // The whole item is compared as a hex dump, so a change of any header byte, padding included,
  // shows as a difference from the golden file.
  EXPECT_EQ(orvi::test::HexDump(orvi::test::BytesText(ReadItem(CString(kDatabaseHeaderItem)))),
            orvi::test::ReadGoldenText("new_database_header.hexdump", "storage/tables/testdata"));
  CheckDatabase();
}

// The golden files' scenario makes "books" on items 5 to 9 and "chapters" from 10 on, with index
// kinds of their own; tables of plain columns on the same items give the same header.
TEST_F(StoreDatabase, HeaderOfTwoTablesMatchesItsGolden) {
  CreateAndOpen(&m_db);
  const CString books = orvi::test::TableSchema({{u"id", u"WSTRING"}, {u"title", u"WSTRING"}, {u"code", u"XML"}});
  ASSERT_EQ(m_db.CreateTable(u"books", books), 1) << Logged();
  ASSERT_EQ(m_db.CreateTable(u"chapters", ContentSchema()), 1) << Logged();
  // The header records root items, so the golden bytes can match only if the second table starts
  // at item 10. Asserting it first tells a shift in item numbering apart from a change of header
  // layout.
  ASSERT_EQ(m_db.GetTable(1)->GetRootItem(), 10);
  ASSERT_EQ(m_db.Close(), 1);
  EXPECT_EQ(orvi::test::HexDump(orvi::test::BytesText(ReadItem(CString(kDatabaseHeaderItem)))),
            orvi::test::ReadGoldenText("database_header_two_tables.hexdump", "storage/tables/testdata"));
  CheckDatabase();
}

TEST_F(StoreDatabase, NameOf119UnitsIsKeptAndOf120Refused) {
  // The character is one UTF-16 unit but three UTF-8 bytes, so this name of 119 units would take
  // 357 bytes: a limit counted in bytes would refuse it.
  const CString longest(u'名', MAX_ITEM_NAME_LENGTH);
  ASSERT_EQ(CStoreDatabase::Create(STORE_KIND_SEGMENTED, kPath, longest), 1);
  ASSERT_EQ(m_db.Open(kPath, OPEN_READ), 1);
  EXPECT_EQ(m_db.GetName(), longest);
  m_db.Close();

  const CString tooLong = longest + u"x";
  EXPECT_EQ(CStoreDatabase::Create(STORE_KIND_SEGMENTED, u"/db/other.storage", tooLong), 0);
  EXPECT_TRUE(WasLogged(u"数据库名字太长,不能超过119--" + tooLong));
  // The refusal must come before a store file is made, so no half-made database is left behind.
  EXPECT_FALSE(m_fs.Exists("/db/other.storage"));
}

TEST_F(StoreDatabase, TablesReopenInCreationOrderAndAreFoundIgnoringCase) {
  MakeTwoTables();
  ASSERT_EQ(m_db.Open(kPath, OPEN_READWRITE), 1) << Logged();
  ASSERT_EQ(m_db.GetTableCount(), 2);
  CStoreTable* metadata = m_db.GetTable(0);
  CStoreTable* content = m_db.GetTable(1);
  EXPECT_EQ(metadata->GetName(), u"metadata");
  EXPECT_EQ(content->GetName(), u"content");
  EXPECT_LT(metadata->GetRootItem(), content->GetRootItem());
  EXPECT_EQ(m_db.FindTable(u"Metadata"), metadata);
  EXPECT_EQ(m_db.FindTable(u"CONTENT"), content);
  EXPECT_EQ(m_db.FindTable(u"contents"), nullptr);
  EXPECT_EQ(metadata->GetValue(1, 1).GetBstr(), u"漢書");
  EXPECT_EQ(content->GetRecordCount(), 2);
  // Copied while the database is open, since the table pointers belong to m_db and are not used
  // after its Close.
  const std::vector<int32_t> roots = {metadata->GetRootItem(), content->GetRootItem()};
  ASSERT_EQ(m_db.Close(), 1);

  const std::vector<uint8_t> header = ReadItem(CString(kDatabaseHeaderItem));
  // 276 bytes come before the ids, and each table adds 4: two tables make 284.
  EXPECT_EQ(header.size(), 276u + 8u);
  EXPECT_EQ(HeaderIds(header), roots);
  CheckDatabase();
}

TEST_F(StoreDatabase, FlushWritesOnlyWhatChanged) {
  MakeTwoTables();
  ASSERT_EQ(m_db.Open(kPath, OPEN_READWRITE), 1);
  // The count covers calls of every kind, so the Flush of an unchanged database may not even read.
  const int64_t calls = m_fs.CallCount(FsCall::kAny);
  ASSERT_EQ(m_db.Flush(), 1);
  EXPECT_EQ(m_fs.CallCount(FsCall::kAny), calls) << "an unchanged database wrote or flushed";

  // A changed table is written, the header (which did not change) is left alone.
  const std::vector<uint8_t> header = ReadItem(CString(kDatabaseHeaderItem));
  ASSERT_GE(AddRow(m_db.FindTable(u"content"), {CVariant::I4(3), Text(u"丁")}), 0);
  ASSERT_EQ(m_db.Flush(), 1);
  EXPECT_GT(m_fs.CallCount(FsCall::kWrite), 0);
  EXPECT_EQ(ReadItem(CString(kDatabaseHeaderItem)), header);
  ASSERT_EQ(m_db.Close(), 1);

  ASSERT_EQ(m_db.Open(kPath, OPEN_READ), 1);
  // The two rows that MakeTwoTables gave "content", and the one added above.
  EXPECT_EQ(m_db.FindTable(u"content")->GetRecordCount(), 3);
  m_db.Close();
  CheckDatabase();
}

// A table that cannot be made, or made but not opened, must leave the directory, the header and
// the store's items as they were: a later open, and a later table of the same name, still work.
TEST_F(StoreDatabase, RefusedTableLeavesTheDatabaseAsItWas) {
  // arm is null where the arguments alone cause the refusal. The last case has valid arguments and
  // makes reads fail instead, so the table's items get made before its open fails and have to be
  // taken back.
  struct Case {
    const char* what;
    const char16_t* name;
    CString schema;
    std::function<void(orvi::test::FaultFileSystem&)> arm;
  } cases[] = {
      {"existing name in other case", u"METADATA", ContentSchema(), nullptr},
      {"refused schema", u"extra", u"<table/>", nullptr},
      {"name that is no table name", u"a/b", ContentSchema(), nullptr},
      {"table that does not open", u"extra", ContentSchema(),
       [](orvi::test::FaultFileSystem& fs) { fs.FailCallsFrom(FsCall::kRead, 1); }},
  };
  MakeTwoTables();
  const std::vector<uint8_t> header = ReadItem(CString(kDatabaseHeaderItem));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(m_db.Open(kPath, OPEN_READWRITE), 1);
    const std::vector<CString> names = m_db.GetItemStore()->ListNames();
    if (c.arm) c.arm(m_fs);
    EXPECT_EQ(m_db.CreateTable(c.name, c.schema), 0);
    // The fault is lifted before the checks and the Close, so that they show what the refused call
    // left and do not fail for a reason of their own.
    m_fs.Heal();
    EXPECT_EQ(m_db.GetTableCount(), 2);
    EXPECT_EQ(m_db.GetItemStore()->ListNames(), names);
    ASSERT_EQ(m_db.Close(), 1);
    EXPECT_EQ(ReadItem(CString(kDatabaseHeaderItem)), header);

    ASSERT_EQ(m_db.Open(kPath, OPEN_READWRITE), 1) << Logged();
    EXPECT_EQ(m_db.FindTable(u"metadata")->GetRecordCount(), 2);
    EXPECT_EQ(m_db.FindTable(u"metadata")->GetValue(1, 0).GetBstr(), u"史記");
    m_db.Close();
  }
  // "extra" was refused twice above, once for its schema and once after its items were made.
  // Creating it now shows that neither attempt left its name taken.
  ASSERT_EQ(m_db.Open(kPath, OPEN_READWRITE), 1);
  EXPECT_EQ(m_db.CreateTable(u"extra", ContentSchema()), 1) << Logged();
  ASSERT_EQ(m_db.Close(), 1);
  CheckDatabase();
}

// A failed write or flush below is reported, and whatever it left, the database opens again
// with at least what its last successful flush held.
TEST_F(StoreDatabase, FailuresBelowMakeFlushAndCloseReportFailure) {
  // The first fault stops the flush at its first write. The second lets some writes through, so
  // the file is left with part of a flush in it.
  const NamedFault faults[] = {
      {"write", [](orvi::test::FaultFileSystem& fs) { fs.FailCallsFrom(FsCall::kWrite, 1); }},
      {"a later write", [](orvi::test::FaultFileSystem& fs) { fs.FailCallsFrom(FsCall::kWrite, 3); }},
  };
  for (const NamedFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    MakeTwoTables();
    ASSERT_EQ(m_db.Open(kPath, OPEN_READWRITE), 1);
    ASSERT_EQ(m_db.CreateTable(u"extra", ContentSchema()), 1) << Logged();
    ASSERT_GE(AddRow(m_db.FindTable(u"metadata"), {CVariant::I4(3), Text(u"三國志"), Text(u"c")}), 0);
    fault.arm(m_fs);
    EXPECT_EQ(m_db.Flush(), 0);
    // A table whose Flush failed stays marked as changed, so Close tries to write again and fails
    // again while the fault is armed.
    EXPECT_EQ(m_db.Close(), 0);
    m_fs.Heal();

    ASSERT_EQ(m_db.Open(kPath, OPEN_READ), 1) << Logged();
    // Only lower bounds hold here: "extra" and the third row were never flushed successfully, so
    // the reopened database is not required to have them, nor to lack them.
    EXPECT_GE(m_db.GetTableCount(), 2);
    EXPECT_GE(m_db.FindTable(u"metadata")->GetRecordCount(), 2);
    m_db.Close();
  }
}

TEST_F(StoreDatabase, OpeningAgainClosesTheOpenDatabaseFirst) {
  MakeTwoTables();
  ASSERT_EQ(CStoreDatabase::Create(STORE_KIND_SEGMENTED, u"/db/dbBook2.storage", u"dbBook2"), 1);
  ASSERT_EQ(m_db.Open(kPath, OPEN_READWRITE), 1);
  ASSERT_EQ(m_db.CreateTable(u"extra", ContentSchema()), 1);
  // No Close comes before this Open, so "extra" has to be saved by the Open itself. The third
  // Open, of the first path again, shows whether it was.
  ASSERT_EQ(m_db.Open(u"/db/dbBook2.storage", OPEN_READWRITE), 1);
  EXPECT_EQ(m_db.GetName(), u"dbBook2");
  EXPECT_EQ(m_db.GetTableCount(), 0);
  ASSERT_EQ(m_db.Open(kPath, OPEN_READ), 1);
  EXPECT_EQ(m_db.GetTableCount(), 3) << "the first open's new table was flushed at its close";
  m_db.Close();
  CheckDatabase();
}

}  // namespace
