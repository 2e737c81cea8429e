/*
 * Checks the groups against rows written out by hand and against an SQLite table that gets the
 * same adds and removes. RangeCondition puts a range search into SQL, so one helper carries the
 * operator rules for both the small fixture and the random test. The later tests hold Encode and
 * Decode to a golden body, then spoil that body in one place at a time to see it refused.
 */
#include "storage/tables/key_sort_groups.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/byte_order.h"
#include "storage/containers/hex_dump_for_tests.h"
#include "storage/tables/sorted_index_body.h"
#include "storage/tables/sqlite_oracle_for_tests.h"

using orvi::LoadLE32;
using orvi::StoreLE32;

namespace {

using orvi::test::Items;
using orvi::test::SqliteOracle;

constexpr int32_t kIndexHeaderBytes = 36;

// The SQL condition of a range search. A lower operator outside its role starts at the first
// group, an upper one outside its role ends there.
std::string RangeCondition(RangeOperator lowerOp, RangeOperator upperOp) {
  std::string where = "1";
  if (lowerOp == RangeOperator::kGreater) where += " AND k > ?1";
  if (lowerOp == RangeOperator::kAtLeast) where += " AND k >= ?1";
  if (upperOp == RangeOperator::kLess) where += " AND k < ?2";
  if (upperOp == RangeOperator::kAtMost) where += " AND k <= ?2";
  // On an empty table min(k) is NULL and no row matches, just as a search over no groups finds
  // nothing.
  if (upperOp != RangeOperator::kLess && upperOp != RangeOperator::kAtMost && upperOp != RangeOperator::kUnbounded) {
    where += " AND k <= (SELECT min(k) FROM t)";
  }
  return where;
}

// A range search as a trace line: the operators by their numbers.
std::string RangeText(RangeOperator lowerOp, int32_t lower, RangeOperator upperOp, int32_t upper) {
  return std::to_string(static_cast<int>(lowerOp)) + " " + std::to_string(lower) + " " +
         std::to_string(static_cast<int>(upperOp)) + " " + std::to_string(upper);
}

std::vector<int32_t> OracleRange(SqliteOracle& db, RangeOperator lowerOp, int32_t lower, RangeOperator upperOp,
                                 int32_t upper) {
  // Sorted by key, then row, as the groups return them, so comparing the lists also checks the
  // order.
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
    RangeOperator lowerOp;
    int32_t lower;
    RangeOperator upperOp;
    int32_t upper;
    // Stated by hand besides the SQLite answer, so an error made alike in RangeCondition and in
    // SearchRange would still show.
    std::vector<int32_t> rows;
  } cases[] = {
      {RangeOperator::kGreater, 5, RangeOperator::kAtMost, 9, {1, 2, 3}},
      {RangeOperator::kGreater, 7, RangeOperator::kAtMost, 9, {3}},
      {RangeOperator::kGreater, 5, RangeOperator::kUnbounded, 0, {1, 2, 3}},
      {RangeOperator::kAtLeast, 7, RangeOperator::kLess, 9, {1, 2}},
      {RangeOperator::kUnbounded, 0, RangeOperator::kAtMost, 7, {0, 1, 2}},
      {RangeOperator::kAtLeast, 6, RangeOperator::kAtMost, 8, {1, 2}},
      {RangeOperator::kAtLeast, 10, RangeOperator::kUnbounded, 0, {}},
      {RangeOperator::kUnbounded, 0, RangeOperator::kLess, 5, {}},
      {RangeOperator::kGreater, 7, RangeOperator::kLess, 7, {}},
      {RangeOperator::kUnbounded, 0, RangeOperator::kUnbounded, 0, {0, 1, 2, 3}},
      // A lower operator outside its role starts at the first group, an upper one ends there.
      {RangeOperator::kGreater, 5, RangeOperator::kAtLeast, 9, {}},
      {RangeOperator::kAtLeast, 5, RangeOperator::kGreater, 9, {0}},
      {RangeOperator::kLess, 5, RangeOperator::kAtMost, 9, {0, 1, 2, 3}},
      {RangeOperator::kAtMost, 7, RangeOperator::kLess, 9, {0, 1, 2}},
      {static_cast<RangeOperator>(7), 5, RangeOperator::kUnbounded, 9, {0, 1, 2, 3}},
      {RangeOperator::kLess, 5, static_cast<RangeOperator>(-1), 9, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(RangeText(c.lowerOp, c.lower, c.upperOp, c.upper));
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
  // The rows come out of order; the search below must still list 8 before 10.
  m_groups.Add(7, 10);
  m_groups.Add(7, 8);
  EXPECT_TRUE(m_groups.Remove(7, 1));
  // Row 1 is gone, so neither its place under 7 nor the scan finds it.
  EXPECT_FALSE(m_groups.Remove(7, 1));
  EXPECT_TRUE(m_groups.Remove(9, 0));  // filed under 5: found by the scan
  m_groups.Add(5, 0);
  EXPECT_EQ(Items(m_groups.Search(7)), (std::vector<int32_t>{2, 8, 10}));
  EXPECT_TRUE(m_groups.Remove(5, 0));
  int32_t key = 0;
  // Key 5 went with its last row, so 7 is now the least key.
  EXPECT_FALSE(m_groups.KeyBefore(7, &key));
  EXPECT_EQ(Items(m_groups.GetSortedRows()), (std::vector<int32_t>{2, 8, 10, 3}));
}

// Seeded random keys (negative ones, many duplicates) through adds and removes; every range
// with every operator pair against SQLite.
TEST(CKeySortGroups, RandomRangesAgreeWithSqlite) {
  // A fixed seed makes a failing run repeat with the same keys and the same probes.
  std::mt19937 random(11);
  SqliteOracle db;
  db.Run("CREATE TABLE t (r INTEGER PRIMARY KEY, k INTEGER)");
  CKeySortGroups groups;
  std::vector<int32_t> keyOf;
  auto randomKey = [&random] {
    // About one key in eight ranges over all 32 bits; the others lie in -100 to 99, so 3000 rows
    // must share keys.
    return random() % 8 == 0 ? static_cast<int32_t>(random()) : static_cast<int32_t>(random() % 200) - 100;
  };
  for (int32_t row = 0; row < 3000; ++row) {
    keyOf.push_back(randomKey());
    groups.Add(keyOf.back(), row);
    db.Run("INSERT INTO t VALUES (?1, ?2)", {row, keyOf.back()});
    if (random() % 4 == 0) {
      // Picks among all rows added so far, also those removed before. For these Remove returns
      // false and the SQL table is left alone too.
      const auto gone = static_cast<int32_t>(random() % (row + 1));
      if (groups.Remove(keyOf[gone], gone)) db.Run("DELETE FROM t WHERE r = ?1", {gone});
    }
  }
  EXPECT_EQ(groups.GetCount(), db.Column("SELECT count(*) FROM t")[0]);
  // The body counts its groups as the adds and removes left them, and reads back as written.
  const std::vector<uint8_t> body = groups.Encode();
  ASSERT_GE(body.size(), 4u);
  EXPECT_EQ(static_cast<int32_t>(LoadLE32(body.data())), db.Column("SELECT count(DISTINCT k) FROM t")[0]);
  CKeySortGroups read;
  // The removed rows leave gaps in 0 to 2999, which the claims allow: they ask for distinct rows
  // in range, not for all of them.
  ASSERT_TRUE(read.Decode(body, groups.GetCount(), 3000));
  EXPECT_EQ(Items(read.GetSortedRows()), Items(groups.GetSortedRows()));
  for (int probe = 0; probe < 300; ++probe) {
    // Any number from 0 to 5 goes to either bound, whatever role the operator has, so the branches
    // for operators outside their role are run too.
    const auto lowerOp = static_cast<RangeOperator>(random() % 6);
    const auto upperOp = static_cast<RangeOperator>(random() % 6);
    const int32_t lower = randomKey();
    const int32_t upper = randomKey();
    SCOPED_TRACE(RangeText(lowerOp, lower, upperOp, upper));
    ASSERT_EQ(Items(groups.SearchRange(lowerOp, lower, upperOp, upper)),
              OracleRange(db, lowerOp, lower, upperOp, upper));
    ASSERT_EQ(Items(groups.Search(lower)), db.Column("SELECT r FROM t WHERE k = ?1 ORDER BY r", {lower}));
  }
}

// The body of rows 0, 1, 3, 4 holding 5, 7, 7, 9, as the golden stream holds it after its header.
std::vector<uint8_t> GoldenBody() {
  const std::string stream =
      orvi::test::ParseHexDump(orvi::test::ReadGoldenText("key_sort_index.hexdump", "storage/tables/testdata"));
  // An ASSERT needs a function that returns void, so this one reports and goes on.
  EXPECT_GT(stream.size(), static_cast<size_t>(kIndexHeaderBytes));
  return std::vector<uint8_t>(stream.begin() + kIndexHeaderBytes, stream.end());
}

TEST(CKeySortGroups, EncodesTheGoldenBodyAndReadsItBack) {
  CKeySortGroups groups;
  // Added out of key and row order, to show that the body depends on the entries and not on the
  // order of the calls.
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
  // The body is a run of 32-bit fields: 0 holds the group count 3, then come key, start and row
  // count of each group in 1 to 9, and the rows in 10 to 13. Fields 11 and 12 are thus the rows 1
  // and 3 of key 7, here exchanged.
  StoreLE32(swapped.data() + 4 * 11, 3);
  StoreLE32(swapped.data() + 4 * 12, 1);
  ASSERT_TRUE(read.Decode(swapped, 4, 5));
  EXPECT_EQ(read.Encode(), golden);
  // A group of no rows, which this code never writes, is read and counted as no group.
  CRowGroupWriter withEmpty(4, 4);
  withEmpty.StartGroup(5);
  withEmpty.AddRow(0);
  withEmpty.StartGroup(6);
  withEmpty.StartGroup(7);
  withEmpty.AddRow(1);
  withEmpty.AddRow(3);
  withEmpty.StartGroup(9);
  withEmpty.AddRow(4);
  ASSERT_TRUE(read.Decode(withEmpty.Finish(), 4, 5));
  // The golden body has three groups; had key 6 been counted, this one would start with 4.
  EXPECT_EQ(read.Encode(), golden);
  CKeySortGroups none;
  EXPECT_TRUE(none.Decode({}, 0, 0));
  // Four zero bytes: a group count of 0 and nothing after it.
  EXPECT_EQ(none.Encode(), std::vector<uint8_t>(4, 0));
}

// The good body has 56 bytes, for three groups and four rows. A group count of 4 would need 4 + 48
// + 16 = 68. Field 5 is the start of key 7's group: 0 instead of 1 makes it cover row 0, which key
// 5 has already. Field 8 at 4 puts the last group's one row past the four held. Field 9 at 0
// leaves the row counts adding up to 3. With a rowCount of 5 the highest row is 4, so row 5 is
// refused.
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
    // An entry to lose: a refused body must leave it in place.
    groups.Add(1, 1);
    EXPECT_FALSE(groups.Decode(body, c.count, c.rowCount));
    EXPECT_EQ(Items(groups.GetSortedRows()), std::vector<int32_t>{1});
  }
}

}  // namespace
