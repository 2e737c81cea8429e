/*
 * Decides whether a value may be stored in a column of a given type, by sorting column types into
 * integer, text and byte kinds. IsAcceptedFieldValue settles texts, unset values and IDENTITY
 * first, then lets IntegerBits tell integer columns from the rest. The functions keep no state.
 */
#include "storage/tables/column_value.h"

#include <limits>

#include "storage/tables/column_desc.h"
#include "storage/tables/key_compare.h"

namespace {

constexpr int32_t kUuidBytes = 16;

}  // namespace

bool IsIntegerValue(const CVariant& value) {
  switch (value.GetType()) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_I8:
    case VT_UI8: return true;
    default: return false;
  }
}

namespace {

// True when the integer fits bits bits as a signed or an unsigned number.
bool FitsWidth(const CVariant& value, int bits) {
  // Returned early because the shift by 64 below would be undefined.
  if (bits == 64) return true;
  // The range joins the signed and unsigned ones: for 8 bits it is -128 to 255, so -129 and 256
  // are refused.
  const int64_t lowest = -(int64_t{1} << (bits - 1));
  const int64_t highest = (int64_t{1} << bits) - 1;
  // Compared unsigned, since a huge VT_UI8 turns negative as int64_t: 2^64 - 1 would become -1 and
  // seem to fit.
  if (value.GetType() == VT_UI8) return value.GetUI8() <= static_cast<uint64_t>(highest);
  const int64_t number = IntegerOfValue(value);
  return number >= lowest && number <= highest;
}

// 0 means not an integer column, and IsAcceptedFieldValue relies on that to go on to the other
// kinds.
int IntegerBits(int32_t columnType) {
  switch (columnType) {
    case COLUMN_DWORD:
    case COLUMN_DATE:
    case COLUMN_DWORD_STORAGE: return 32;
    case COLUMN_WCHAR: return 16;
    case COLUMN_CHAR: return 8;
    case COLUMN_TIME: return 64;
    default: return 0;
  }
}

}  // namespace

int64_t IntegerOfValue(const CVariant& value) {
  switch (value.GetType()) {
    case VT_I1: return value.GetI1();
    case VT_I2: return value.GetI2();
    case VT_I4: return value.GetI4();
    case VT_INT: return value.GetInt();
    case VT_I8: return value.GetI8();
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
    case VT_UI8: return static_cast<int64_t>(value.GetValueField());
    default: return 0;
  }
}

bool IsAcceptedFieldValue(int32_t columnType, const CVariant& value) {
  // Texts first: most fields are; a text fits the text columns and IDENTITY, as below.
  if (value.GetType() == VT_BSTR) return IsTextColumn(columnType) || columnType == COLUMN_IDENTITY;
  if (IsUnsetValue(value) || columnType == COLUMN_IDENTITY) return true;
  if (const int bits = IntegerBits(columnType)) return IsIntegerValue(value) && FitsWidth(value, bits);
  if (IsTextColumn(columnType)) return value.GetType() == VT_BSTR;
  if (!IsByteColumn(columnType) || !IsAnyByteArray(value)) return false;
  const int32_t count = value.GetArray()->GetCount();
  // For UUID, 0, 16 and 20 bytes pass, while 15 do not.
  return columnType != COLUMN_UUID || count == 0 || count >= kUuidBytes;
}
