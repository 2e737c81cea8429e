/*
 * Turns table cells into plain values by checking the variant's type before its content, so a cell
 * of another type gives the empty text or -1. DOI lookups all end in the overload that takes a
 * ready-made variant.
 */
#include "service/library/book_row_values.h"

#include <cstdint>

#include "platform/variant.h"
#include "service/library/global_id.h"

CString ReadTextCell(const CStoreTable& table, std::u16string_view column, int row) {
  const CVariant value = table.GetValueByName(column, row);
  return value.GetType() == VT_BSTR ? value.GetBstr() : CString();
}

int ReadRowNumberCell(const CStoreTable& table, std::u16string_view column, int row) {
  const CVariant value = table.GetValueByName(column, row);
  const VARTYPE type = value.GetType();
  // Both signed and unsigned 32-bit kinds are accepted; a number stored as text is refused, not
  // parsed.
  if (type != VT_I4 && type != VT_UI4 && type != VT_INT && type != VT_UINT) return -1;
  // A DWORD cell past INT32_MAX reads as negative here and is refused with the rest.
  const int number = static_cast<int32_t>(value.GetValueField());
  return IsValidRow(number) ? number : -1;
}

CIntArray FindRowsOfDoi(const CStoreTable& table, const CString& doi) {
  return FindRowsOfDoi(table, CVariant::Bstr(doi));
}

CIntArray FindRowsOfDoi(const CStoreTable& table, const CVariant& doi) { return table.FindRowsByName(kDoiColumn, doi); }
