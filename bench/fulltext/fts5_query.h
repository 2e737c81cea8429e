// Query-language texts as SQLite FTS5 MATCH expressions, for the queries FTS5 can answer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

enum class Fts5Form {
  kPerCharacter,  // the text spaced into single characters, the default tokenizer
  kTrigram,       // the trigram tokenizer over the text as it stands
};

// The MATCH expression for a query made only of terms joined by "+" or a blank (and), "|" (or)
// and "-" (not), with parentheses, grouped from the left as the query language groups them; each
// term becomes a phrase. nullopt for everything else (any characters, distances, options, escapes,
// a leading not) and, in trigram form, for a term of fewer than three characters, which trigram
// tables cannot find. Pure; any thread.
std::optional<std::string> ToFts5Match(std::u16string_view query, Fts5Form form);

// text in double quotes, each quote doubled: an FTS5 phrase or token.
std::string QuotedPhrase(std::string_view text);

// The text as the per-character table stores it: its characters with one blank between each two.
std::u16string SpacedCharacters(std::u16string_view text);
