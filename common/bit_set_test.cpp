#include "common/bit_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

bool BitAt(const CBitSet& set, int i) { return (set.GetData()[i / 8] & (0x80 >> (i % 8))) != 0; }

// The scan results for every position 0 .. bit count, worked out one bit at a time from the end.
std::vector<int> ReferenceNext(const CBitSet& set, bool wanted) {
  const int n = set.GetBitCount();
  std::vector<int> next(static_cast<size_t>(n) + 1, n);
  for (int pos = n - 1; pos >= 0; --pos) {
    next[pos] = BitAt(set, pos) == wanted ? pos : next[pos + 1];
  }
  return next;
}

bool AllBytesAre(const CBitSet& set, int from, int to, BYTE value) {
  return std::all_of(set.GetData() + from, set.GetData() + to, [&](BYTE b) { return b == value; });
}

// 1 1 0 1.
std::unique_ptr<CBitSet> Bits1101() {
  auto set = CBitSet::Create(1, 4);
  set->SetRange(0, 2);
  set->SetRange(3, 1);
  return set;
}

}  // namespace

TEST(CBitSetTest, CreateWrapAndClone) {
  auto set = CBitSet::Create(3, 20);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetLength(), 3);
  EXPECT_EQ(set->GetBitCount(), 20);
  EXPECT_TRUE(AllBytesAre(*set, 0, 3, 0));

  auto bytes = std::make_unique<BYTE[]>(2);
  bytes[0] = 0x81;
  bytes[1] = 0x7E;
  auto wrapped = CBitSet::Wrap(std::move(bytes), 2, 16);
  ASSERT_NE(wrapped, nullptr);
  auto clone = wrapped->Clone();
  EXPECT_NE(clone->GetData(), wrapped->GetData());
  EXPECT_EQ(clone->GetLength(), 2);
  EXPECT_EQ(clone->GetBitCount(), 16);
  EXPECT_EQ(clone->GetData()[0], 0x81);
  EXPECT_EQ(clone->GetData()[1], 0x7E);

  EXPECT_EQ(CBitSet::Create(-1, 0), nullptr);
  EXPECT_EQ(CBitSet::Create(1, 9), nullptr);  // more bits than the buffer holds
  EXPECT_EQ(CBitSet::Wrap(nullptr, 4, 0), nullptr);
  EXPECT_NE(CBitSet::Create(0, 0), nullptr);
}

// Inverting in place and into a copy, eight bytes at a time, against byte-by-byte inversion:
// buffers around a word's length and a page, padding included; the source stays as it was.
TEST(CBitSetTest, InvertedCloneAndInvertFlipEveryByte) {
  std::mt19937 random(20261220);
  for (const int length : {0, 1, 7, 8, 9, 15, 16, 17, 4099}) {
    SCOPED_TRACE(length);
    auto bytes = std::make_unique<BYTE[]>(static_cast<size_t>(length));
    for (int at = 0; at < length; ++at) bytes[at] = static_cast<BYTE>(random());
    std::vector<BYTE> original(bytes.get(), bytes.get() + length);
    std::vector<BYTE> inverted = original;
    for (BYTE& byte : inverted) byte = static_cast<BYTE>(~byte);
    const int bitCount = length * 8 - (length > 0 ? 3 : 0);
    auto set = CBitSet::Wrap(std::move(bytes), length, bitCount);
    ASSERT_NE(set, nullptr);
    const auto contents = [](const CBitSet& s) { return std::vector<BYTE>(s.GetData(), s.GetData() + s.GetLength()); };

    const auto copy = set->InvertedClone();
    EXPECT_EQ(copy->GetBitCount(), bitCount);
    EXPECT_EQ(contents(*copy), inverted);
    EXPECT_EQ(contents(*set), original);
    EXPECT_TRUE(set->Invert());
    EXPECT_EQ(contents(*set), inverted);
  }
}

