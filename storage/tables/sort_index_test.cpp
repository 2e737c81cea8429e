#include "storage/tables/sort_index.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "platform/byte_order.h"
#include "storage/tables/column_index_file.h"
#include "storage/tables/sqlite_oracle_for_tests.h"
#include "storage/tables/table_fixture_for_tests.h"

namespace {

using orvi::test::Items;
using orvi::test::TableSchema;
using orvi::test::Text;

class SortIndexTable : public orvi::test::WithTableStore {
 protected:
  void SetUp() override {
    WithTableStore::SetUp();
    CreateAndOpen(TableSchema({{u"k", u"WSTRING", u"indextype='SORT'"}, {u"rank", u"DWORD"}}));
  }
  CColumnIndex* Index() { return m_table->GetIndex(0); }
  std::vector<int32_t> Sorted() {
    CIntArray rows;
    EXPECT_EQ(Index()->GetSortedRows(&rows), 1);
    return Items(rows);
  }
  std::vector<int32_t> Find(const CVariant& key) { return Items(m_table->SearchColumn(0, key)); }
  void AddTexts(std::initializer_list<const char16_t*> texts) {
    for (const char16_t* text : texts) ASSERT_GE(AddRow({Text(text), CVariant::I4(0)}), 0);
  }
};

TEST_F(SortIndexTable, OrdersIgnoringCaseAndFindsEitherCase) {
  AddTexts({u"b", u"A", u"a", u"c"});
  EXPECT_EQ(Sorted(), (std::vector<int32_t>{1, 2, 0, 3}));
  EXPECT_EQ(Find(Text(u"A")), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(Find(Text(u"a")), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(Find(Text(u"d")).empty());
  EXPECT_TRUE(Find(CVariant::I4(1)).empty()) << "a VT_I4 key on a text column";
  FlushAndCheck();
  EXPECT_EQ(Item(u"dbBook1_T_k.idx").size(), 36u + 4 * 4);
}

TEST_F(SortIndexTable, DeletedRowLeavesAndTheTableReopens) {
  AddTexts({u"b", u"A", u"a", u"c"});
  ASSERT_EQ(m_table->DeleteRecord(1), 1);
  EXPECT_EQ(Sorted(), (std::vector<int32_t>{2, 0, 3}));
  FlushAndCheck();
  Reopen();
  EXPECT_EQ(Sorted(), (std::vector<int32_t>{2, 0, 3}));
  EXPECT_EQ(Find(Text(u"A")), std::vector<int32_t>{2});
}

// Unset and VT_NULL texts read back as "": every live row is indexed, so the count still equals
// the live rows at the next open.
TEST_F(SortIndexTable, RowsWithoutATextAreIndexedAsEmpty) {
  AddTexts({u"b"});
  ASSERT_EQ(AddRow({CVariant(), CVariant::I4(0)}), 1);
  ASSERT_EQ(AddRow({CVariant::Null(), CVariant::I4(0)}), 2);
  EXPECT_EQ(Sorted(), (std::vector<int32_t>{1, 2, 0}));
  FlushAndCheck();
  Reopen();
  EXPECT_EQ(Find(Text(u"")), (std::vector<int32_t>{1, 2}));
}

// A changed cell moves to its new place, so binary searches still find it and its neighbours.
TEST_F(SortIndexTable, SetValueMovesTheRow) {
  AddTexts({u"a", u"c", u"e", u"g"});
  ASSERT_EQ(m_table->SetValue(0, 0, Text(u"f")), 1);
  EXPECT_EQ(Sorted(), (std::vector<int32_t>{1, 2, 0, 3}));
  EXPECT_EQ(Find(Text(u"f")), std::vector<int32_t>{0});
  EXPECT_TRUE(Find(Text(u"a")).empty());
  FlushAndCheck();
}

TEST_F(SortIndexTable, WriteRanksWritesEachRowsPosition) {
  AddTexts({u"d", u"b", u"a", u"c"});
  ASSERT_EQ(Index()->WriteRanks(u"RANK"), 1);
  const int32_t expected[] = {3, 1, 0, 2};
  for (int32_t row = 0; row < 4; ++row) EXPECT_EQ(m_table->GetValue(1, row), CVariant::I4(expected[row])) << row;
  EXPECT_EQ(Index()->WriteRanks(u"nothing"), 0);
  FlushAndCheck();
}

TEST_F(SortIndexTable, RebuildSortsTheLiveRowsInMemoryAndStream) {
  AddTexts({u"b", u"a", u"c"});
  ASSERT_EQ(m_table->DeleteRecord(2), 1);
  ASSERT_EQ(Index()->Rebuild(), 1);
  EXPECT_EQ(Sorted(), (std::vector<int32_t>{1, 0}));
  const std::vector<uint8_t> stream = Item(u"dbBook1_T_k.idx");
  ASSERT_EQ(stream.size(), 36u + 8);
  EXPECT_EQ(orvi::LoadLE32(stream.data() + 36), 1u);
  FlushAndCheck();
}

// A flush after changes deep in a list of several blocks writes the list from the first change on:
// what it leaves reads back as the whole list, in memory and after a reopen.
TEST_F(SortIndexTable, AFlushFromAChangeInsideALongListLeavesTheWholeList) {
  constexpr int32_t kRows = 1000;
  for (int32_t row = 0; row < kRows; ++row) {
    ASSERT_EQ(AddRow({CVariant::Bstr(CString::FromUtf8("t" + std::to_string(1000 + row))), CVariant::I4(0)}), row);
  }
  FlushAndCheck();
  // After the texts of rows 499 and 900: changes inside later blocks only.
  ASSERT_EQ(AddRow({Text(u"t1499a"), CVariant::I4(0)}), kRows);
  ASSERT_EQ(m_table->SetValue(700, 0, Text(u"t1900a")), 1);
  const std::vector<int32_t> sorted = Sorted();
  ASSERT_EQ(sorted.size(), static_cast<size_t>(kRows + 1));
  EXPECT_EQ(sorted[500], kRows);
  EXPECT_EQ(sorted[901], 700);
  FlushAndCheck();
  const std::vector<uint8_t> stream = Item(u"dbBook1_T_k.idx");
  ASSERT_EQ(stream.size(), 36 + 4 * sorted.size());
  std::vector<int32_t> stored(sorted.size());
  for (size_t at = 0; at < stored.size(); ++at) stored[at] = static_cast<int32_t>(orvi::LoadLE32(&stream[36 + 4 * at]));
  EXPECT_EQ(stored, sorted);
  Reopen();
  EXPECT_EQ(Sorted(), sorted);
}

// Seeded random texts, BMP only (SQLite's NOCASE compares UTF-8 bytes, which order
// supplementary characters differently from UTF-16 units), against SQLite's NOCASE order.
TEST_F(SortIndexTable, OrderAgreesWithSqliteNocase) {
  const char16_t alphabet[] = u"aAbBzZ_[^`{~09 \u00E4\u00C4\u4E00\uFF01\uE000";
  std::mt19937 random(5);
  orvi::test::SqliteOracle db;
  db.Run("CREATE TABLE t (r INTEGER PRIMARY KEY, k TEXT)");
  for (int32_t row = 0; row < 400; ++row) {
    CString text;
    for (int n = static_cast<int>(random() % 4); n > 0; --n) text += alphabet[random() % (std::size(alphabet) - 1)];
    ASSERT_EQ(AddRow({CVariant::Bstr(text), CVariant::I4(0)}), row);
    db.Run("INSERT INTO t VALUES (?1, ?2)", {row, text});
  }
  EXPECT_EQ(Sorted(), db.Column("SELECT r FROM t ORDER BY k COLLATE NOCASE, r"));
  for (const char16_t* key : {u"ab", u"AB", u"_", u"\u4E00", u""}) {
    EXPECT_EQ(Find(Text(key)), db.Column("SELECT r FROM t WHERE k = ?1 COLLATE NOCASE ORDER BY r", {CString(key)}));
  }
  FlushAndCheck();
}

}  // namespace
