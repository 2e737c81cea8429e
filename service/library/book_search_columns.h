// The columns that searches and class filters of the book tables read, and the choice of the
// full-text column for a query. Pure; any thread.
#pragma once

#include <string_view>

#include "storage/fulltext/query_parser.h"

// The full-text column of books and of chapters.
inline constexpr const char16_t* kIndexColumn = u"index";
// The chapters' full-text column built without punctuation.
inline constexpr const char16_t* kIndexNoPunctuationColumn = u"index_np";
// The class column of both tables, under the "PMWT" scheme.
inline constexpr const char16_t* kClassColumn = u"classify_PMWT";

// The chapters' column a full-text query is searched in: "index_np" for a query holding the
// punctuation-free marker, else "index".
inline const char16_t* ChapterColumnOfQuery(std::u16string_view query) {
  return IsNoPunctuationQuery(query) ? kIndexNoPunctuationColumn : kIndexColumn;
}