TEST(CBitSetTest, GrowRoundsToPagesAndFillsNewBytes) {
  struct Case {
    int bitCount;
    int expectedLength;
  };
  const Case cases[] = {
      {0, 4096}, {1, 4096}, {32768, 4096}, {32769, 8192}, {65537, 16384}, {0x80000, 0x10000}, {0x100001, 0x40000},
  };
  for (const Case& c : cases) {
    CBitSet set;
    EXPECT_EQ(set.Grow(c.bitCount, 0), 1);
    EXPECT_EQ(set.GetLength(), c.expectedLength) << "bits " << c.bitCount;
    EXPECT_EQ(set.GetBitCount(), c.bitCount);
    EXPECT_TRUE(AllBytesAre(set, 0, set.GetLength(), 0));
  }

  CBitSet set;
  set.Grow(1, 0);
  set.SetRange(0, 3);
  const BYTE* before = set.GetData();
  set.Grow(32768, 0xFF);  // still fits: the buffer stays
  EXPECT_EQ(set.GetData(), before);
  set.Grow(32769, 0x1AB);  // the low byte of the fill
  EXPECT_EQ(set.GetLength(), 8192);
  EXPECT_EQ(set.GetData()[0], 0xE0);
  EXPECT_TRUE(AllBytesAre(set, 1, 4096, 0x00));
  EXPECT_TRUE(AllBytesAre(set, 4096, 8192, 0xAB));

  set.Grow(10, 0);
  EXPECT_EQ(set.GetBitCount(), 32769);
  EXPECT_EQ(set.GetLength(), 8192);
}

TEST(CBitSetTest, SetRangeGrowsWithOnesAndSetsAcrossBytes) {
  CBitSet set;
  EXPECT_EQ(set.SetRange(0, 5), 1);
  EXPECT_EQ(set.GetBitCount(), 5);
  EXPECT_EQ(set.GetLength(), 4096);
  EXPECT_TRUE(AllBytesAre(set, 0, 4096, 0xFF));  // the padding holds the fill, not just 5 bits

  auto small = CBitSet::Create(4, 32);
  small->SetRange(3, 14);  // bits 3 .. 16
  EXPECT_EQ(small->GetData()[0], 0x1F);
  EXPECT_EQ(small->GetData()[1], 0xFF);
  EXPECT_EQ(small->GetData()[2], 0x80);
  EXPECT_EQ(small->GetData()[3], 0x00);
  small->ClearRange(5, 10);  // bits 5 .. 14
  EXPECT_EQ(small->GetData()[0], 0x18);
  EXPECT_EQ(small->GetData()[1], 0x01);
  EXPECT_EQ(small->GetData()[2], 0x80);
  small->SetRange(9, 0);
  EXPECT_EQ(small->GetData()[1], 0x01);
  EXPECT_TRUE(small->Invert());
  EXPECT_EQ(small->GetData()[0], 0xE7);
  EXPECT_EQ(small->GetData()[3], 0xFF);
}

TEST(CBitSetTest, ClearRangeMayReachPaddingButNotPastTheBuffer) {
  auto set = CBitSet::Create(2, 3);
  set->SetRange(0, 3);
  EXPECT_EQ(set->ClearRange(0, 16), 1);  // the whole buffer, beyond the bit count
  EXPECT_TRUE(AllBytesAre(*set, 0, 2, 0));
  set->SetRange(0, 3);
  EXPECT_DEBUG_DEATH(EXPECT_EQ(set->ClearRange(10, 7), 0), "inside");
  EXPECT_DEBUG_DEATH(EXPECT_EQ(set->ClearRange(-1, 2), 0), "inside");
  EXPECT_EQ(set->GetData()[0], 0xE0);
  EXPECT_DEBUG_DEATH(EXPECT_EQ(set->SetRange(-1, 2), 0), "valid");
}

TEST(CBitSetTest, ScansStopAtTheBitCountWhateverThePadding) {
  CBitSet set;
  set.SetRange(0, 40);
  set.ClearRange(0, 40);  // bits 0 .. 39 clear, padding still 0xFF
  EXPECT_EQ(set.NextSet(0), 40);
  EXPECT_EQ(set.NextSet(39), 40);
  EXPECT_EQ(set.NextClear(0), 0);
  EXPECT_EQ(set.NextSet(40), 40);    // at the bit count: pos itself
  EXPECT_EQ(set.NextSet(500), 500);  // beyond it: pos itself
  EXPECT_EQ(set.NextClear(-3), 0);
}

TEST(CBitSetTest, RunsOver1101) {
  auto set = Bits1101();
  struct Case {
    int start;
    int pos;
    int length;
  };
  const Case setRuns[] = {{0, 0, 2}, {1, 1, 1}, {2, 3, 1}, {3, 3, 1}, {4, 4, 1}};
  for (const Case& c : setRuns) {
    int pos = c.start;
    EXPECT_EQ(set->NextSetRun(&pos), c.length) << "from " << c.start;
    EXPECT_EQ(pos, c.pos) << "from " << c.start;
  }
  // From a position at or beyond the bit count: 0 and *pos unchanged. When the skip of set bits
  // reaches the end: *pos = bit count and 1.
  const Case clearRuns[] = {{0, 2, 1}, {2, 2, 1}, {3, 4, 1}, {4, 4, 0}, {9, 9, 0}};
  for (const Case& c : clearRuns) {
    int pos = c.start;
    EXPECT_EQ(set->NextClearRun(&pos), c.length) << "from " << c.start;
    EXPECT_EQ(pos, c.pos) << "from " << c.start;
  }
}

