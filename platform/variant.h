// CVariant: the tagged value of table cells, record fields and index keys, in place of the OLE
// VARIANT. It keeps the OLE type code (VT_...) beside a typed payload; CSafeArray stands in for
// the one-dimensional byte SAFEARRAY. Values are copied deeply; none is locked, so a value
// belongs to one thread at a time.
#pragma once

#include <cassert>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "platform/cstring.h"
#include "platform/types.h"

using VARTYPE = uint16_t;

// Type codes, with the values OLE gives them.
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R4 = 4;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_DATE = 7;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_I1 = 16;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI2 = 18;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_I8 = 20;
constexpr VARTYPE VT_UI8 = 21;
constexpr VARTYPE VT_INT = 22;
constexpr VARTYPE VT_UINT = 23;
constexpr VARTYPE VT_ARRAY = 0x2000;
constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

// Results of VarCmp, as OLE numbers them; the errors are OLE's HRESULT values.
constexpr int32_t VARCMP_LT = 0;
constexpr int32_t VARCMP_EQ = 1;
constexpr int32_t VARCMP_GT = 2;
constexpr int32_t VARCMP_NULL = 3;
constexpr int32_t DISP_E_TYPEMISMATCH = static_cast<int32_t>(0x80020005u);
constexpr int32_t DISP_E_BADVARTYPE = static_cast<int32_t>(0x80020008u);

// A one-dimensional array of bytes with a lower bound: elements lower bound .. lower bound +
// count - 1. New elements are zero.
class CSafeArray {
 public:
  // No elements, lower bound 0.
  CSafeArray() = default;
  // count zero bytes (a negative count gives none) from lowerBound.
  explicit CSafeArray(int32_t count, int32_t lowerBound = 0);
  // A copy of n bytes from lowerBound.
  static CSafeArray FromBytes(const void* bytes, size_t n, int32_t lowerBound = 0);

  int32_t GetCount() const { return static_cast<int32_t>(m_bytes.size()); }
  int32_t GetLowerBound() const { return m_lowerBound; }
  // The last element's index: lower bound + count - 1.
  int32_t GetUpperBound() const { return m_lowerBound + GetCount() - 1; }
  // GetCount() bytes; valid until the next Redim.
  BYTE* GetData() { return m_bytes.data(); }
  const BYTE* GetData() const { return m_bytes.data(); }

  // Resizes to count elements, keeping the lower bound, the bytes that remain and zeroing new
  // ones. Returns true; a negative count is refused with false and nothing changed.
  bool Redim(int32_t count);

  friend bool operator==(const CSafeArray&, const CSafeArray&) = default;

 private:
  std::vector<BYTE> m_bytes;
  int32_t m_lowerBound = 0;
};

class CVariant {
 public:
  // VT_EMPTY.
  CVariant() = default;

  // A value of one type; each factory is named after the type code without "VT_".
  static CVariant Null();
  static CVariant I1(int8_t value);
  static CVariant UI1(uint8_t value);
  static CVariant I2(int16_t value);
  static CVariant UI2(uint16_t value);
  // I4, UI4 and Bstr are defined here: every table cell and record field is made by them.
  static CVariant I4(int32_t value) { return CVariant(VT_I4, std::in_place_type<int32_t>, value); }
  static CVariant UI4(uint32_t value) { return CVariant(VT_UI4, std::in_place_type<uint32_t>, value); }
  static CVariant Int(int32_t value);
  static CVariant UInt(uint32_t value);
  static CVariant I8(int64_t value);
  static CVariant UI8(uint64_t value);
  static CVariant R4(float value);
  static CVariant R8(double value);
  // OLE dates: days since 1899-12-30, the time of day as the fraction.
  static CVariant Date(double value);
  static CVariant Bool(bool value);
  static CVariant Bstr(CString text) { return CVariant(VT_BSTR, std::in_place_type<CString>, std::move(text)); }
  // VT_ARRAY | element, where element is VT_UI1 or VT_I1 (asserted; anything else is VT_UI1).
  static CVariant Array(CSafeArray array, VARTYPE element = VT_UI1);

  VARTYPE GetType() const { return m_vt; }
  bool IsEmpty() const { return m_vt == VT_EMPTY; }
  bool IsNull() const { return m_vt == VT_NULL; }
  // True for VT_ARRAY | VT_UI1, the byte arrays of the storage engine.
  bool IsByteArray() const { return m_vt == (VT_ARRAY | VT_UI1); }
  // Back to VT_EMPTY, releasing any text or array.
  void Clear() {
    m_vt = VT_EMPTY;
    m_value = std::monostate{};
  }

  // The payload of one type. Each asserts the type; a wrong type gives 0, false or the empty text.
  int8_t GetI1() const;
  uint8_t GetUI1() const;
  int16_t GetI2() const;
  uint16_t GetUI2() const;
  int32_t GetI4() const;
  uint32_t GetUI4() const;
  int32_t GetInt() const;
  uint32_t GetUInt() const;
  int64_t GetI8() const;
  uint64_t GetUI8() const;
  float GetR4() const;
  double GetR8() const;
  double GetDate() const;
  bool GetBool() const;
  const CString& GetBstr() const {
    static const CString kEmpty;
    assert(m_vt == VT_BSTR);
    const CString* text = std::get_if<CString>(&m_value);
    return text != nullptr ? *text : kEmpty;
  }
  // The text of a VT_BSTR value moved out, leaving the value VT_EMPTY; empty for another type,
  // which is left as it is.
  CString TakeBstr() {
    CString* text = std::get_if<CString>(&m_value);
    if (m_vt != VT_BSTR || text == nullptr) return CString();
    CString taken = std::move(*text);
    Clear();
    return taken;
  }
  // The array of a VT_ARRAY value, owned by the value; null for any other type.
  const CSafeArray* GetArray() const;
  CSafeArray* GetArray();

  // The bits of OLE's 8-byte value field, as a reader of another member of that union sees
  // them with the unused bytes zero: integers zero-extended from their width, VT_BOOL true as
  // 0xFFFF, VT_R4 as its 32 bits, VT_R8 and VT_DATE as their 64 bits; 0 for other types. So
  // static_cast<int32_t>(v.GetValueField()) reads the 32-bit field of any value.
  uint64_t GetValueField() const;

  // Same type code and the same payload (arrays: lower bound and bytes).
  friend bool operator==(const CVariant&, const CVariant&) = default;

 private:
  using Payload = std::variant<std::monostate, int8_t, uint8_t, int16_t, uint16_t, int32_t, uint32_t, int64_t, uint64_t,
                               float, double, bool, CString, CSafeArray>;

  CVariant(VARTYPE vt, Payload value) : m_vt(vt), m_value(std::move(value)) {}
  // The payload made in place, with no Payload moved.
  template <typename T, typename Value>
  CVariant(VARTYPE vt, std::in_place_type_t<T> type, Value&& value)
      : m_vt(vt), m_value(type, std::forward<Value>(value)) {}
  template <typename T>
  T Get(VARTYPE vt) const;

  VARTYPE m_vt = VT_EMPTY;
  Payload m_value;
};

// Orders two values as OLE's VarCmp does for the types above: VARCMP_NULL when either is
// VT_NULL; numbers (integers, reals, dates, VT_BOOL as -1 or 0, VT_EMPTY as 0) by value across
// types; two texts unit by unit, exactly (no locale, case counts); VT_EMPTY against a text as
// the empty text; a text is greater than any number. Arrays cannot be compared:
// DISP_E_TYPEMISMATCH. A NaN compares unequal to everything. Any thread may call it.
int32_t VarCmp(const CVariant& left, const CVariant& right);
