// Characters of chapter markup text as the converters and snippets count them, so that
// nothing they reverse or cut breaks a surrogate pair or a reference. Pure; any thread.
#pragma once

#include <cstddef>
#include <string_view>

// The units of the character that starts at text[i] (i < text.size()): a surrogate pair, an
// entity or character reference ("&amp;", "&#x4E00;", at most 32 units, ended by ";" inside
// text), or any other single unit.
size_t MarkupCharacterLength(std::u16string_view text, size_t i);

// How many characters text holds.
size_t CountMarkupCharacters(std::u16string_view text);

// The first count characters of text (all of it when it holds fewer).
std::u16string_view FirstMarkupCharacters(std::u16string_view text, size_t count);

// The last count characters of text (all of it when it holds fewer).
std::u16string_view LastMarkupCharacters(std::u16string_view text, size_t count);
