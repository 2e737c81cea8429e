// The golden files' scenario (testdata/README.md) run through the database and its tables: every
// stream, its item id and the files beside the store are compared byte for byte with the files
// that make_golden.py wrote from the format pages alone.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "storage/containers/hex_dump_for_tests.h"
#include "storage/fulltext/whole_item.h"
#include "storage/tables/classify_scheme_registry.h"
#include "storage/tables/database_fixture_for_tests.h"
#include "storage/tables/database_header.h"

namespace orvi::test {
namespace {

constexpr const char* kFolder = "/db";
constexpr const char* kSchemeFile = "/db/c_pmwt.xml";
// This file belongs to the column chapters.note; its name is built like those of the .idx streams,
// from dbBook1, the table and the column.
constexpr const char* kStorageFile = "/db/dbBook1_chapters_note.storage";
constexpr const char* kGoldenFolder = "storage/tables/testdata";

// The unindexed title must get a data stream but no index, while id and code, whose values have a
// fixed width, get an index but no data stream.
const char16_t kBooks[] =
    u"<table>\n"
    u"<column name=\"id\" type=\"DWORD\" key=\"YES\" indextype=\"KEYSORT\"/>\n"
    u"<column name=\"title\" type=\"WSTRING\" indextype=\"NONE\"/>\n"
    u"<column name=\"code\" type=\"WSTRING_FIXED[4]\" indextype=\"SORT\"/>\n"
    u"</table>";
const char16_t kChapters[] =
    u"<table>\n"
    u"<column name=\"k\" type=\"DWORD\" indextype=\"HASHSORT\"/>\n"
    u"<column name=\"b\" type=\"STRING\" indextype=\"HASHSORT\"/>\n"
    u"<column name=\"t\" type=\"WSTRING\" indextype=\"HASHSORT\"/>\n"
    u"<column name=\"classify_PMWT\" type=\"WSTRING\" indextype=\"CLASSIFY_SINGLE\"/>\n"
    u"<column name=\"note\" type=\"WSTRING_STORAGE_FILE\"/>\n"
    u"</table>";

// Each item the scenario makes, with its id in a fresh store, in creation order.
struct ScenarioItem {
  const char16_t* name;
  int id;
};
// The ids run on from 4 without a gap: for each table its root, its row store, then column by
// column, the index before the column's data. One item more, or two created in another order,
// shifts the ids and fails the test.
constexpr ScenarioItem kItems[] = {
    {u"Database.Header", 4},
    {u"books.Root", 5},
    {u"books.Data", 6},
    {u"dbBook1_books_id.idx", 7},
    {u"books.title.data", 8},
    {u"dbBook1_books_code.idx", 9},
    {u"chapters.Root", 10},
    {u"chapters.Data", 11},
    {u"dbBook1_chapters_k.idx", 12},
    {u"dbBook1_chapters_b.idx", 13},
    {u"chapters.b.data", 14},
    {u"dbBook1_chapters_t.idx", 15},
    {u"chapters.t.data", 16},
    {u"dbBook1_chapters_classify_PMWT.idx", 17},
    {u"chapters.classify_PMWT.data", 18},
    {u"chapters.note.data", 19},
};
constexpr const char16_t* kIndexStreams[] = {
    u"dbBook1_books_id.idx",   u"dbBook1_books_code.idx", u"dbBook1_chapters_k.idx",
    u"dbBook1_chapters_b.idx", u"dbBook1_chapters_t.idx", u"dbBook1_chapters_classify_PMWT.idx",
};

class GoldenScenario : public WithDatabase {
 protected:
  void SetUp() override {
    WithDatabase::SetUp();
    m_schemeBytes = ReadGoldenText("c_pmwt.xml", kGoldenFolder);
    // A fatal failure in SetUp keeps gtest from running the scenario against an empty scheme file,
    // while TearDown still runs.
    ASSERT_FALSE(m_schemeBytes.empty());
    m_fs.PutFile(kSchemeFile, m_schemeBytes);
  }
  void TearDown() override {
    // The registry is reached through one shared instance, so the scheme loaded here would
    // otherwise still be there for the next test.
    CClassifySchemeRegistry::ReleaseInstance();
    WithDatabase::TearDown();
  }

