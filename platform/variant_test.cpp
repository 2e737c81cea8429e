/*
 * Pins down the type codes, the round trip through factories and getters, equality and copying,
 * array resizing, the raw value field and the ordering of VarCmp. Each test builds its own values
 * and shares no state with the others. The broader ones run a local table of cases through one
 * loop and print the type codes on failure where a bare mismatch would not tell which case it was.
 */
#include "platform/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// The numbers are written out again here so that renumbering a constant fails the test. An array
// code is the flag plus the element code: 0x2000 | 17 is 0x2011, and 0x2000 | 16 is 0x2010.
TEST(CVariantTest, TypeCodesAreOles) {
  EXPECT_EQ(VT_EMPTY, 0);
  EXPECT_EQ(VT_NULL, 1);
  EXPECT_EQ(VT_I2, 2);
  EXPECT_EQ(VT_I4, 3);
  EXPECT_EQ(VT_R4, 4);
  EXPECT_EQ(VT_R8, 5);
  EXPECT_EQ(VT_DATE, 7);
  EXPECT_EQ(VT_BSTR, 8);
  EXPECT_EQ(VT_BOOL, 11);
  EXPECT_EQ(VT_I1, 16);
  EXPECT_EQ(VT_UI1, 17);
  EXPECT_EQ(VT_UI2, 18);
  EXPECT_EQ(VT_UI4, 19);
  EXPECT_EQ(VT_I8, 20);
  EXPECT_EQ(VT_UI8, 21);
  EXPECT_EQ(VT_INT, 22);
  EXPECT_EQ(VT_UINT, 23);
  EXPECT_EQ(VT_ARRAY | VT_UI1, 0x2011);
  EXPECT_EQ(VT_ARRAY | VT_I1, 0x2010);
}

// Many of the values fit only the intended type: 200 is past int8_t, 60000 past int16_t,
// 4000000000 past int32_t, and -(2^40) needs more than 32 bits. A payload stored in the wrong
// width or signedness would come back changed.
TEST(CVariantTest, EachFactoryKeepsItsTypeAndValue) {
  EXPECT_EQ(CVariant().GetType(), VT_EMPTY);
  EXPECT_TRUE(CVariant::Null().IsNull());
  EXPECT_EQ(CVariant::I1(-5).GetI1(), -5);
  EXPECT_EQ(CVariant::UI1(200).GetUI1(), 200);
  EXPECT_EQ(CVariant::I2(-300).GetI2(), -300);
  EXPECT_EQ(CVariant::UI2(60000).GetUI2(), 60000);
  EXPECT_EQ(CVariant::I4(-7).GetI4(), -7);
  EXPECT_EQ(CVariant::UI4(4000000000u).GetUI4(), 4000000000u);
  EXPECT_EQ(CVariant::Int(9).GetInt(), 9);
  EXPECT_EQ(CVariant::UInt(10).GetUInt(), 10u);
  EXPECT_EQ(CVariant::I8(-(int64_t{1} << 40)).GetI8(), -(int64_t{1} << 40));
  EXPECT_EQ(CVariant::UI8(~uint64_t{0}).GetUI8(), ~uint64_t{0});
  EXPECT_EQ(CVariant::R4(1.5f).GetR4(), 1.5f);
  EXPECT_EQ(CVariant::R8(2.25).GetR8(), 2.25);
  // Day 36526 is 2000-01-01 and the .5 is noon, so both the day and the fraction have to survive.
  EXPECT_EQ(CVariant::Date(36526.5).GetDate(), 36526.5);
  EXPECT_TRUE(CVariant::Bool(true).GetBool());
  EXPECT_EQ(CVariant::Bstr(u"澄岳").GetBstr(), CString(u"澄岳"));

  // Checks the codes on their own, with zero or empty payloads. That separates pairs such as I4
  // and Int, or R8 and Date, whose payload types are the same.
  const struct {
    CVariant v;
    VARTYPE vt;
  } types[] = {
      {CVariant::I1(0), VT_I1},
      {CVariant::UI1(0), VT_UI1},
      {CVariant::I2(0), VT_I2},
      {CVariant::UI2(0), VT_UI2},
      {CVariant::I4(0), VT_I4},
      {CVariant::UI4(0), VT_UI4},
      {CVariant::Int(0), VT_INT},
      {CVariant::UInt(0), VT_UINT},
      {CVariant::I8(0), VT_I8},
      {CVariant::UI8(0), VT_UI8},
      {CVariant::R4(0), VT_R4},
      {CVariant::R8(0), VT_R8},
      {CVariant::Date(0), VT_DATE},
      {CVariant::Bool(false), VT_BOOL},
      {CVariant::Bstr(u""), VT_BSTR},
      {CVariant::Array(CSafeArray()), VT_ARRAY | VT_UI1},
      {CVariant::Array(CSafeArray(), VT_I1), VT_ARRAY | VT_I1},
  };
  for (const auto& t : types) {
    EXPECT_EQ(t.v.GetType(), t.vt);
  }
}

