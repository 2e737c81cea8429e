#include "storage/tables/record_columns.h"

#include <gtest/gtest.h>

#include "storage/tables/table_fixture_for_tests.h"

namespace {

using orvi::test::TableSchema;

class RecordColumns : public orvi::test::WithTableStore {};

// The same table object opened on a table of other columns must not keep the first table's
// numbers: they would fill the wrong cells.
TEST_F(RecordColumns, NumbersFollowTheTableOpenAtTheSameAddress) {
  CreateAndOpen(TableSchema({{u"a", u"DWORD"}, {u"b", u"WSTRING"}, {u"c", u"DWORD"}}), u"T");
  const int first = m_root;
  m_root =
      CStoreTable::Create(u"U", TableSchema({{u"c", u"DWORD"}, {u"B", u"WSTRING"}, {u"x", u"DWORD"}}), m_store.get());
  ASSERT_GT(m_root, 0);
  const int second = m_root;

  CRecordColumns columns({u"a", u"b", u"c"});
  CStoreTable table;
  ASSERT_EQ(table.Open(m_store.get(), first), 1);
  EXPECT_EQ(columns.In(table), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(columns.In(table), (std::vector<int>{0, 1, 2}));
  ASSERT_EQ(table.Open(m_store.get(), second), 1);
  // "b" is found by its case, as GetColumnNumber finds it.
  EXPECT_EQ(columns.In(table), (std::vector<int>{-1, 1, 0}));
  EXPECT_EQ(columns.In(table), (std::vector<int>{-1, 1, 0}));
  ASSERT_EQ(table.Open(m_store.get(), first), 1);
  EXPECT_EQ(columns.In(table), (std::vector<int>{0, 1, 2}));
}

// The kept record comes back with every field unset, and is made anew for each open of a table:
// a record of the first open would check values against the other table's columns.
TEST_F(RecordColumns, TheRecordIsEmptyEachTimeAndFollowsTheOpen) {
  CreateAndOpen(TableSchema({{u"a", u"DWORD"}, {u"b", u"WSTRING"}}), u"T");
  const int first = m_root;
  m_root =
      CStoreTable::Create(u"U", TableSchema({{u"b", u"WSTRING"}, {u"a", u"WSTRING"}, {u"x", u"DWORD"}}), m_store.get());
  ASSERT_GT(m_root, 0);
  const int second = m_root;

  CRecordColumns columns({u"a", u"b"});
  CStoreTable table;
  ASSERT_EQ(table.Open(m_store.get(), first), 1);
  CStoreRecord* record = &columns.EmptyRecordOf(table);
  ASSERT_EQ(record->SetFieldAt(0, CVariant::UI4(7)), 1);
  ASSERT_EQ(record->SetFieldAt(1, CVariant::Bstr(u"甲")), 1);
  ASSERT_EQ(table.AddRecord(*record, table.GetAutoIndex()), 0);
  record = &columns.EmptyRecordOf(table);
  EXPECT_FALSE(record->IsComplete()) << "the number is unset again";
  EXPECT_EQ(record->SetFieldAt(1, CVariant::Bstr(u"乙")), 1) << "a field set before is free again";

  ASSERT_EQ(table.Open(m_store.get(), second), 1);
  record = &columns.EmptyRecordOf(table);
  EXPECT_EQ(record->GetFieldCount(), 3);
  EXPECT_EQ(record->SetFieldAt(1, CVariant::Bstr(u"丙")), 1) << "a text column here";
  EXPECT_TRUE(record->GetField(0).IsEmpty());
}

}  // namespace
