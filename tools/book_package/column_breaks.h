// Where the text of a paragraph breaks into the columns of a vertical page, by the usual rule of
// CJK line breaking: a closing mark (stops, commas, colons, closing quotes and brackets) stays
// with the character before it and never begins a column, an opening mark stays with the
// character after it and never ends one.
//
// Pure function; any thread may call it.
#pragma once

#include <string_view>
#include <vector>

// True when unit is a closing mark, which never begins a column.
bool IsClosingMark(char16_t unit);

// The columns of text, in order, each of at most `cells` characters (a surrogate pair is one):
// as few as the rule allows, filled as evenly as it allows, the earlier ones the fuller when
// they cannot all be equal. Only a run of marks too long for one column is broken against the
// rule. Each column views text; empty text has none. cells is at least 1.
std::vector<std::u16string_view> BreakIntoColumns(std::u16string_view text, int cells);
