/*
 * Runs two tables of cases, one for the order of keys and one for the key types that fit a column.
 * Both loops name the running case through SCOPED_TRACE, so a failure points to its row and a new
 * rule needs just one more row. The order rows state one direction, and the loop derives the other
 * by swapping the keys.
 */
#include "storage/tables/key_compare.h"

#include <gtest/gtest.h>

#include "storage/tables/column_desc.h"

namespace {

// Wraps the same bytes in an array of either element type, so that a test can set VT_UI1 against
// VT_I1 with nothing else different.
CVariant Bytes(std::initializer_list<uint8_t> bytes, VARTYPE element = VT_UI1) {
  const std::vector<uint8_t> data(bytes);
  return CVariant::Array(CSafeArray::FromBytes(data.data(), data.size()), element);
}

// Some rows pick values that tell two rules apart. '_' is 0x5F and 'z' 0x7A, but 'Z' 0x5A, so
// folding to upper case would turn that result round. U+20000 is the pair 0xD840 0xDC00, so its
// first unit lies below 0xFF01 although its code point lies above.
TEST(CompareKeys, Orders) {
  struct Case {
    const char* what;
    CVariant left;
    CVariant right;
    int order;
  } cases[] = {
      {"A-Z fold to lower", CVariant::Bstr(u"ABC"), CVariant::Bstr(u"abc"), 0},
      {"fold goes to lower: '_' is below letters", CVariant::Bstr(u"_"), CVariant::Bstr(u"Z"), -1},
      {"only ASCII folds", CVariant::Bstr(u"\u00C4"), CVariant::Bstr(u"\u00E4"), -1},
      {"units unsigned: U+FF01 above a surrogate", CVariant::Bstr(u"\uFF01"), CVariant::Bstr(u"\U00020000"), 1},
      {"a prefix first", CVariant::Bstr(u"ab"), CVariant::Bstr(u"abc"), -1},
      {"VT_I4 signed", CVariant::I4(-1), CVariant::I4(1), -1},
      {"VT_UI4 as signed 32 bits", CVariant::UI4(0xFFFFFFFFu), CVariant::UI4(1), -1},
      {"VT_UI4 equals VT_I4", CVariant::UI4(0xFFFFFFFFu), CVariant::I4(-1), 0},
      {"VT_I2 signed", CVariant::I2(-2), CVariant::I2(3), -1},
      {"VT_UI2 unsigned", CVariant::UI2(0xFFFF), CVariant::UI2(3), 1},
      {"VT_UI8 above every int64", CVariant::UI8(0xFFFFFFFFFFFFFFFFull), CVariant::I8(INT64_MAX), 1},
      {"bytes byte by byte", Bytes({1, 2, 3}), Bytes({1, 3}), -1},
      {"shorter bytes first", Bytes({1, 2}), Bytes({1, 2, 0}), -1},
      {"VT_I1 and VT_UI1 arrays alike", Bytes({7, 8}, VT_I1), Bytes({7, 8}), 0},
      {"empty bytes", Bytes({}), Bytes({}), 0},
      {"numbers below texts", CVariant::I4(5), CVariant::Bstr(u"5"), -1},
      {"empty below numbers", CVariant(), CVariant::I4(INT32_MIN), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CompareKeys(c.left, c.right), c.order);
    // The swapped keys must give the negated result; for equal keys that is 0 again.
    EXPECT_EQ(CompareKeys(c.right, c.left), -c.order);
  }
}

TEST(CheckKeyType, KeyTypesThatFitEachColumnType) {
  const CVariant byteArray = Bytes({1});
  const CVariant charArray = Bytes({1}, VT_I1);
  struct Case {
    int32_t column;
    // An empty list means that no key type fits the column, so just the misfits of that row are
    // checked.
    std::vector<CVariant> fit;
    std::vector<CVariant> misfit;
  } cases[] = {
      {COLUMN_DWORD, {CVariant::I4(1), CVariant::UI4(1)}, {CVariant::I2(1), CVariant::Bstr(u"1"), CVariant()}},
      {COLUMN_IDENTITY, {CVariant::I4(1)}, {CVariant::I8(1)}},
      {COLUMN_DATE, {CVariant::UI4(1)}, {CVariant::R8(1)}},
      {COLUMN_DWORD_STORAGE, {CVariant::I4(1)}, {CVariant::UI2(1)}},
      {COLUMN_WCHAR, {CVariant::I2(1), CVariant::UI2(1)}, {CVariant::I4(1)}},
      {COLUMN_CHAR, {CVariant::UI1(1), CVariant::I1(1)}, {CVariant::I2(1)}},
      {COLUMN_TIME, {CVariant::I8(1), CVariant::UI8(1)}, {CVariant::I4(1)}},
      {COLUMN_STRING, {byteArray, charArray}, {CVariant::Bstr(u"a")}},
      {COLUMN_UUID, {byteArray, charArray}, {CVariant::UI1(1)}},
      {COLUMN_XML, {}, {CVariant::Bstr(u"a"), byteArray}},
      {COLUMN_IMAGE, {}, {byteArray}},
      {COLUMN_WSTRING, {CVariant::Bstr(u"")}, {CVariant::I4(0), CVariant::Null()}},
      {COLUMN_WSTRING_STORAGE_FILE, {CVariant::Bstr(u"a")}, {byteArray}},
      {COLUMN_WSTRING_STORAGE_NONE, {CVariant::Bstr(u"a")}, {CVariant::I4(0)}},
      {COLUMN_WCHAR_EXTEND, {CVariant::Bstr(u"a")}, {CVariant::I2(97)}},
      {COLUMN_WSTRING_FIXED, {CVariant::Bstr(u"a")}, {CVariant::I4(0)}},
      {COLUMN_UNKNOWN, {}, {CVariant::I4(0), CVariant::Bstr(u"a")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    // The trace holds the column type, so the key's type is printed to tell which key of the list
    // failed.
    for (const CVariant& key : c.fit) EXPECT_TRUE(CheckKeyType(c.column, key)) << key.GetType();
    for (const CVariant& key : c.misfit) EXPECT_FALSE(CheckKeyType(c.column, key)) << key.GetType();
  }
}

}  // namespace