  // Expects the item of store to carry its scenario id and the golden file's bytes.
  static void ExpectItem(CItemStore* store, const char16_t* name, const char* golden) {
    const CString itemName(name);
    const int id = store->IdOfName(itemName);
    for (const ScenarioItem& item : kItems) {
      if (itemName == item.name) {
        EXPECT_EQ(id, item.id) << itemName;
      }
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadWholeItem(store, id, &bytes)) << itemName;
    EXPECT_EQ(HexDump(BytesText(bytes)), ReadGoldenText(golden, kGoldenFolder)) << golden;
  }
  void ExpectFile(const char* path, const char* golden) {
    // A file that does not exist is dumped as the text "(missing)", so it shows up as a mismatch
    // with the golden.
    EXPECT_EQ(HexDump(m_fs.GetFile(path).value_or("(missing)")), ReadGoldenText(golden, kGoldenFolder)) << path;
  }

  std::string m_schemeBytes;
};

TEST_F(GoldenScenario, EveryStreamAndFileMatchesItsGolden) {
  // The scheme is in place before the table with the CLASSIFY_SINGLE column is made. Asserting
  // both steps makes a scheme that did not load fail here, not later as differing index bytes.
  ASSERT_TRUE(CClassifySchemeRegistry::GetInstance()->LoadDefaultSchemes(CString::FromUtf8(kFolder)));
  ASSERT_NE(CClassifySchemeRegistry::GetInstance()->FindScheme(u"PMWT"), nullptr);

  ASSERT_EQ(CStoreDatabase::Create(STORE_KIND_SEGMENTED, kPath, kName), 1) << Logged();
  {
    // The header is compared while the database has no tables yet; the braces end this read-only
    // store before the database opens the same path for writing.
    std::unique_ptr<CItemStore> store = NewItemStore(STORE_KIND_SEGMENTED);
    ASSERT_EQ(store->Open(kPath, OPEN_READ), 1);
    ExpectItem(store.get(), u"Database.Header", "new_database_header.hexdump");
  }

  CStoreDatabase db(STORE_KIND_SEGMENTED, DEFAULT_PAGE_CACHE_SIZE);
  ASSERT_EQ(db.Open(kPath, OPEN_READWRITE), 1) << Logged();
  ASSERT_EQ(db.CreateTable(u"books", kBooks), 1) << Logged();
  ASSERT_EQ(db.CreateTable(u"chapters", kChapters), 1) << Logged();
  CItemStore* store = db.GetItemStore();
  for (const ScenarioItem& item : kItems) EXPECT_EQ(store->IdOfName(item.name), item.id) << CString(item.name);
  EXPECT_EQ(store->ListNames().size(), std::size(kItems)) << "an item beyond the scenario's";
  ExpectItem(store, u"books.Root", "new_table_root.hexdump");
  // One golden serves all six streams: a new index holds the same bytes whatever its type and
  // column.
  for (const char16_t* index : kIndexStreams) ExpectItem(store, index, "new_column_index.hexdump");
  // GetFile returns an optional, so this holds only when the file exists and is empty; a missing
  // file fails.
  EXPECT_EQ(m_fs.GetFile(kStorageFile), std::string());

  CStoreTable* books = db.FindTable(u"books");
  ASSERT_EQ(AddRow(books, {CVariant::I4(5), Text(u"史記"), Text(u"b")}), 0);
  ASSERT_EQ(AddRow(books, {CVariant::I4(7), CVariant(), Text(u"A")}), 1);
  // The code is five UTF-16 units for a WSTRING_FIXED[4] column. The fourth would be the lead of a
  // surrogate pair, which StoreFixedText drops, so three units are kept.
  ASSERT_EQ(AddRow(books, {CVariant::I4(8), Text(u"漢書"), Text(u"甲乙丙\U00020000")}), 2);
  // The id 7 repeats that of row 1. In the code, '_' (0x5F) lies between 'Z' and 'a', so its place
  // among the letters depends on which way case is folded.
  ASSERT_EQ(AddRow(books, {CVariant::I4(7), CVariant(), Text(u"_x")}), 3);
  ASSERT_EQ(AddRow(books, {CVariant::I4(9), CVariant(), Text(u"c")}), 4);
  ASSERT_EQ(books->DeleteRecord(2), 1);

  CStoreTable* chapters = db.FindTable(u"chapters");
  // Rows 0, 1 and 2 have k = 104, 3 and 205, all in bucket 3 (mod 101); deleting row 2 below must
  // leave that bucket with row 1 before row 0, in the order of the values.
  ASSERT_EQ(
      AddRow(chapters, {CVariant::I4(104), ByteValue({0x01, 0x00}), Text(u"Ba"), Text(u"經部/易類"), Text(u"甲")}), 0);
  ASSERT_EQ(AddRow(chapters, {CVariant::I4(3), ByteValue({0x01}), Text(u"aB"), Text(u""),
                              Text(u"學而時習之不亦說乎有朋自遠方來不亦樂乎")}),
            1);
  ASSERT_EQ(AddRow(chapters, {CVariant::I4(205), ByteValue({0xFF}), Text(u"x"), Text(u"史部"), CVariant()}), 2);
  ASSERT_EQ(AddRow(chapters, {CVariant::I4(2147483647), ByteValue({0x02, 0x03}), Text(u"ABC"), Text(u"經部-書類"),
                              Text(u"\U00020000")}),
            3);
  ASSERT_EQ(AddRow(chapters, {CVariant::I4(100), ByteValue({0x00, 0x01}), Text(u"abc"),
                              Text(u"中國古籍／史部\\紀傳&<正史>"), CVariant()}),
            4);
  ASSERT_EQ(chapters->DeleteRecord(2), 1);
  ASSERT_EQ(db.Flush(), 1) << Logged();
  ASSERT_EQ(db.Close(), 1) << Logged();

  // The final streams are read through a second store, opened after the database is closed, so the
  // comparison sees only what was written out.
  std::unique_ptr<CItemStore> closed = NewItemStore(STORE_KIND_SEGMENTED);
  ASSERT_EQ(closed->Open(kPath, OPEN_READ), 1);
  ExpectItem(closed.get(), u"Database.Header", "database_header_two_tables.hexdump");
  ExpectItem(closed.get(), u"books.Root", "table_root.hexdump");
  ExpectItem(closed.get(), u"books.Data", "row_store.hexdump");
  ExpectItem(closed.get(), u"books.title.data", "column_data.hexdump");
  ExpectItem(closed.get(), u"dbBook1_books_id.idx", "key_sort_index.hexdump");
  ExpectItem(closed.get(), u"dbBook1_books_code.idx", "sort_index.hexdump");
  ExpectItem(closed.get(), u"dbBook1_chapters_k.idx", "hash_sort_index_dword.hexdump");
  ExpectItem(closed.get(), u"dbBook1_chapters_b.idx", "hash_sort_index_bytes.hexdump");
  ExpectItem(closed.get(), u"dbBook1_chapters_t.idx", "hash_sort_index_text.hexdump");
  ExpectItem(closed.get(), u"dbBook1_chapters_classify_PMWT.idx", "classify_index.hexdump");
  ASSERT_EQ(closed->Close(), 1);
  ExpectFile(kStorageFile, "storage_file.hexdump");
  // Filing rows under classes must leave the scheme file exactly as SetUp stored it.
  EXPECT_EQ(m_fs.GetFile(kSchemeFile), m_schemeBytes);
  CheckDatabase();
}

}  // namespace
}  // namespace orvi::test
