/*
 * Checks the rounding rule at its boundaries, then the two kinds of size that give 0. It also pins
 * the exception alias at compile time.
 */
#include "common/allocation.h"

#include <gtest/gtest.h>

#include <limits>
#include <type_traits>

TEST(RoundAllocationSizeTest, PowerOfTwoPagesBelow128KiBAndSteps128KiBAbove) {
  struct Case {
    int64_t size;
    int64_t expected;
  };
  // Sizes sit on and just past each boundary; the last, 5 << 32, shows that sizes beyond 32 bits
  // are kept whole.
  const Case cases[] = {
      {0, 4096},          {1, 4096},          {4096, 4096},       {4097, 8192},
      {0x3001, 0x4000},   {0x8000, 0x8000},   {0x10001, 0x20000}, {0x1FFFF, 0x20000},
      {0x20000, 0x20000}, {0x20001, 0x40000}, {0x40001, 0x60000}, {int64_t{5} << 32, int64_t{5} << 32},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundAllocationSize(c.size), c.expected) << "size " << c.size;
  }
}

TEST(RoundAllocationSizeTest, SizeThatCannotBeRoundedGivesZero) {
  EXPECT_EQ(RoundAllocationSize(std::numeric_limits<int64_t>::max()), 0);
}

TEST(RoundAllocationSizeTest, NegativeSizeIsRefused) {
  // With assertions on, the statement must die with this message; with NDEBUG it simply runs, and
  // the inner check expects 0.
  EXPECT_DEBUG_DEATH(EXPECT_EQ(RoundAllocationSize(-1), 0), "size >= 0");
}

// Plain allocation failure throws std::bad_alloc, so that is the system's exception.
static_assert(std::is_same_v<CNewException, std::bad_alloc>);
