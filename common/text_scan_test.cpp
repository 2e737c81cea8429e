#include "common/text_scan.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/cstring.h"

namespace {

struct ScanCase {
  const char16_t* format;
  const char16_t* text;
  std::vector<int32_t> values;
  size_t consumed;
};

TEST(ScanIntsTest, FollowsScanfRules) {
  const ScanCase cases[] = {
      {u"%d", u"  -12x", {-12}, 5},
      {u"%d", u"+7", {7}, 2},
      {u"%d", u"\t\n\v\f\r 5", {5}, 7},
      {u"%d", u"0007", {7}, 4},
      {u"%d", u"", {}, 0},
      {u"%d", u"   ", {}, 3},
      {u"%d", u"x1", {}, 0},
      {u"%d", u"-", {}, 1},  // the sign is used up, as scanf does
      {u"%d", u"+-1", {}, 1},
      {u"%d", u"\u30005", {}, 0},    // only the C locale's white space is skipped
      {u"%d", u"\uFF15", {}, 0},     // no full-width digits
      {u"%02d", u"-12", {-1}, 2},    // the width counts the sign
      {u"%02d", u"  789", {78}, 4},  // and not the white space before it
      {u"%04d-%02d-%02d", u"20011-02-03", {2001}, 4},
      {u"%04d-%02d-%02d", u"2001-2-3", {2001, 2, 3}, 8},
      {u"%d,%d", u"1 ,2", {1}, 1},  // a literal does not skip white space
      {u"%d,%d", u"1, 2", {1, 2}, 4},
      {u"%d %d", u"12", {12}, 2},  // a format blank also matches no white space
      {u"%d %d", u"1 \t 2", {1, 2}, 5},
      {u"%02X%02X%02X", u"ff8000", {255, 128, 0}, 6},
      {u"%02X%02X%02X", u"0x1234", {0}, 1},  // no 0x prefix
      {u"%X", u"-1A", {-26}, 3},
      {u"%d.%d", u"1.", {1}, 2},
  };
  for (const ScanCase& c : cases) {
    int32_t values[8] = {};
    size_t consumed = 99;
    const int n = orvi::ScanInts(c.text, c.format, values, 8, &consumed);
    EXPECT_EQ(std::vector<int32_t>(values, values + n), c.values)
        << CString(c.format) << " on '" << CString(c.text) << "'";
    EXPECT_EQ(consumed, c.consumed) << CString(c.format) << " on '" << CString(c.text) << "'";
  }
}

TEST(ScanIntsTest, SaturatesBeyondInt32) {
  const struct {
    const char16_t* text;
    int32_t value;
  } cases[] = {
      {u"2147483647", INT32_MAX},
      {u"2147483648", INT32_MAX},
      {u"99999999999999999999999999", INT32_MAX},
      {u"-2147483648", INT32_MIN},
      {u"-2147483649", INT32_MIN},
      {u"-99999999999999999999999999", INT32_MIN},
      {u"0000000000000000000000000012", 12},
  };
  for (const auto& c : cases) {
    int32_t v = 0;
    ASSERT_EQ(orvi::ScanInts(c.text, u"%d", &v, 1), 1) << CString(c.text);
    EXPECT_EQ(v, c.value) << CString(c.text);
  }
  int32_t v = 0;
  ASSERT_EQ(orvi::ScanInts(u"FFFFFFFFFF", u"%X", &v, 1), 1);
  EXPECT_EQ(v, INT32_MAX);
}

TEST(ScanIntsTest, StopsAtCapacity) {
  int32_t v[1] = {};
  EXPECT_EQ(orvi::ScanInts(u"1 2", u"%d %d", v, 1), 1);
  EXPECT_EQ(v[0], 1);
}

}  // namespace
