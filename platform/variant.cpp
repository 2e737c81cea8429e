/*
 * Builds, reads and compares tagged values that pair an OLE type code with a std::variant payload,
 * and resizes the byte arrays such a value can hold. Several codes share a payload type (VT_I4 and
 * VT_INT both hold int32_t, VT_R8 and VT_DATE both hold double), so the typed getters go through
 * Get, which checks the code as well as the payload. VarCmp first settles arrays, unsupported
 * codes, nulls and texts by type code; what is left goes through AsNumber into a Number, and
 * CompareNumbers picks an integer or a real comparison.
 */
#include "platform/variant.h"

#include <cassert>
#include <cmath>
#include <cstring>
#include <utility>

CSafeArray::CSafeArray(int32_t count, int32_t lowerBound)
    : m_bytes(static_cast<size_t>(count > 0 ? count : 0), BYTE{0}), m_lowerBound(lowerBound) {}

CSafeArray CSafeArray::FromBytes(const void* bytes, size_t n, int32_t lowerBound) {
  // GetCount reports the size as an int32_t, so n has to fit in one.
  assert(n <= static_cast<size_t>(INT32_MAX));
  CSafeArray array;
  array.m_lowerBound = lowerBound;
  // With n of 0 the pointer is not used, so it may be null.
  if (n > 0) {
    const BYTE* begin = static_cast<const BYTE*>(bytes);
    array.m_bytes.assign(begin, begin + n);
  }
  return array;
}

bool CSafeArray::Redim(int32_t count) {
  // Tested before the cast, which would turn -1 into an enormous size_t.
  if (count < 0) {
    return false;
  }
  m_bytes.resize(static_cast<size_t>(count), BYTE{0});
  return true;
}

// The parameter's exact type selects the payload alternative, so it must match the T that the
// getter of the same code passes to Get. An int32_t stored under VT_I2, say, would be read back as
// 0.
CVariant CVariant::Null() { return CVariant(VT_NULL, std::monostate{}); }
CVariant CVariant::I1(int8_t value) { return CVariant(VT_I1, value); }
CVariant CVariant::UI1(uint8_t value) { return CVariant(VT_UI1, value); }
CVariant CVariant::I2(int16_t value) { return CVariant(VT_I2, value); }
CVariant CVariant::UI2(uint16_t value) { return CVariant(VT_UI2, value); }
CVariant CVariant::Int(int32_t value) { return CVariant(VT_INT, value); }
CVariant CVariant::UInt(uint32_t value) { return CVariant(VT_UINT, value); }
CVariant CVariant::I8(int64_t value) { return CVariant(VT_I8, value); }
CVariant CVariant::UI8(uint64_t value) { return CVariant(VT_UI8, value); }
CVariant CVariant::R4(float value) { return CVariant(VT_R4, value); }
CVariant CVariant::R8(double value) { return CVariant(VT_R8, value); }
CVariant CVariant::Date(double value) { return CVariant(VT_DATE, value); }
CVariant CVariant::Bool(bool value) { return CVariant(VT_BOOL, value); }

CVariant CVariant::Array(CSafeArray array, VARTYPE element) {
  assert(element == VT_UI1 || element == VT_I1);
  if (element != VT_I1) {
    element = VT_UI1;
  }
  return CVariant(static_cast<VARTYPE>(VT_ARRAY | element), std::move(array));
}

// The payload type alone does not settle a match: GetInt on a VT_I4 value does find an int32_t,
// yet gives 0 where asserts are off, because the codes differ.
template <typename T>
T CVariant::Get(VARTYPE vt) const {
  assert(m_vt == vt);
  const T* value = std::get_if<T>(&m_value);
  return m_vt == vt && value != nullptr ? *value : T{};
}

