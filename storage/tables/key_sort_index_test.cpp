/*
 * Drives the key-sort index through a table, so that what the table does to its index on adds,
 * deletes and value changes is tested along with the searches. The fixture starts from four rows,
 * and Range is a short form for searches with VT_I4 bounds. The first test asks for ranges and
 * tries misfitting keys; the second changes rows and repeats one search across a flush and a
 * reopen.
 */
#include "storage/tables/key_sort_index.h"

#include <gtest/gtest.h>

#include "storage/tables/sqlite_oracle_for_tests.h"
#include "storage/tables/table_fixture_for_tests.h"

namespace {

using orvi::test::Items;
using orvi::test::TableSchema;

// Rows 0 to 3 hold 5, 7, 7, 9 in a DWORD key-sort column.
class KeySortTable : public orvi::test::WithTableStore {
 protected:
  void SetUp() override {
    WithTableStore::SetUp();
    CreateAndOpen(TableSchema({{u"k", u"DWORD", u"indextype='KEYSORT'"}}));
    for (int32_t key : {5, 7, 7, 9}) ASSERT_GE(AddRow({CVariant::I4(key)}), 0);
  }
  CColumnIndex* Index() { return m_table->GetIndex(0); }
  std::vector<int32_t> Range(RangeOperator lowerOp, int32_t lower, RangeOperator upperOp, int32_t upper) {
    return Items(Index()->SearchRange(lowerOp, CVariant::I4(lower), upperOp, CVariant::I4(upper)));
  }
};

TEST_F(KeySortTable, SearchesRangesAndKeyBefore) {
  EXPECT_EQ(Range(RangeOperator::kGreater, 5, RangeOperator::kAtMost, 9), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(Range(RangeOperator::kGreater, 7, RangeOperator::kAtMost, 9), std::vector<int32_t>{3});
  EXPECT_EQ(Range(RangeOperator::kGreater, 5, RangeOperator::kUnbounded, 0), (std::vector<int32_t>{1, 2, 3}));
  // Operators outside their roles: from the first group, to the first group; their keys are not read.
  EXPECT_EQ(Range(RangeOperator::kLess, 9, RangeOperator::kAtMost, 7), (std::vector<int32_t>{0, 1, 2}));
  EXPECT_EQ(Range(RangeOperator::kGreater, 3, RangeOperator::kAtLeast, 9), std::vector<int32_t>{0});
  EXPECT_EQ(
      Items(Index()->SearchRange(RangeOperator::kUnbounded, CVariant(), RangeOperator::kGreater, CVariant::Bstr(u"x"))),
      std::vector<int32_t>{0});
  // A text as a bound that is read empties the result, though the upper side has no limit.
  EXPECT_TRUE(Index()
                  ->SearchRange(RangeOperator::kAtLeast, CVariant::Bstr(u"5"), RangeOperator::kUnbounded, CVariant())
                  .IsEmpty());
  // VT_UI4 fits a DWORD column, but VT_I2 below does not, so its 7 finds nothing.
  EXPECT_EQ(Items(m_table->SearchColumn(0, CVariant::UI4(7))), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(m_table->SearchColumn(0, CVariant::I4(8)).IsEmpty());
  EXPECT_TRUE(m_table->SearchColumn(0, CVariant::I2(7)).IsEmpty());
  EXPECT_EQ(Index()->KeyBefore(CVariant::I4(8)), CVariant::I4(7));
  // 5 is the least key, so the value itself comes back.
  EXPECT_EQ(Index()->KeyBefore(CVariant::I4(5)), CVariant::I4(5));
  EXPECT_EQ(Index()->KeyBefore(CVariant::Bstr(u"8")), CVariant::Bstr(u"8"));
  FlushAndCheck();
}

// Searches see every add and delete at once, before and after the flush and a reopen.
TEST_F(KeySortTable, ResultsStayFreshThroughChangesFlushAndReopen) {
  ASSERT_EQ(m_table->DeleteRecord(1), 1);
  // The new row gets number 4; the deleted 1 is not given out again here.
  ASSERT_EQ(AddRow({CVariant::I4(7)}), 4);
  // Moves row 3 from key 9 to key 6, so the range below lists it before rows 2 and 4: groups go by
  // key, not by row number.
  ASSERT_EQ(m_table->SetValue(3, 0, CVariant::I4(6)), 1);
  const std::vector<int32_t> sevens{2, 4};
  EXPECT_EQ(Items(m_table->SearchColumn(0, CVariant::I4(7))), sevens);
  EXPECT_EQ(Range(RangeOperator::kAtLeast, 6, RangeOperator::kUnbounded, 0), (std::vector<int32_t>{3, 2, 4}));
  FlushAndCheck();
  EXPECT_EQ(Items(m_table->SearchColumn(0, CVariant::I4(7))), sevens);
  Reopen();
  // The answer now has to come from the written body, not from the groups that the adds built.
  EXPECT_EQ(Items(m_table->SearchColumn(0, CVariant::I4(7))), sevens);
  CIntArray rows;
  ASSERT_EQ(Index()->GetSortedRows(&rows), 1);
  EXPECT_EQ(Items(rows), (std::vector<int32_t>{0, 3, 2, 4}));
  EXPECT_EQ(Index()->Rebuild(), 1);
  FlushAndCheck();
}

}  // namespace
