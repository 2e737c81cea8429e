// Reading the cells of book and chapter rows: texts and the row numbers ("metadataID") that
// global ids are made from. A damaged or foreign cell reads as nothing, never as some other
// row. Pure functions of the table; the caller holds the store lock.
#pragma once

#include <string_view>

#include "platform/cstring.h"
#include "storage/tables/store_table.h"

// Column names of the book tables, shared by "metadata" and "content" (case does not matter to
// the table).
inline constexpr const char16_t* kDoiColumn = u"DOI";
inline constexpr const char16_t* kMetadataIdColumn = u"metadataID";
inline constexpr const char16_t* kTitleColumn = u"title";
inline constexpr const char16_t* kDataColumn = u"data";

// The text of the cell; "" when it holds no text (a missing row or column).
CString ReadTextCell(const CStoreTable& table, std::u16string_view column, int row);
// The row number the integer cell holds; -1 when it holds no integer or one that IsValidRow
// refuses.
int ReadRowNumberCell(const CStoreTable& table, std::u16string_view column, int row);
// The live rows whose "DOI" equals doi, in index order.
CIntArray FindRowsOfDoi(const CStoreTable& table, const CString& doi);
// The same for a DOI already made a value, so that one serves the lookups in several tables.
CIntArray FindRowsOfDoi(const CStoreTable& table, const CVariant& doi);
