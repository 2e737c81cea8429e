/*
 * Checks the sizes a CBitArray takes at construction and on growth, the refusal of indexes outside
 * the bit count, and the bit order within a byte. The growth test runs as one sequence in which
 * each step relies on the state left by the previous one.
 */
#include "common/bit_array.h"

#include <gtest/gtest.h>

TEST(CBitArrayTest, ConstructionSizes) {
  struct Case {
    int initialBits;
    int growthUnit;
    int bitCount;
    int byteSize;
  };
  // Byte size is the clamped unit plus bits / 8: {100, 4} gives 4 + 12 = 16, and {-5, -3} becomes
  // 8 bits with unit 1, so 1 + 1 = 2.
  const Case cases[] = {
      {0, 0, 8, 2}, {0, 16, 8, 17}, {-5, -3, 8, 2}, {7, 4, 8, 5}, {100, 4, 100, 16},
  };
  for (const Case& c : cases) {
    const CBitArray bits(c.initialBits, c.growthUnit);
    EXPECT_EQ(bits.GetBitCount(), c.bitCount) << c.initialBits << ", " << c.growthUnit;
    EXPECT_EQ(bits.GetByteSize(), c.byteSize) << c.initialBits << ", " << c.growthUnit;
  }
}

TEST(CBitArrayTest, AccessOutsideTheBitCountIsRefused) {
  CBitArray bits(10, 1);
  for (const int i : {-1, 10, 11, 1000}) {
    EXPECT_EQ(bits.SetBit(i, true), 0) << i;
    EXPECT_FALSE(bits.IsSet(i)) << i;
  }
  EXPECT_EQ(bits.SetBit(0, true), 1);
  EXPECT_EQ(bits.SetBit(9, true), 1);
  EXPECT_TRUE(bits.IsSet(0));
  EXPECT_TRUE(bits.IsSet(9));
  EXPECT_FALSE(bits.IsSet(1));
  EXPECT_EQ(bits.GetData()[0], 0x80);
  // Bit 9 is bit 1 of byte 1, so its mask is 0x80 >> 1 = 0x40.
  EXPECT_EQ(bits.GetData()[1], 0x40);
  EXPECT_EQ(bits.SetBit(9, false), 1);
  EXPECT_FALSE(bits.IsSet(9));
}

TEST(CBitArrayTest, GrowsByTheUnitAndNeverShrinks) {
  CBitArray bits(8, 4);
  ASSERT_EQ(bits.GetByteSize(), 5);
  bits.SetBitCount(39);  // still inside the 40 bits held
  EXPECT_EQ(bits.GetByteSize(), 5);
  bits.SetBit(38, true);
  // 40 equals the bits held, which already triggers growth, to 4 + 40 / 8 = 9 bytes.
  EXPECT_EQ(bits.SetBitCount(40), 1);
  EXPECT_EQ(bits.GetByteSize(), 9);
  EXPECT_TRUE(bits.IsSet(38));
  EXPECT_FALSE(bits.IsSet(39));

  EXPECT_EQ(bits.SetBitCount(20), 1);
  EXPECT_EQ(bits.GetByteSize(), 9);
  EXPECT_FALSE(bits.IsSet(38));  // outside the bit count now
  bits.SetBitCount(40);
  EXPECT_TRUE(bits.IsSet(38));  // the bytes were kept

  EXPECT_EQ(bits.SetBitCount(-1), 0);
  EXPECT_EQ(bits.GetBitCount(), 40);
  EXPECT_EQ(bits.ClearAll(), 1);
  EXPECT_FALSE(bits.IsSet(38));
}
