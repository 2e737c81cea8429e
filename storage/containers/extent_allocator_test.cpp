#include "storage/containers/extent_allocator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "storage/containers/buddy_page_allocator.h"

namespace {

// A bitmap of count bits, all in use except the listed ones.
std::unique_ptr<CBitSet> BitmapWithFree(int count, const std::vector<int>& freeBits) {
  auto bits = CBitSet::Create(4096, count);
  bits->SetRange(0, count);
  for (int bit : freeBits) bits->ClearRange(bit, 1);
  return bits;
}

TEST(ExtentAllocatorTest, FreeingBlocksBetweenFreeNeighboursMergesThemIntoOneRunAtTheFront) {
  auto bits = BitmapWithFree(16, {4, 7, 12, 13});
  CExtentAllocator allocator(bits.get());
  EXPECT_EQ(allocator.Runs(), (std::vector<CExtentRun>{{12, 2}, {7, 1}, {4, 1}}));
  allocator.Free(5, 2);
  EXPECT_EQ(allocator.Runs(), (std::vector<CExtentRun>{{4, 4}, {12, 2}}));
  EXPECT_EQ(bits->NextSet(4), 8);
  ASSERT_NE(allocator.FindRun(6), nullptr);
  EXPECT_EQ(*allocator.FindRun(6), (CExtentRun{4, 4}));
  EXPECT_EQ(allocator.FindRun(8), nullptr);
}

TEST(ExtentAllocatorTest, BestFitTakesAnExactRunWholeBeforeALongerOne) {
  auto bits = BitmapWithFree(16, {2, 3, 4, 8, 9});
  CExtentAllocator allocator(bits.get());
  EXPECT_EQ(allocator.Runs(), (std::vector<CExtentRun>{{8, 2}, {2, 3}}));
  // The 2-run fits exactly: it goes whole, the 3-run stays for a larger request.
  EXPECT_EQ(allocator.Allocate(2), 8);
  EXPECT_EQ(allocator.Runs(), (std::vector<CExtentRun>{{2, 3}}));
  EXPECT_EQ(allocator.Allocate(2), 2);  // least surplus otherwise: the front of the 3-run
  EXPECT_EQ(allocator.Runs(), (std::vector<CExtentRun>{{4, 1}}));
  EXPECT_EQ(allocator.Allocate(2), -1);
  // A single freed block is taken again at once, though no neighbour of it is free.
  allocator.Free(12, 1);
  EXPECT_EQ(allocator.Allocate(1), 12);
  EXPECT_EQ(allocator.Allocate(1), 4);
  EXPECT_TRUE(allocator.Runs().empty());
  EXPECT_EQ(allocator.FindRun(12), nullptr);
}

TEST(ExtentAllocatorTest, EqualSurplusGoesToTheRunMetFirst) {
  auto bits = BitmapWithFree(16, {1, 2, 5, 6});
  CExtentAllocator allocator(bits.get());
  EXPECT_EQ(allocator.Allocate(1), 5);  // the higher run stands first
  EXPECT_EQ(bits->NextSet(5), 5);
}

TEST(BuddyPageAllocatorTest, ANewFilesFreePagesFormRunsOfOneFourEightAndSixteen) {
  auto bits = BitmapWithFree(32, {});
  bits->ClearRange(3, 29);
  CBuddyPageAllocator buddy(bits.get());
  EXPECT_EQ(buddy.List(0), std::vector<int>{3});
  EXPECT_EQ(buddy.List(1), std::vector<int>{});
  EXPECT_EQ(buddy.List(2), std::vector<int>{4});
  EXPECT_EQ(buddy.List(3), std::vector<int>{8});
  EXPECT_EQ(buddy.List(4), std::vector<int>{16});
}

TEST(BuddyPageAllocatorTest, SplitHandsOutTheUpperHalfAndFreeMergesUpToSixteenPages) {
  auto bits = BitmapWithFree(32, {});
  bits->ClearRange(16, 16);
  CBuddyPageAllocator buddy(bits.get());
  EXPECT_EQ(buddy.Allocate(1), 31);
  EXPECT_EQ(buddy.Allocate(3), -1);
  EXPECT_EQ(buddy.Allocate(32), -1);
  EXPECT_EQ(buddy.Allocate(2), 28);
  EXPECT_EQ(buddy.List(0), std::vector<int>{30});
  buddy.Free(28, 2);
  buddy.Free(31, 1);
  EXPECT_EQ(buddy.List(4), std::vector<int>{16});
  EXPECT_EQ(bits->NextSet(16), 32);
  // Nothing merges past 16 pages, even with a free neighbour run.
  bits->ClearRange(0, 16);
  CBuddyPageAllocator fresh(bits.get());
  EXPECT_EQ(fresh.List(4), (std::vector<int>{0, 16}));
}

}  // namespace
