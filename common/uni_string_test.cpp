/*
 * Exercises the growth steps of CUniString, the terminator after appends, appending a string to
 * itself, and the refusal of a size beyond the int range.
 */
#include "common/uni_string.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "common/allocation.h"

TEST(CUniStringTest, StartsEmptyWith128Units) {
  const CUniString s;
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_EQ(s.GetCapacity(), 128);
  EXPECT_EQ(s.GetBuffer()[0], u'\0');
}

TEST(CUniStringTest, ReserveRoundsTo256) {
  struct Case {
    int reserve;
    int capacity;
  };
  // 129 / 256 + 1 is one step, 256 units; 256 / 256 + 1 is two, so an exact multiple gets a
  // further step. Requests up to 128 are already met.
  const Case cases[] = {{-1, 128}, {0, 128}, {128, 128}, {129, 256}, {255, 256}, {256, 512}, {1000, 1024}};
  for (const Case& c : cases) {
    CUniString s;
    s.Reserve(c.reserve);
    EXPECT_EQ(s.GetCapacity(), c.capacity) << "Reserve(" << c.reserve << ")";
  }
}

TEST(CUniStringTest, AppendKeepsTheTextTerminated) {
  CUniString s;
  EXPECT_EQ(&s.Append(u"ab"), &s);
  s.Append(nullptr);
  EXPECT_EQ(s.view(), u"ab");
  const std::u16string longText(200, u'\u4E2D');
  s.Append(longText.c_str());
  EXPECT_EQ(s.GetLength(), 202);
  EXPECT_EQ(s.GetCapacity(), 256);  // Reserve(203)
  EXPECT_EQ(s.view(), u"ab" + longText);
  EXPECT_EQ(s.GetBuffer()[202], u'\0');

  CUniString full;
  full.Append(std::u16string(127, u'x'));  // 127 units and the terminator fill 128
  EXPECT_EQ(full.GetCapacity(), 128);
  full.Append(u"y");
  // 127 + 1 + 1 = 129 units no longer fit in 128.
  EXPECT_EQ(full.GetCapacity(), 256);
  EXPECT_EQ(full.view(), std::u16string(127, u'x') + u"y");
}

TEST(CUniStringTest, AppendOfItsOwnTextWhileGrowing) {
  CUniString s;
  s.Append(std::u16string(100, u'a'));
  // Both self-appends must grow: this one needs 201 units against 128, the next 401 against 256.
  s.Append(s.GetBuffer());
  s.Append(s.view());
  EXPECT_EQ(s.view(), std::u16string(400, u'a'));
}

TEST(CUniStringTest, SizeBeyondRangeThrowsLikeExhaustion) {
  CUniString s;
  EXPECT_THROW(s.Reserve(std::numeric_limits<int>::max()), CNewException);
  // The size is refused before the buffer is resized, so the capacity is unchanged.
  EXPECT_EQ(s.GetCapacity(), 128);
}
