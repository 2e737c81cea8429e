#include "storage/tables/key_sort_groups.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/byte_order.h"
#include "storage/containers/hex_dump_for_tests.h"
#include "storage/tables/sqlite_oracle_for_tests.h"

using orvi::StoreLE32;

namespace {

using orvi::test::Items;
using orvi::test::SqliteOracle;

constexpr int32_t kIndexHeaderBytes = 36;

// The SQL condition of a range search. A lower operator outside its role starts at the first
// group, an upper one outside its role ends there.
std::string RangeCondition(int lowerOp, int upperOp) {
  std::string where = "1";
  if (lowerOp == RANGE_GREATER) where += " AND k > ?1";
  if (lowerOp == RANGE_AT_LEAST) where += " AND k >= ?1";
  if (upperOp == RANGE_LESS) where += " AND k < ?2";
  if (upperOp == RANGE_AT_MOST) where += " AND k <= ?2";
  if (upperOp != RANGE_LESS && upperOp != RANGE_AT_MOST && upperOp != RANGE_UNBOUNDED) {
    where += " AND k <= (SELECT min(k) FROM t)";
  }
  return where;
}

std::vector<int32_t> OracleRange(SqliteOracle& db, int lowerOp, int32_t lower, int upperOp, int32_t upper) {
  return db.Column("SELECT r FROM t WHERE " + RangeCondition(lowerOp, upperOp) + " ORDER BY k, r", {lower, upper});
}

// Rows 0 to 3 hold 5, 7, 7, 9.
class KeySortFiveSevenSevenNine : public ::testing::Test {
 protected:
  void SetUp() override {
    m_db.Run("CREATE TABLE t (r INTEGER, k INTEGER)");
    const int32_t keys[] = {5, 7, 7, 9};
    for (int32_t row = 0; row < 4; ++row) {
      m_groups.Add(keys[row], row);
      m_db.Run("INSERT INTO t VALUES (?1, ?2)", {row, keys[row]});
    }
  }
  CKeySortGroups m_groups;
  SqliteOracle m_db;
};

TEST_F(KeySortFiveSevenSevenNine, RangesAgreeWithSqlite) {
  struct Case {
    int lowerOp;
    int32_t lower;
    int upperOp;
    int32_t upper;
    std::vector<int32_t> rows;
  } cases[] = {
      {RANGE_GREATER, 5, RANGE_AT_MOST, 9, {1, 2, 3}},
      {RANGE_GREATER, 7, RANGE_AT_MOST, 9, {3}},
      {RANGE_GREATER, 5, RANGE_UNBOUNDED, 0, {1, 2, 3}},
      {RANGE_AT_LEAST, 7, RANGE_LESS, 9, {1, 2}},
      {RANGE_UNBOUNDED, 0, RANGE_AT_MOST, 7, {0, 1, 2}},
      {RANGE_AT_LEAST, 6, RANGE_AT_MOST, 8, {1, 2}},
      {RANGE_AT_LEAST, 10, RANGE_UNBOUNDED, 0, {}},
      {RANGE_UNBOUNDED, 0, RANGE_LESS, 5, {}},
      {RANGE_GREATER, 7, RANGE_LESS, 7, {}},
      {RANGE_UNBOUNDED, 0, RANGE_UNBOUNDED, 0, {0, 1, 2, 3}},
      // A lower operator outside its role starts at the first group, an upper one ends there.
      {RANGE_GREATER, 5, RANGE_AT_LEAST, 9, {}},
      {RANGE_AT_LEAST, 5, RANGE_GREATER, 9, {0}},
      {RANGE_LESS, 5, RANGE_AT_MOST, 9, {0, 1, 2, 3}},
      {RANGE_AT_MOST, 7, RANGE_LESS, 9, {0, 1, 2}},
      {7, 5, RANGE_UNBOUNDED, 9, {0, 1, 2, 3}},
      {RANGE_LESS, 5, -1, 9, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lowerOp << " " << c.lower << " " << c.upperOp << " " << c.upper);
    const std::vector<int32_t> rows = Items(m_groups.SearchRange(c.lowerOp, c.lower, c.upperOp, c.upper));
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(rows, OracleRange(m_db, c.lowerOp, c.lower, c.upperOp, c.upper));
  }
}

TEST_F(KeySortFiveSevenSevenNine, SearchAndKeyBefore) {
  EXPECT_EQ(Items(m_groups.Search(7)), (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(m_groups.Search(8).IsEmpty());
  int32_t key = 0;
  ASSERT_TRUE(m_groups.KeyBefore(8, &key));
  EXPECT_EQ(key, 7);
  ASSERT_TRUE(m_groups.KeyBefore(INT32_MAX, &key));
  EXPECT_EQ(key, 9);
  EXPECT_FALSE(m_groups.KeyBefore(5, &key));
}

TEST_F(KeySortFiveSevenSevenNine, ChangesAreSeenAtOnce) {
  m_groups.Add(7, 10);
  m_groups.Add(7, 8);
  EXPECT_TRUE(m_groups.Remove(7, 1));
  EXPECT_FALSE(m_groups.Remove(7, 1));
  EXPECT_TRUE(m_groups.Remove(9, 0));  // filed under 5: found by the scan
  m_groups.Add(5, 0);
  EXPECT_EQ(Items(m_groups.Search(7)), (std::vector<int32_t>{2, 8, 10}));
  EXPECT_TRUE(m_groups.Remove(5, 0));
  int32_t key = 0;
  EXPECT_FALSE(m_groups.KeyBefore(7, &key));
  EXPECT_EQ(Items(m_groups.GetSortedRows()), (std::vector<int32_t>{2, 8, 10, 3}));
}

// Seeded random keys (negative ones, many duplicates) through adds and removes; every range
// with every operator pair against SQLite.
TEST(CKeySortGroups, RandomRangesAgreeWithSqlite) {
  std::mt19937 random(11);
  SqliteOracle db;
  db.Run("CREATE TABLE t (r INTEGER PRIMARY KEY, k INTEGER)");
  CKeySortGroups groups;
  std::vector<int32_t> keyOf;
  auto randomKey = [&random] {
    return random() % 8 == 0 ? static_cast<int32_t>(random()) : static_cast<int32_t>(random() % 200) - 100;
  };
  for (int32_t row = 0; row < 3000; ++row) {
    keyOf.push_back(randomKey());
    groups.Add(keyOf.back(), row);
    db.Run("INSERT INTO t VALUES (?1, ?2)", {row, keyOf.back()});
    if (random() % 4 == 0) {
      const auto gone = static_cast<int32_t>(random() % (row + 1));
      if (groups.Remove(keyOf[gone], gone)) db.Run("DELETE FROM t WHERE r = ?1", {gone});
    }
  }
  EXPECT_EQ(groups.GetCount(), db.Column("SELECT count(*) FROM t")[0]);
  for (int probe = 0; probe < 300; ++probe) {
    const int lowerOp = static_cast<int>(random() % 6);
    const int upperOp = static_cast<int>(random() % 6);
    const int32_t lower = randomKey();
    const int32_t upper = randomKey();
    SCOPED_TRACE(testing::Message() << lowerOp << " " << lower << " " << upperOp << " " << upper);
    ASSERT_EQ(Items(groups.SearchRange(lowerOp, lower, upperOp, upper)),
              OracleRange(db, lowerOp, lower, upperOp, upper));
    ASSERT_EQ(Items(groups.Search(lower)), db.Column("SELECT r FROM t WHERE k = ?1 ORDER BY r", {lower}));
  }
}

// The body of rows 0, 1, 3, 4 holding 5, 7, 7, 9, as the golden stream holds it after its header.
std::vector<uint8_t> GoldenBody() {
  const std::string stream =
      orvi::test::ParseHexDump(orvi::test::ReadGoldenText("key_sort_index.hexdump", "storage/tables/testdata"));
  EXPECT_GT(stream.size(), static_cast<size_t>(kIndexHeaderBytes));
  return std::vector<uint8_t>(stream.begin() + kIndexHeaderBytes, stream.end());
}

TEST(CKeySortGroups, EncodesTheGoldenBodyAndReadsItBack) {
  CKeySortGroups groups;
  groups.Add(7, 3);
  groups.Add(9, 4);
  groups.Add(7, 1);
  groups.Add(5, 0);
  const std::vector<uint8_t> golden = GoldenBody();
  EXPECT_EQ(groups.Encode(), golden);
  CKeySortGroups read;
  ASSERT_TRUE(read.Decode(golden, 4, 5));
  EXPECT_EQ(Items(read.GetSortedRows()), (std::vector<int32_t>{0, 1, 3, 4}));
  EXPECT_EQ(read.Encode(), golden);
  // A group whose rows the body lists in descending order is read in ascending order.
  std::vector<uint8_t> swapped = golden;
  StoreLE32(swapped.data() + 4 * 11, 3);
  StoreLE32(swapped.data() + 4 * 12, 1);
  ASSERT_TRUE(read.Decode(swapped, 4, 5));
  EXPECT_EQ(read.Encode(), golden);
  CKeySortGroups none;
  EXPECT_TRUE(none.Decode({}, 0, 0));
  EXPECT_EQ(none.Encode(), std::vector<uint8_t>(4, 0));
}

TEST(CKeySortGroups, RefusesInconsistentBodies) {
  struct Case {
    const char* what;
    size_t at;  // the int32 field changed (-1 none)
    int32_t value;
    int32_t count;
    int32_t rowCount;
    size_t cut;  // bytes cut from the end
  } cases[] = {
      {"negative K", 0, -1, 4, 5, 0},
      {"K past the body", 0, 4, 4, 5, 0},
      {"body short of its rows", SIZE_MAX, 0, 4, 5, 1},
      {"count above the rows held", SIZE_MAX, 0, 5, 5, 0},
      {"negative count", SIZE_MAX, 0, -1, 5, 0},
      {"keys not ascending", 4, 4, 4, 5, 0},
      {"equal keys", 4, 5, 4, 5, 0},
      {"group past the rows", 8, 4, 4, 5, 0},
      {"a row in two groups", 5, 0, 4, 5, 0},
      {"negative start", 5, -1, 4, 5, 0},
      {"negative row count", 6, -1, 4, 5, 0},
      {"row counts short of count", 9, 0, 4, 5, 0},
      {"row number at the row count", 10 + 3, 5, 4, 5, 0},
      {"negative row number", 10, -1, 4, 5, 0},
      {"a row twice", 10 + 2, 1, 4, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> body = GoldenBody();
    if (c.at != SIZE_MAX) StoreLE32(body.data() + 4 * c.at, static_cast<uint32_t>(c.value));
    body.resize(body.size() - c.cut);
    CKeySortGroups groups;
    groups.Add(1, 1);
    EXPECT_FALSE(groups.Decode(body, c.count, c.rowCount));
    EXPECT_EQ(Items(groups.GetSortedRows()), std::vector<int32_t>{1});
  }
}

}  // namespace