TEST(CBitSetTest, ClearRunToTheEndCountsTheTail) {
  auto set = CBitSet::Create(8, 64);
  set->SetRange(0, 33);
  int pos = 0;
  EXPECT_EQ(set->NextClearRun(&pos), 31);
  EXPECT_EQ(pos, 33);
}

// The word- and byte-skipping scans against the bit-by-bit reference, over sets of the sizes
// where skipping changes (around a word, around a 4096-byte page) and random contents.
TEST(CBitSetTest, ScansMatchTheBitByBitReference) {
  std::mt19937 random(20240601);
  const int bitCounts[] = {1, 7, 8, 9, 31, 32, 33, 63, 64, 65, 100, 32768, 32769};
  // Contents: random bits of a few densities, and alternating runs of random lengths so that
  // whole words and bytes of ones and zeros occur.
  const double densities[] = {0.0, 0.002, 0.5, 0.998, 1.0, -1.0};
  for (const int n : bitCounts) {
    for (const double density : densities) {
      for (const int fill : {0x00, 0xFF}) {
        CBitSet set;
        set.Grow(n, fill);
        if (density >= 0) {
          std::bernoulli_distribution bit(density);
          for (int i = 0; i < n; ++i) {
            bit(random) ? set.SetRange(i, 1) : set.ClearRange(i, 1);
          }
        } else {
          std::geometric_distribution<int> length(0.02);
          bool on = (random() & 1) != 0;
          for (int i = 0; i < n; on = !on) {
            const int run = std::min(1 + length(random), n - i);
            on ? set.SetRange(i, run) : set.ClearRange(i, run);
            i += run;
          }
        }
        const std::vector<int> nextSet = ReferenceNext(set, true);
        const std::vector<int> nextClear = ReferenceNext(set, false);
        for (int p = 0; p <= n; ++p) {
          ASSERT_EQ(set.NextSet(p), nextSet[p]) << "n " << n << " pos " << p;
          ASSERT_EQ(set.NextClear(p), nextClear[p]) << "n " << n << " pos " << p;
        }
        ASSERT_EQ(set.NextSet(-1), nextSet[0]);
        ASSERT_EQ(set.NextClear(n + 1), n + 1);
        // A range is all set (clear) exactly when its first clear (set) bit lies at or past its end.
        for (int p = 0; p <= n; p += 1 + p / 64) {
          for (const int length : {0, 1, 7, 8, 9, 32, 33, 100, n - p}) {
            if (length > n - p) continue;
            ASSERT_EQ(set.AllSet(p, length), nextClear[p] >= p + length)
                << "n " << n << " pos " << p << " length " << length;
            ASSERT_EQ(set.AllClear(p, length), nextSet[p] >= p + length)
                << "n " << n << " pos " << p << " length " << length;
          }
        }
        ASSERT_FALSE(set.AllSet(-1, 1));
        ASSERT_FALSE(set.AllSet(n, 1));
        ASSERT_FALSE(set.AllSet(0, n + 1));
        ASSERT_FALSE(set.AllClear(n, 1));

        // Walking the set runs, and separately the clear runs, gives back every bit below n.
        std::vector<bool> fromSetRuns(n, false);
        for (int pos = 0;;) {
          const int length = set.NextSetRun(&pos);
          if (pos >= n) break;
          for (int i = pos; i < pos + length; ++i) fromSetRuns[i] = true;
          pos += length;
        }
        std::vector<bool> fromClearRuns(n, true);
        for (int pos = 0;;) {
          const int length = set.NextClearRun(&pos);
          if (length == 0 || pos >= n) break;
          for (int i = pos; i < pos + length; ++i) fromClearRuns[i] = false;
          pos += length;
        }
        for (int i = 0; i < n; ++i) {
          ASSERT_EQ(fromSetRuns[i], BitAt(set, i)) << "n " << n << " bit " << i;
          ASSERT_EQ(fromClearRuns[i], BitAt(set, i)) << "n " << n << " bit " << i;
        }
      }
    }
  }
}
