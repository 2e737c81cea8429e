/*
 * Defines the order of index keys and which key types a column accepts. CompareKeys first sorts by
 * kind (other, integer, text, bytes) and compares values only within one kind, so keys of mixed
 * types still have a fixed order. CheckKeyType is the separate test by which a search can refuse a
 * key that does not fit its column.
 */
#include "storage/tables/key_compare.h"

#include <algorithm>
#include <cstring>

#include "storage/tables/column_desc.h"
#include "storage/tables/column_value.h"

namespace {

// The numbers are the sort order between kinds: any integer comes before any text.
enum KeyKind { kOther = 0, kInteger = 1, kText = 2, kBytes = 3 };

KeyKind KindOf(const CVariant& value) {
  if (IsIntegerValue(value)) return kInteger;
  if (value.GetType() == VT_BSTR) return kText;
  return IsAnyByteArray(value) ? kBytes : kOther;
}

// The integer's value as the order reads it (wide enough for every int64 and uint64).
__int128 IntegerValue(const CVariant& value) {
  // Read as signed, so 0xFFFFFFFF equals a VT_I4 of -1, just as HashKeyBucket puts both in one
  // bucket.
  if (value.GetType() == VT_UI4) return static_cast<int32_t>(value.GetUI4());
  // Stays unsigned: values above INT64_MAX sort after every int64, which needs the wider result
  // type.
  if (value.GetType() == VT_UI8) return value.GetUI8();
  return IntegerOfValue(value);
}

template <typename T>
int Sign(const T& left, const T& right) {
  return left < right ? -1 : (right < left ? 1 : 0);
}

int CompareBytes(const CSafeArray& left, const CSafeArray& right) {
  const int shorter = std::min(left.GetCount(), right.GetCount());
  // memcmp compares bytes as unsigned, so 0xFF sorts after 0x01 for VT_I1 arrays too.
  const int order = shorter > 0 ? std::memcmp(left.GetData(), right.GetData(), static_cast<size_t>(shorter)) : 0;
  if (order != 0) return order < 0 ? -1 : 1;
  // With an equal common part the shorter array comes first: {1} before {1, 0}.
  return Sign(left.GetCount(), right.GetCount());
}

}  // namespace

bool IsAnyByteArray(const CVariant& value) {
  return value.GetType() == (VT_ARRAY | VT_UI1) || value.GetType() == (VT_ARRAY | VT_I1);
}

int CompareKeys(const CVariant& left, const CVariant& right) {
  const KeyKind kind = KindOf(left);
  if (kind != KindOf(right)) return Sign(static_cast<int>(kind), static_cast<int>(KindOf(right)));
  switch (kind) {
    case kInteger: return Sign(IntegerValue(left), IntegerValue(right));
    case kText: return Sign(left.GetBstr().CompareNoCase(right.GetBstr()), 0);
    case kBytes: return CompareBytes(*left.GetArray(), *right.GetArray());
    default: return 0;
  }
}

bool CheckKeyType(int32_t columnType, const CVariant& key) {
  const VARTYPE vt = key.GetType();
  switch (columnType) {
    case COLUMN_DWORD:
    case COLUMN_IDENTITY:
    case COLUMN_DATE:
    case COLUMN_DWORD_STORAGE: return vt == VT_I4 || vt == VT_UI4;
    // The cell is compared as a 16-bit number, so a text key is refused.
    case COLUMN_WCHAR: return vt == VT_I2 || vt == VT_UI2;
    case COLUMN_CHAR: return vt == VT_UI1 || vt == VT_I1;
    case COLUMN_TIME: return vt == VT_I8 || vt == VT_UI8;
    case COLUMN_STRING:
    case COLUMN_UUID: return IsAnyByteArray(key);
    case COLUMN_WSTRING:
    case COLUMN_WSTRING_STORAGE_FILE:
    case COLUMN_WSTRING_STORAGE_NONE:
    case COLUMN_WCHAR_EXTEND:
    case COLUMN_WSTRING_FIXED: return vt == VT_BSTR;
    default: return false;
  }
}
