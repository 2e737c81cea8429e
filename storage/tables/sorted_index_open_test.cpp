// Damaged sort, key-sort and hash-sort streams: a header, count or length that does not fit
// refuses the open; a damaged body fails the index's first use. Either way the column is logged
// and nothing is rewritten.
#include <gtest/gtest.h>

#include <functional>

#include "platform/byte_order.h"
#include "storage/tables/table_fixture_for_tests.h"

namespace {

using orvi::test::TableSchema;

using Bytes = std::vector<uint8_t>;

void SetI32(Bytes* bytes, size_t at, int32_t value) {
  orvi::StoreLE32(bytes->data() + at, static_cast<uint32_t>(value));
}

size_t Occurrences(const std::string& text, const CString& part) {
  const std::string needle = part.ToUtf8();
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

// Rows 0 to 3 hold 5, 7, 7, 9 in three columns, one per kind; row 1 is deleted.
class SortedIndexOpen : public orvi::test::WithTableStore {
 protected:
  void SetUp() override {
    WithTableStore::SetUp();
    CreateAndOpen(TableSchema({{u"s", u"DWORD", u"indextype='SORT'"},
                               {u"k", u"DWORD", u"indextype='KEYSORT'"},
                               {u"h", u"DWORD", u"indextype='HASHSORT'"}}));
    for (int32_t key : {5, 7, 7, 9}) ASSERT_GE(AddRow({CVariant::I4(key), CVariant::I4(key), CVariant::I4(key)}), 0);
    ASSERT_EQ(m_table->DeleteRecord(1), 1);
    FlushAndCheck();
    m_table.reset();
  }
};

TEST_F(SortedIndexOpen, RefusesDamagedStreams) {
  // Sort body: rows 0, 2, 3 at 36. Key-sort: K = 3 at 36, groups {5,0,1} {7,1,1} {9,2,1} at 40,
  // rows 0, 2, 3 at 76. Hash-sort: 101 at 36, bucket b at 40 + 12b (5, 7 and 9 in buckets 5, 7,
  // 9), rows 0, 2, 3 at 1252.
  constexpr bool kAtOpen = true;
  constexpr bool kAtFirstUse = false;
  struct Case {
    const char* what;
    const char16_t* column;
    bool atOpen;
    std::function<void(Bytes*)> damage;
  } cases[] = {
      {"sort: count above the live rows", u"s", kAtOpen,
       [](Bytes* b) {
         SetI32(b, 0, 4);
         b->resize(b->size() + 4);
       }},
      {"sort: one byte more", u"s", kAtOpen, [](Bytes* b) { b->push_back(0); }},
      {"sort: tag", u"s", kAtOpen, [](Bytes* b) { (*b)[4] ^= 1; }},
      {"sort: short header", u"s", kAtOpen, [](Bytes* b) { b->resize(35); }},
      {"sort: row at the row count", u"s", kAtFirstUse, [](Bytes* b) { SetI32(b, 44, 4); }},
      {"sort: a deleted row", u"s", kAtFirstUse, [](Bytes* b) { SetI32(b, 44, 1); }},
      {"sort: a row twice", u"s", kAtFirstUse, [](Bytes* b) { SetI32(b, 44, 0); }},
      {"key-sort: count below the live rows", u"k", kAtOpen, [](Bytes* b) { SetI32(b, 0, 2); }},
      {"key-sort: K past the stream", u"k", kAtOpen, [](Bytes* b) { SetI32(b, 36, 9); }},
      {"key-sort: keys out of order", u"k", kAtFirstUse, [](Bytes* b) { SetI32(b, 52, 4); }},
      {"key-sort: group past the rows", u"k", kAtFirstUse, [](Bytes* b) { SetI32(b, 68, 3); }},
      {"key-sort: negative row", u"k", kAtFirstUse, [](Bytes* b) { SetI32(b, 76, -1); }},
      {"key-sort: a deleted row", u"k", kAtFirstUse, [](Bytes* b) { SetI32(b, 80, 1); }},
      {"key-sort: a row twice", u"k", kAtFirstUse, [](Bytes* b) { SetI32(b, 80, 0); }},
      {"key-sort: short of its rows", u"k", kAtOpen, [](Bytes* b) { b->resize(b->size() - 1); }},
      {"hash-sort: bucket count", u"h", kAtFirstUse, [](Bytes* b) { SetI32(b, 36, 100); }},
      {"hash-sort: bucket numbered otherwise", u"h", kAtFirstUse, [](Bytes* b) { SetI32(b, 40 + 12 * 5, 6); }},
      {"hash-sort: buckets overlap", u"h", kAtFirstUse, [](Bytes* b) { SetI32(b, 40 + 12 * 7 + 4, 0); }},
      {"hash-sort: counts do not add up", u"h", kAtFirstUse, [](Bytes* b) { SetI32(b, 40 + 12 * 9 + 8, 0); }},
      {"hash-sort: a deleted row", u"h", kAtFirstUse, [](Bytes* b) { SetI32(b, 1256, 1); }},
      {"hash-sort: a row twice", u"h", kAtFirstUse, [](Bytes* b) { SetI32(b, 1256, 0); }},
      {"hash-sort: row at the row count", u"h", kAtFirstUse, [](Bytes* b) { SetI32(b, 1256, 4); }},
      {"hash-sort: short of its rows", u"h", kAtOpen, [](Bytes* b) { b->resize(1252 + 8); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CString stream = CString(u"dbBook1_T_") + c.column + u".idx";
    const CString report = CString(u"表的索引数据不正确--") + c.column;
    const Bytes sound = Item(stream);
    Bytes damaged = sound;
    c.damage(&damaged);
    PutItem(stream, damaged);
    const Bytes root = Item(u"T.Root");
    const size_t reportsBefore = Occurrences(Logged(), report);
    {
      CStoreTable table;
      if (c.atOpen) {
        EXPECT_EQ(table.Open(m_store.get(), m_root), 0);
        EXPECT_FALSE(table.IsOpen());
      } else {
        ASSERT_EQ(table.Open(m_store.get(), m_root), 1) << "the open reads no body";
        EXPECT_EQ(Occurrences(Logged(), report), reportsBefore);
        // The first use fails; so do later ones, a change included, and the table writes nothing.
        const int column = table.GetColumnNumber(c.column);
        EXPECT_TRUE(table.SearchColumn(column, CVariant::I4(7)).IsEmpty());
        EXPECT_TRUE(table.SearchColumn(column, CVariant::I4(5)).IsEmpty());
        EXPECT_TRUE(table.GetIndex(column)->IsDamaged());
        EXPECT_EQ(AddRow(&table, {CVariant::I4(7), CVariant::I4(7), CVariant::I4(7)}), -1);
        EXPECT_EQ(table.Flush(), 0);
      }
      EXPECT_EQ(Occurrences(Logged(), report), reportsBefore + 1) << Logged();
    }
    EXPECT_EQ(Item(stream), damaged) << "nothing rewritten";
    EXPECT_EQ(Item(u"T.Root"), root);
    PutItem(stream, sound);
  }
  Reopen();
  CString problem;
  EXPECT_TRUE(CheckStoreTable(m_store.get(), m_root, &problem)) << problem;
}

TEST_F(SortedIndexOpen, BodiesReadAfterChangesAreCheckedAgainstTheRowsOfTheOpen) {
  // Row 4 added and row 0 deleted before any index is searched: every body still holds the
  // rows live at the open, and none is taken for damaged.
  Reopen();
  ASSERT_EQ(AddRow({CVariant::I4(7), CVariant::I4(7), CVariant::I4(7)}), 4);
  ASSERT_EQ(m_table->DeleteRecord(0), 1);
  for (int column = 0; column < 3; ++column) {
    SCOPED_TRACE(column);
    const CIntArray sevens = m_table->SearchColumn(column, CVariant::I4(7));
    EXPECT_EQ(std::vector<int32_t>(sevens.begin(), sevens.end()), (std::vector<int32_t>{2, 4}));
    EXPECT_TRUE(m_table->SearchColumn(column, CVariant::I4(5)).IsEmpty());
  }
  EXPECT_FALSE(WasLogged(u"表的索引数据不正确")) << Logged();
  FlushAndCheck();
}

TEST_F(SortedIndexOpen, ALookupChecksThePagesItReadsAndAChangeTheRest) {
  // 20,000 rows keyed by their numbers: the list spans five 16 KiB pages. A row of the last page
  // names a row past the row count.
  CreateAndOpen(TableSchema({{u"s", u"DWORD", u"indextype='SORT'"}}), u"U");
  constexpr int32_t kRows = 20000;
  for (int32_t row = 0; row < kRows; ++row) ASSERT_EQ(AddRow({CVariant::I4(row)}), row);
  FlushAndCheck();
  m_table.reset();
  Bytes damaged = Item(u"dbBook1_U_s.idx");
  SetI32(&damaged, 36 + 4 * 19000, kRows);
  PutItem(u"dbBook1_U_s.idx", damaged);
  const Bytes root = Item(u"U.Root");

  CStoreTable table;
  ASSERT_EQ(table.Open(m_store.get(), m_root), 1);
  // Lookups of low keys read only the pages their binary search visits, which are sound.
  const CIntArray found = table.SearchColumn(0, CVariant::I4(10));
  ASSERT_EQ(found.GetCount(), 1);
  EXPECT_EQ(found[0], 10);
  EXPECT_TRUE(table.MayHoldValueIn(u"s", CVariant::I4(100), CVariant::I4(101)));
  EXPECT_FALSE(WasLogged(u"表的索引数据不正确--s")) << Logged();
  // A change needs the whole list: the last page is read and found damaged.
  EXPECT_EQ(AddRow(&table, {CVariant::I4(kRows)}), -1);
  EXPECT_TRUE(WasLogged(u"表的索引数据不正确--s")) << Logged();
  EXPECT_TRUE(table.SearchColumn(0, CVariant::I4(10)).IsEmpty());
  EXPECT_EQ(table.Flush(), 0);
  EXPECT_EQ(Item(u"dbBook1_U_s.idx"), damaged);
  EXPECT_EQ(Item(u"U.Root"), root);

  // Lookups that have compared about as much as reading the whole list costs read it.
  CStoreTable looked;
  ASSERT_EQ(looked.Open(m_store.get(), m_root), 1);
  for (int lookup = 0; lookup < 10 && !looked.GetIndex(0)->IsDamaged(); ++lookup) {
    looked.SearchColumn(0, CVariant::I4(10));
  }
  EXPECT_TRUE(looked.GetIndex(0)->IsDamaged());

  // A lookup that reaches the damaged page fails at once.
  CStoreTable again;
  ASSERT_EQ(again.Open(m_store.get(), m_root), 1);
  EXPECT_TRUE(again.SearchColumn(0, CVariant::I4(19500)).IsEmpty());
  EXPECT_TRUE(again.GetIndex(0)->IsDamaged());
}

}  // namespace