int8_t CVariant::GetI1() const { return Get<int8_t>(VT_I1); }
uint8_t CVariant::GetUI1() const { return Get<uint8_t>(VT_UI1); }
int16_t CVariant::GetI2() const { return Get<int16_t>(VT_I2); }
uint16_t CVariant::GetUI2() const { return Get<uint16_t>(VT_UI2); }
int32_t CVariant::GetI4() const { return Get<int32_t>(VT_I4); }
uint32_t CVariant::GetUI4() const { return Get<uint32_t>(VT_UI4); }
int32_t CVariant::GetInt() const { return Get<int32_t>(VT_INT); }
uint32_t CVariant::GetUInt() const { return Get<uint32_t>(VT_UINT); }
int64_t CVariant::GetI8() const { return Get<int64_t>(VT_I8); }
uint64_t CVariant::GetUI8() const { return Get<uint64_t>(VT_UI8); }
float CVariant::GetR4() const { return Get<float>(VT_R4); }
double CVariant::GetR8() const { return Get<double>(VT_R8); }
double CVariant::GetDate() const { return Get<double>(VT_DATE); }
bool CVariant::GetBool() const { return Get<bool>(VT_BOOL); }

// Goes by the payload, so it serves both element codes. The pointer leads into this value and must
// not be used after Clear.
const CSafeArray* CVariant::GetArray() const { return std::get_if<CSafeArray>(&m_value); }

CSafeArray* CVariant::GetArray() { return std::get_if<CSafeArray>(&m_value); }

uint64_t CVariant::GetValueField() const {
  struct Bits {
    uint64_t operator()(std::monostate) const { return 0; }
    // Signed integers pass through the unsigned type of their own width before widening. Cast
    // straight to uint64_t, an int8_t of -1 would give 64 set bits instead of 0xFF.
    uint64_t operator()(int8_t v) const { return static_cast<uint8_t>(v); }
    uint64_t operator()(uint8_t v) const { return v; }
    uint64_t operator()(int16_t v) const { return static_cast<uint16_t>(v); }
    uint64_t operator()(uint16_t v) const { return v; }
    uint64_t operator()(int32_t v) const { return static_cast<uint32_t>(v); }
    uint64_t operator()(uint32_t v) const { return v; }
    uint64_t operator()(int64_t v) const { return static_cast<uint64_t>(v); }
    uint64_t operator()(uint64_t v) const { return v; }
    uint64_t operator()(float v) const {
      uint32_t bits;
      // Copies the bits, since a cast would convert the number: 1.0f gives 0x3F800000, not 1.
      std::memcpy(&bits, &v, sizeof bits);
      return bits;
    }
    uint64_t operator()(double v) const {
      uint64_t bits;
      std::memcpy(&bits, &v, sizeof bits);
      return bits;
    }
    // VARIANT_TRUE is the 16-bit -1.
    uint64_t operator()(bool v) const { return v ? 0xFFFF : 0; }
    uint64_t operator()(const CString&) const { return 0; }
    uint64_t operator()(const CSafeArray&) const { return 0; }
  };
  return std::visit(Bits{}, m_value);
}

