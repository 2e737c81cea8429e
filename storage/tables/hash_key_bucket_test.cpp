/*
 * Checks HashKeyBucket against a table of keys and buckets for the 101 buckets of the hash-sort
 * index, covering each key type it hashes, the sign bit, surrogates and the fallback to bucket 0.
 */
#include "storage/tables/hash_key_bucket.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Only the variant's element type differs between VT_UI1 and VT_I1; the bytes are the same, so
// both must hash alike.
CVariant Bytes(std::vector<uint8_t> bytes, VARTYPE element = VT_UI1) {
  return CVariant::Array(CSafeArray::FromBytes(bytes.data(), bytes.size()), element);
}

// Expected buckets worked out by hand from the squares (0x42^2 ^ 0x61^2 = 13765, ...).
TEST(HashKeyBucket, MatchesHandComputedBuckets) {
  // Worked example for the bytes {2, 3}: 4 ^ (9 << 16) = 589828, and 589828 mod 101 = 89.
  struct Case {
    const char* what;
    CVariant key;
    int32_t bucket;
  } cases[] = {
      {"VT_I4 mod 101", CVariant::I4(104), 3},
      {"VT_I4 largest", CVariant::I4(2147483647), 33},
      {"VT_UI4 like VT_I4", CVariant::UI4(104), 3},
      {"negative VT_I4 by its unsigned bits", CVariant::I4(-1), 67},
      {"VT_UI4 with the sign bit alike", CVariant::UI4(0xFFFFFFFFu), 67},
      {"text squares", CVariant::Bstr(u"Ba"), 29},
      {"same units in other order", CVariant::Bstr(u"aB"), 29},
      {"case counts: ABC", CVariant::Bstr(u"ABC"), 68},
      {"case counts: abc", CVariant::Bstr(u"abc"), 98},
      {"surrogate pair, unsigned squares", CVariant::Bstr(u"\U00020000"), 91},
      {"U+FFFF squared fills 32 bits", CVariant::Bstr(u"\uFFFF"), 95},
      {"empty text", CVariant::Bstr(u""), 0},
      {"bytes: even position unshifted", Bytes({1, 0}), 1},
      {"bytes: odd position shifted by 16", Bytes({0, 1}), 88},
      {"bytes: both", Bytes({2, 3}), 89},
      {"bytes: 0xFF at 0 and 2 cancel", Bytes({0xFF, 0xFF, 0xFF}), 45},
      {"VT_I1 array like VT_UI1", Bytes({2, 3}, VT_I1), 89},
      {"other types", CVariant::I2(7), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // EXPECT lets the remaining cases run after a mismatch, and the trace names the one that
    // failed.
    EXPECT_EQ(HashKeyBucket(c.key, HASH_SORT_BUCKETS), c.bucket);
  }
}

}  // namespace
