/*
 * Checks exact capacities as well as contents, so a change to the growth rule shows up here even
 * when the items stay right. Items turns an array into a vector for comparison. The closing test
 * covers misuse, whose outcome depends on whether asserts are compiled in.
 */
#include "common/int_array.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> Items(const CIntArray& a) { return {a.begin(), a.end()}; }

}  // namespace

TEST(CIntArrayTest, ReserveGrowthRule) {
  struct Case {
    int start;  // capacity before, 0 for a new array
    int reserve;
    int expected;
  };
  // From capacity 6, asking for 7 doubles to 12, while 20 is more than the double and is taken as
  // it is; 6 and 0 already fit and change nothing.
  const Case cases[] = {
      {0, 5, 5}, {6, 7, 12}, {6, 20, 20}, {6, 6, 6}, {6, 0, 6}, {0, 0, 0},
  };
  for (const Case& c : cases) {
    CIntArray a;
    a.Reserve(c.start);
    ASSERT_EQ(a.GetCapacity(), c.start);
    EXPECT_EQ(a.Reserve(c.reserve), 1);
    EXPECT_EQ(a.GetCapacity(), c.expected) << "capacity " << c.start << ", Reserve(" << c.reserve << ")";
  }
}

TEST(CIntArrayTest, AddDoublesAndKeepsItems) {
  CIntArray a;
  std::vector<int> capacities;
  for (int i = 0; i < 9; ++i) {
    a.Add(i * 10);
    capacities.push_back(a.GetCapacity());
  }
  // Growth happens only when the array is full: at the first, second, third, fifth and ninth Add.
  EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4, 4, 8, 8, 8, 8, 16}));
  EXPECT_EQ(Items(a), (std::vector<int32_t>{0, 10, 20, 30, 40, 50, 60, 70, 80}));
  EXPECT_EQ(a.Last(), 80);
  EXPECT_EQ(a.End() - a.GetData(), 9);
}

TEST(CIntArrayTest, EmptyAndRemoveAll) {
  CIntArray a;
  EXPECT_EQ(a.GetData(), nullptr);
  EXPECT_EQ(a.Last(), -1);
  a.Add(1);
  a.Add(2);
  a.Add(3);
  EXPECT_EQ(a.RemoveAll(), 1);
  EXPECT_EQ(a.GetCount(), 0);
  // Three Adds took the capacity through 1 and 2 to 4, and RemoveAll leaves it there.
  EXPECT_EQ(a.GetCapacity(), 4);
  EXPECT_EQ(a.Last(), -1);
}

TEST(CIntArrayTest, SetSizeOnlyLowersTheCountWhenSmaller) {
  CIntArray a(std::vector<int32_t>{1, 2, 3, 4});
  EXPECT_EQ(a.SetSize(2), 1);
  EXPECT_EQ(a.GetCapacity(), 4);
  EXPECT_EQ(a.SetSize(4), 1);
  // The items 3 and 4 reappear because lowering the count did not touch their slots.
  EXPECT_EQ(Items(a), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(a.SetSize(9), 1);
  // Nine is more than twice 4, so the request wins over doubling.
  EXPECT_EQ(a.GetCapacity(), 9);
  EXPECT_EQ(a[3], 4);
}

TEST(CIntArrayTest, CopiesTakeTheSourcesCount) {
  CIntArray source;
  source.Reserve(50);
  source.Add(7);
  source.Add(8);

  const CIntArray copy(source);
  // The copy is sized by the two items in use, not by the 50 slots reserved.
  EXPECT_EQ(copy.GetCapacity(), 2);
  EXPECT_EQ(Items(copy), (std::vector<int32_t>{7, 8}));

  CIntArray target;
  target.Reserve(10);
  target.Copy(source);
  // Two items fit into the ten slots, so the target keeps its buffer.
  EXPECT_EQ(target.GetCapacity(), 10);
  EXPECT_EQ(Items(target), (std::vector<int32_t>{7, 8}));

  target.AssignVector({1});
  EXPECT_EQ(Items(target), (std::vector<int32_t>{1}));

  target = source;
  EXPECT_EQ(Items(target), (std::vector<int32_t>{7, 8}));
  target.Copy(target);
  EXPECT_EQ(Items(target), (std::vector<int32_t>{7, 8}));

  const CIntArray fromVector(std::vector<int32_t>{4, 5, 6});
  EXPECT_EQ(fromVector.GetCapacity(), 3);
  EXPECT_EQ(Items(fromVector), (std::vector<int32_t>{4, 5, 6}));
}

TEST(CIntArrayTest, AppendIncludingItself) {
  CIntArray a(std::vector<int32_t>{1, 2, 3});
  a.Append(CIntArray());
  // Appending nothing returns before Reserve, so the capacity stays 3.
  EXPECT_EQ(a.GetCapacity(), 3);
  a.Append(CIntArray(std::vector<int32_t>{4}));
  // Four slots are needed, but doubling 3 gives 6.
  EXPECT_EQ(a.GetCapacity(), 6);
  // Eight items do not fit into 6 slots, so the buffer is replaced, to capacity 12, in the middle
  // of a self-append.
  a.Append(a);
  EXPECT_EQ(Items(a), (std::vector<int32_t>{1, 2, 3, 4, 1, 2, 3, 4}));
  EXPECT_EQ(a.GetCapacity(), 12);
}

TEST(CIntArrayTest, MoveLeavesTheSourceEmpty) {
  CIntArray a(std::vector<int32_t>{1, 2});
  CIntArray b(std::move(a));
  EXPECT_EQ(Items(b), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(a.GetCount(), 0);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(a.GetCapacity(), 0);
  // A moved-from array stays usable: its capacity of 0 makes Add allocate afresh.
  a.Add(3);
  EXPECT_EQ(Items(a), (std::vector<int32_t>{3}));
}

TEST(CIntArrayTest, CallerFaultsAreCaught) {
  CIntArray a(std::vector<int32_t>{1, 2});
  // With asserts on, the statement must die; with NDEBUG it simply runs, and the inner check then
  // expects the refusal 0.
  EXPECT_DEBUG_DEATH(EXPECT_EQ(a.Reserve(-1), 0), "n >= 0");
  EXPECT_DEBUG_DEATH(EXPECT_EQ(a.SetSize(-1), 0), "n >= 0");
  EXPECT_EQ(Items(a), (std::vector<int32_t>{1, 2}));
#ifndef NDEBUG
  // These run only with asserts compiled in, since without them the accesses would really go out
  // of bounds.
  EXPECT_DEATH(a[2] = 0, "index < m_count");
  EXPECT_DEATH((void)a[-1], "index >= 0");
#endif
}