namespace {

// A value of a numeric type as VarCmp sees it.
struct Number {
  // Tells which of s, u and r holds the value; the other two stay 0.
  enum Kind { kSigned, kUnsigned, kReal } kind = kSigned;
  int64_t s = 0;
  uint64_t u = 0;
  long double r = 0;  // 64-bit mantissa: every int64 and uint64 converts exactly
};

// Expects a type VarCmp has let through as a number or VT_EMPTY: a text, null or array would reach
// the default and count as 0.
Number AsNumber(const CVariant& v) {
  Number n;
  switch (v.GetType()) {
    case VT_I1: n.s = v.GetI1(); break;
    case VT_UI1: n.s = v.GetUI1(); break;
    case VT_I2: n.s = v.GetI2(); break;
    case VT_UI2: n.s = v.GetUI2(); break;
    case VT_I4: n.s = v.GetI4(); break;
    case VT_UI4: n.s = v.GetUI4(); break;
    case VT_INT: n.s = v.GetInt(); break;
    case VT_UINT: n.s = v.GetUInt(); break;
    case VT_I8: n.s = v.GetI8(); break;
    // The one integer type here whose range goes past int64_t; VT_UI4 and VT_UINT still fit the
    // signed field.
    case VT_UI8: n.kind = Number::kUnsigned, n.u = v.GetUI8(); break;
    case VT_BOOL: n.s = v.GetBool() ? -1 : 0; break;
    case VT_R4: n.kind = Number::kReal, n.r = v.GetR4(); break;
    case VT_R8: n.kind = Number::kReal, n.r = v.GetR8(); break;
    case VT_DATE: n.kind = Number::kReal, n.r = v.GetDate(); break;
    default: break;  // VT_EMPTY counts as 0
  }
  return n;
}

long double AsReal(const Number& n) {
  switch (n.kind) {
    case Number::kSigned: return static_cast<long double>(n.s);
    case Number::kUnsigned: return static_cast<long double>(n.u);
    case Number::kReal: return n.r;
  }
  return 0;
}

// std::cmp_less compares by mathematical value. A plain < between int64_t -1 and uint64_t 0 would
// convert -1 to 2^64 - 1 and give the opposite order.
template <typename A, typename B>
int32_t Order(A a, B b) {
  if (std::cmp_less(a, b)) return VARCMP_LT;
  if (std::cmp_less(b, a)) return VARCMP_GT;
  return VARCMP_EQ;
}

int32_t CompareNumbers(const Number& a, const Number& b) {
  // One real operand takes both sides to long double, where 2^53 + 1 stays above 2^53; as doubles
  // the two would be equal.
  if (a.kind == Number::kReal || b.kind == Number::kReal) {
    const long double x = AsReal(a);
    const long double y = AsReal(b);
    // Must come before the < tests, which are both false for a NaN and would end in VARCMP_EQ. A
    // NaN on the left gives VARCMP_GT, even against another NaN; one on the right alone gives
    // VARCMP_LT.
    if (std::isnan(x) || std::isnan(y)) {
      return std::isnan(x) ? VARCMP_GT : VARCMP_LT;
    }
    return x < y ? VARCMP_LT : (y < x ? VARCMP_GT : VARCMP_EQ);
  }
  if (a.kind == Number::kUnsigned) {
    return b.kind == Number::kUnsigned ? Order(a.u, b.u) : Order(a.u, b.s);
  }
  return b.kind == Number::kUnsigned ? Order(a.s, b.u) : Order(a.s, b.s);
}

// A numeric code added here needs a case in AsNumber too, or its values would all compare as 0.
bool IsComparable(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_BSTR:
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT: return true;
    default: return false;
  }
}

}  // namespace

// The order of the checks decides mixed cases: an array beside VT_NULL is a type mismatch, not
// VARCMP_NULL, because arrays are tested first.
int32_t VarCmp(const CVariant& left, const CVariant& right) {
  const VARTYPE lt = left.GetType();
  const VARTYPE rt = right.GetType();
  if ((lt & VT_ARRAY) != 0 || (rt & VT_ARRAY) != 0) {
    return DISP_E_TYPEMISMATCH;
  }
  if (!IsComparable(lt) || !IsComparable(rt)) {
    return DISP_E_BADVARTYPE;
  }
  if (lt == VT_NULL || rt == VT_NULL) {
    return VARCMP_NULL;
  }
  const bool leftText = lt == VT_BSTR;
  const bool rightText = rt == VT_BSTR;
  if (leftText || rightText) {
    // VT_EMPTY beside a text is the empty text; any other type is a number, below every text.
    if ((leftText || lt == VT_EMPTY) && (rightText || rt == VT_EMPTY)) {
      // GetBstr asserts VT_BSTR, so a VT_EMPTY side gets an empty view instead of a call.
      const std::u16string_view a = leftText ? left.GetBstr().view() : std::u16string_view();
      const std::u16string_view b = rightText ? right.GetBstr().view() : std::u16string_view();
      // When one text is the start of the other, the shorter is less: "ab" is below "abc".
      const int c = a.compare(b);
      return c < 0 ? VARCMP_LT : (c > 0 ? VARCMP_GT : VARCMP_EQ);
    }
    // Just one side is a text here and the other is a number. The text is not parsed, so "5" is
    // above 5.
    return leftText ? VARCMP_GT : VARCMP_LT;
  }
  return CompareNumbers(AsNumber(left), AsNumber(right));
}
