/*
 * Exercises resizing and replacing a variant's byte array, then copying into one. The main test is
 * table-driven: each row gives a starting variant, the requested size, and the bytes and lower
 * bound expected afterwards. The remaining tests cover array identity, refused arguments and
 * copying.
 */
#include "common/byte_array_variant.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr VARTYPE kByteArray = VT_ARRAY | VT_UI1;

CVariant ByteArray(std::vector<BYTE> bytes, int32_t lowerBound) {
  return CVariant::Array(CSafeArray::FromBytes(bytes.data(), bytes.size(), lowerBound));
}

// Returns an empty vector for a variant without an array, so callers that must tell that from an
// empty array check GetArray() first.
std::vector<BYTE> BytesOf(const CVariant& v) {
  const CSafeArray* a = v.GetArray();
  return a == nullptr ? std::vector<BYTE>{} : std::vector<BYTE>(a->GetData(), a->GetData() + a->GetCount());
}

}  // namespace

TEST(SizeByteSafeArrayTest, ResizesOrReplaces) {
  struct Case {
    const char* what;
    CVariant before;
    int n;
    std::vector<BYTE> bytes;
    int32_t lowerBound;
  };
  const std::vector<BYTE> sixteen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const Case cases[] = {
      {"same size left untouched", ByteArray(sixteen, 3), 16, sixteen, 3},
      {"empty variant", CVariant(), 16, std::vector<BYTE>(16, 0), 0},
      {"grown, lower bound kept", ByteArray({1, 2, 3, 4}, 5), 6, {1, 2, 3, 4, 0, 0}, 5},
      {"shrunk", ByteArray({1, 2, 3, 4}, 5), 2, {1, 2}, 5},
      {"to nothing", ByteArray({1, 2}, 0), 0, {}, 0},
      {"a number is replaced", CVariant::I4(7), 3, {0, 0, 0}, 0},
      {"a text is replaced", CVariant::Bstr(u"abc"), 2, {0, 0}, 0},
      {"a signed byte array is replaced",
       CVariant::Array(CSafeArray::FromBytes("\x01\x02", 2, 4), VT_I1),
       2,
       {0, 0},
       0},
      {"null is replaced", CVariant::Null(), 0, {}, 0},
  };
  for (const Case& c : cases) {
    CVariant v = c.before;
    EXPECT_TRUE(SizeByteSafeArray(&v, c.n)) << c.what;
    EXPECT_EQ(v.GetType(), kByteArray) << c.what;
    // The following lines dereference the array, so a null one has to end the test here.
    ASSERT_NE(v.GetArray(), nullptr) << c.what;
    EXPECT_EQ(v.GetArray()->GetLowerBound(), c.lowerBound) << c.what;
    EXPECT_EQ(BytesOf(v), c.bytes) << c.what;
  }
}

TEST(SizeByteSafeArrayTest, SameSizeKeepsTheArrayItself) {
  CVariant v = ByteArray({9, 8}, 1);
  // Contents alone could not tell an untouched array from a rebuilt one; the data address can.
  const BYTE* data = v.GetArray()->GetData();
  SizeByteSafeArray(&v, 2);
  EXPECT_EQ(v.GetArray()->GetData(), data);
}

TEST(SizeByteSafeArrayTest, BadArgumentsChangeNothing) {
  CVariant v = ByteArray({1, 2}, 0);
  EXPECT_FALSE(SizeByteSafeArray(&v, -1));
  EXPECT_EQ(BytesOf(v), (std::vector<BYTE>{1, 2}));
  CVariant number = CVariant::I4(1);
  EXPECT_FALSE(SizeByteSafeArray(&number, -1));
  EXPECT_EQ(number, CVariant::I4(1));
  EXPECT_FALSE(SizeByteSafeArray(nullptr, 4));
}

TEST(CopyToSafeArrayTest, CopiesWhenTheArrayIsLargeEnough) {
  // Four elements starting at index 1: the copy goes to the data pointer, so the lower bound does
  // not shift where bytes land.
  CSafeArray array(4, 1);
  EXPECT_TRUE(CopyToSafeArray(&array, "\xAA\xBB\xCC", 3));
  EXPECT_EQ(std::vector<BYTE>(array.GetData(), array.GetData() + 4), (std::vector<BYTE>{0xAA, 0xBB, 0xCC, 0}));
  // A null source is accepted with a count of 0 because nothing is read from it.
  EXPECT_TRUE(CopyToSafeArray(&array, nullptr, 0));
  // Five bytes exceed the four elements, and the size check precedes the copy, so the first byte
  // is still 0xAA below.
  EXPECT_FALSE(CopyToSafeArray(&array, "12345", 5));
  EXPECT_EQ(array.GetData()[0], 0xAA);
  EXPECT_FALSE(CopyToSafeArray(nullptr, "1", 1));
}