// Equality needs both the type code and the payload to match, so the unequal pairs below mostly
// differ in one respect at a time.
TEST(CVariantTest, ClearCopyAndEquality) {
  CVariant text = CVariant::Bstr(u"abc");
  text.Clear();
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(text, CVariant());

  const BYTE bytes[] = {1, 2, 3};
  // The lower bound is 2, but GetData is indexed from 0 whatever the bound, so [0] below is the
  // first byte, 1.
  const CVariant original = CVariant::Array(CSafeArray::FromBytes(bytes, 3, 2));
  CVariant copy = original;
  EXPECT_EQ(copy, original);
  copy.GetArray()->GetData()[0] = 9;
  EXPECT_EQ(original.GetArray()->GetData()[0], 1);  // the copy is deep
  EXPECT_NE(copy, original);

  EXPECT_NE(CVariant::I4(1), CVariant::UI4(1));
  EXPECT_NE(CVariant::I4(1), CVariant::I4(2));
  // Same two zero bytes, different lower bounds.
  EXPECT_NE(CVariant::Array(CSafeArray(2, 0)), CVariant::Array(CSafeArray(2, 1)));
  // Identical payloads; only the element code differs.
  EXPECT_NE(CVariant::Array(CSafeArray(2, 0)), CVariant::Array(CSafeArray(2, 0), VT_I1));
  // Neither holds a payload, so the type code alone tells them apart.
  EXPECT_NE(CVariant(), CVariant::Null());
  EXPECT_EQ(CVariant::Bstr(u"x"), CVariant::Bstr(u"x"));
  EXPECT_EQ(CVariant().GetArray(), nullptr);
}

// Unlike GetBstr, TakeBstr does not assert the type, so calling it on a number or an empty value
// is allowed and leaves that value unchanged.
TEST(CVariantTest, TakeBstrEmptiesOnlyAText) {
  CVariant text = CVariant::Bstr(u"abc");
  EXPECT_EQ(text.TakeBstr(), u"abc");
  EXPECT_TRUE(text.IsEmpty());
  CVariant number = CVariant::I4(7);
  EXPECT_TRUE(number.TakeBstr().IsEmpty());
  EXPECT_EQ(number, CVariant::I4(7));
  CVariant empty;
  EXPECT_TRUE(empty.TakeBstr().IsEmpty());
  EXPECT_TRUE(empty.IsEmpty());
}

// Three elements from 5 end at index 5 + 3 - 1 = 7.
TEST(CSafeArrayTest, BoundsAndRedim) {
  CSafeArray array(3, 5);
  EXPECT_EQ(array.GetCount(), 3);
  EXPECT_EQ(array.GetLowerBound(), 5);
  EXPECT_EQ(array.GetUpperBound(), 7);
  // Marks the last byte, so that growing to five elements shows both that old bytes stay and that
  // the new ones are zero.
  array.GetData()[2] = 0x7F;
  EXPECT_TRUE(array.Redim(5));
  EXPECT_EQ(std::vector<BYTE>(array.GetData(), array.GetData() + 5), (std::vector<BYTE>{0, 0, 0x7F, 0, 0}));
  EXPECT_EQ(array.GetLowerBound(), 5);
  // The refused call must leave the five elements in place.
  EXPECT_FALSE(array.Redim(-1));
  EXPECT_EQ(array.GetCount(), 5);
  EXPECT_EQ(CSafeArray(-4).GetCount(), 0);
  // With no elements the upper bound falls one below the lower: 0 + 0 - 1.
  EXPECT_EQ(CSafeArray().GetUpperBound(), -1);
}

