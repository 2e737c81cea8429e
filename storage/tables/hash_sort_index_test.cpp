/*
 * Runs the hash-sort index through a table with one integer, one text and one byte column, so
 * inserts, cell changes and deletes reach it as they do in use. Results are checked by searching
 * and, after a flush, by reading the bucket table from the stored stream. Reopening the table
 * makes later searches depend on that stream instead of the lists in memory.
 */
#include "storage/tables/hash_sort_index.h"

#include <gtest/gtest.h>

#include "platform/byte_order.h"
#include "storage/tables/hash_key_bucket.h"
#include "storage/tables/sqlite_oracle_for_tests.h"
#include "storage/tables/table_fixture_for_tests.h"

namespace {

using orvi::test::ByteValue;
using orvi::test::Items;
using orvi::test::TableSchema;
using orvi::test::Text;

// The bucket table follows the bucket count, a 32-bit number at byte 36.
constexpr size_t kBucketsAt = 40;

class HashSortTable : public orvi::test::WithTableStore {
 protected:
  void SetUp() override {
    WithTableStore::SetUp();
    CreateAndOpen(TableSchema({{u"n", u"DWORD", u"indextype='HASHSORT'"},
                               {u"t", u"WSTRING", u"indextype='HASHSORT'"},
                               {u"b", u"STRING", u"indextype='HASHSORT'"}}));
  }
  std::vector<int32_t> Find(int column, const CVariant& key) { return Items(m_table->SearchColumn(column, key)); }
  // {start, row count} of a bucket in the flushed stream of a column.
  std::pair<uint32_t, uint32_t> Bucket(const char16_t* stream, int bucket) {
    // Reads the stored item, so changes must be flushed before the call to be seen.
    const std::vector<uint8_t> bytes = Item(stream);
    // Entries are 12 bytes long: that of bucket 50 starts at 40 + 600 = 640.
    const uint8_t* entry = bytes.data() + kBucketsAt + 12 * static_cast<size_t>(bucket);
    return {orvi::LoadLE32(entry + 4), orvi::LoadLE32(entry + 8)};
  }
};

TEST_F(HashSortTable, EmptyTableHasNoRowsAndReopens) {
  EXPECT_TRUE(Find(0, CVariant::I4(0)).empty());
  // Rebuild writes the stream even without rows, which gives it the full bucket table checked
  // below.
  EXPECT_EQ(m_table->GetIndex(0)->Rebuild(), 1);
  FlushAndCheck();
  const std::vector<uint8_t> stream = Item(u"dbBook1_T_n.idx");
  // 40 bytes up to the bucket table + 12 x 101 for its entries, and no rows.
  ASSERT_EQ(stream.size(), 1252u);
  EXPECT_EQ(orvi::LoadLE32(stream.data() + 36), 101u);
  Reopen();
  EXPECT_TRUE(Find(0, CVariant::I4(0)).empty());
}

TEST_F(HashSortTable, FindsNumbersTextsAndBytes) {
  // Rows 0, 1 and 3 share bucket 3 of the first column, and "Ba" and "aB" share bucket 29 of the
  // second, so the searches below must also tell values apart within a bucket.
  ASSERT_EQ(AddRow({CVariant::I4(104), Text(u"Ba"), ByteValue({1, 0})}), 0);
  ASSERT_EQ(AddRow({CVariant::I4(3), Text(u"aB"), ByteValue({1})}), 1);
  ASSERT_EQ(AddRow({CVariant::I4(-5), Text(u"ABC"), ByteValue({2, 3})}), 2);
  ASSERT_EQ(AddRow({CVariant::I4(3), Text(u"abc"), ByteValue({1, 0})}), 3);
  EXPECT_EQ(Find(0, CVariant::I4(3)), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(Find(0, CVariant::UI4(3)), (std::vector<int32_t>{1, 3})) << "VT_UI4 hashes as VT_I4";
  EXPECT_EQ(Find(0, CVariant::I4(-5)), std::vector<int32_t>{2}) << "negative values have a bucket";
  EXPECT_EQ(Find(0, CVariant::UI4(static_cast<uint32_t>(-5))), std::vector<int32_t>{2});
  EXPECT_TRUE(Find(0, CVariant::I4(104 + 101)).empty()) << "same bucket, other value";
  // "BA" hashes to 4356 ^ 4225 = 389, bucket 86, while the stored "Ba" lies in bucket 29.
  EXPECT_EQ(Find(1, Text(u"BA")), std::vector<int32_t>{}) << "buckets see letter case";
  EXPECT_EQ(Find(1, Text(u"Ba")), std::vector<int32_t>{0});
  EXPECT_EQ(Find(1, Text(u"abc")), std::vector<int32_t>{3}) << "ABC lies in another bucket";
  EXPECT_EQ(Find(2, ByteValue({1, 0})), (std::vector<int32_t>{0, 3}));
  EXPECT_EQ(Find(2, ByteValue({1, 0}, VT_I1)), (std::vector<int32_t>{0, 3}));
  // A zero byte adds nothing to the hash, so {1} and {1, 0} share bucket 1 and only their lengths
  // separate them.
  EXPECT_EQ(Find(2, ByteValue({1})), std::vector<int32_t>{1}) << "a shorter array is not equal";
  EXPECT_TRUE(Find(2, Text(u"x")).empty());
  FlushAndCheck();
  Reopen();
  EXPECT_EQ(Find(2, ByteValue({1, 0})), (std::vector<int32_t>{0, 3}));
}

// Bucket 3 holds 3, 104 and 205; the later buckets' starts move with every insert and delete.
TEST_F(HashSortTable, InsertAndRemoveShiftTheLaterStarts) {
  // Row 2 with the value 50 is alone in bucket 50; its start therefore equals the number of rows
  // in bucket 3.
  for (int32_t value : {104, 3, 50}) ASSERT_GE(AddRow({CVariant::I4(value), Text(u""), ByteValue({})}), 0);
  FlushAndCheck();
  EXPECT_EQ(Bucket(u"dbBook1_T_n.idx", 3), (std::pair<uint32_t, uint32_t>{0, 2}));
  EXPECT_EQ(Bucket(u"dbBook1_T_n.idx", 50), (std::pair<uint32_t, uint32_t>{2, 1}));
  ASSERT_EQ(AddRow({CVariant::I4(205), Text(u""), ByteValue({})}), 3);
  FlushAndCheck();
  EXPECT_EQ(Bucket(u"dbBook1_T_n.idx", 3), (std::pair<uint32_t, uint32_t>{0, 3}));
  EXPECT_EQ(Bucket(u"dbBook1_T_n.idx", 50), (std::pair<uint32_t, uint32_t>{3, 1}));
  ASSERT_EQ(m_table->DeleteRecord(0), 1);
  ASSERT_EQ(m_table->DeleteRecord(1), 1);
  FlushAndCheck();
  EXPECT_EQ(Bucket(u"dbBook1_T_n.idx", 3), (std::pair<uint32_t, uint32_t>{0, 1}));
  EXPECT_EQ(Bucket(u"dbBook1_T_n.idx", 50), (std::pair<uint32_t, uint32_t>{1, 1}));
  // Row numbers do not move up after deletes: 205 is still row 3.
  EXPECT_EQ(Find(0, CVariant::I4(205)), std::vector<int32_t>{3});
}

// A changed cell leaves its old bucket: the old value no longer finds it and no deleted row is
// left behind.
TEST_F(HashSortTable, SetValueMovesTheRowToItsNewBucket) {
  // The new values lie in other buckets: 1 and 2 in buckets 1 and 2, "x" and "y" in 58 and 97.
  ASSERT_EQ(AddRow({CVariant::I4(1), Text(u"x"), ByteValue({1})}), 0);
  ASSERT_EQ(m_table->SetValue(0, 0, CVariant::I4(2)), 1);
  ASSERT_EQ(m_table->SetValue(0, 1, Text(u"y")), 1);
  EXPECT_TRUE(Find(0, CVariant::I4(1)).empty());
  EXPECT_EQ(Find(0, CVariant::I4(2)), std::vector<int32_t>{0});
  EXPECT_EQ(Find(1, Text(u"y")), std::vector<int32_t>{0});
  ASSERT_EQ(m_table->DeleteRecord(0), 1);
  // A row left behind in its old or new bucket would still be found or counted after the delete.
  EXPECT_TRUE(Find(0, CVariant::I4(2)).empty());
  FlushAndCheck();
}

}  // namespace