// Negative integers show the zero extension: I1(-1) gives 0xFF and I4(-2) gives 0xFFFFFFFE, with
// no sign bits above their own width. A text gives 0 even when it spells a number.
TEST(CVariantTest, ValueFieldReadsLikeTheOleUnion) {
  const struct {
    CVariant v;
    uint64_t bits;
  } cases[] = {
      {CVariant::I1(-1), 0xFF},
      {CVariant::UI1(0x80), 0x80},
      {CVariant::I2(-1), 0xFFFF},
      {CVariant::I4(-2), 0xFFFFFFFE},
      {CVariant::UI4(7), 7},
      {CVariant::I8(-1), ~uint64_t{0}},
      {CVariant::Bool(true), 0xFFFF},
      {CVariant::Bool(false), 0},
      {CVariant::R4(1.0f), 0x3F800000},
      {CVariant::R8(1.0), 0x3FF0000000000000},
      {CVariant::Bstr(u"12"), 0},
      {CVariant(), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.GetValueField(), c.bits) << "type " << c.v.GetType();
  }
  // Reading the low 32 bits as signed turns 0xFFFFFFFF into -1, while a 16-bit -1 reads as 65535
  // because its upper bytes are zero.
  EXPECT_EQ(static_cast<int32_t>(CVariant::UI4(0xFFFFFFFF).GetValueField()), -1);
  EXPECT_EQ(static_cast<int32_t>(CVariant::I2(-1).GetValueField()), 0xFFFF);
}

TEST(VarCmpTest, OrdersLikeOle) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Spells the same number as the I4(5) it is compared with, which shows that texts are not
  // parsed.
  const CVariant text = CVariant::Bstr(u"5");
  // The less obvious rows guard the conversions. UI4(0xFFFFFFFF) and I4(-1) have the same bits but
  // differ by value. I8(2^53 + 1) against R8(2^53) would come out equal if the integer were
  // rounded to a double. VT_EMPTY counts as 0 beside a number, hence above -0.5, but as the empty
  // text beside a text.
  const struct {
    CVariant left;
    CVariant right;
    int32_t result;
  } cases[] = {
      {CVariant::I4(5), CVariant::I4(5), VARCMP_EQ},
      {CVariant::I4(4), CVariant::I4(5), VARCMP_LT},
      {CVariant::I4(5), CVariant::I2(5), VARCMP_EQ},
      {CVariant::UI1(200), CVariant::I1(-56), VARCMP_GT},  // by value, not by bits
      {CVariant::UI4(0xFFFFFFFF), CVariant::I4(-1), VARCMP_GT},
      {CVariant::UI8(~uint64_t{0}), CVariant::I8(-1), VARCMP_GT},
      {CVariant::I8(-1), CVariant::UI8(0), VARCMP_LT},
      {CVariant::I8((int64_t{1} << 53) + 1), CVariant::R8(9007199254740992.0), VARCMP_GT},
      {CVariant::R8(1.5), CVariant::I4(1), VARCMP_GT},
      {CVariant::R4(0.5f), CVariant::R8(0.5), VARCMP_EQ},
      {CVariant::Date(2.0), CVariant::I4(2), VARCMP_EQ},
      {CVariant::Bool(true), CVariant::I4(-1), VARCMP_EQ},
      {CVariant(), CVariant::I4(0), VARCMP_EQ},
      {CVariant(), CVariant::R8(-0.5), VARCMP_GT},
      {CVariant(), CVariant(), VARCMP_EQ},
      {CVariant::Bstr(u"a"), CVariant::Bstr(u"a"), VARCMP_EQ},
      {CVariant::Bstr(u"a"), CVariant::Bstr(u"A"), VARCMP_GT},
      {CVariant::Bstr(u"ab"), CVariant::Bstr(u"abc"), VARCMP_LT},
      {CVariant(), CVariant::Bstr(u""), VARCMP_EQ},
      {CVariant::Bstr(u"a"), CVariant(), VARCMP_GT},
      {text, CVariant::I4(5), VARCMP_GT},  // a text is above every number
      {CVariant::I4(5), text, VARCMP_LT},
      {CVariant::Null(), CVariant::I4(1), VARCMP_NULL},
      {text, CVariant::Null(), VARCMP_NULL},
      {CVariant::Null(), CVariant::Null(), VARCMP_NULL},
      {CVariant::Array(CSafeArray(1)), CVariant::Array(CSafeArray(1)), DISP_E_TYPEMISMATCH},
      {CVariant::Null(), CVariant::Array(CSafeArray(1)), DISP_E_TYPEMISMATCH},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VarCmp(c.left, c.right), c.result) << "types " << c.left.GetType() << ", " << c.right.GetType();
  }
  // Kept out of the table because just the absence of VARCMP_EQ is required, not which side a NaN
  // falls on.
  EXPECT_NE(VarCmp(CVariant::R8(nan), CVariant::R8(nan)), VARCMP_EQ);
  EXPECT_NE(VarCmp(CVariant::I4(0), CVariant::R8(nan)), VARCMP_EQ);
}
