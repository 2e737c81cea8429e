// The tokens of a full-text query text and the cursor through which the parser reads them.
// A list is made for one query text, read once and destroyed; it is not shared between threads.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "storage/fulltext/punctuation_mode.h"

// The values are those of the query language's token table; 9 and 11 are unused.
enum class QueryTokenKind : int32_t {
  kNone = 0,      // what Peek gives past the last token
  kAnd = 1,       // "+", or a blank between two terms
  kOr = 2,        // "|"
  kNot = 3,       // "-"
  kOpen = 4,      // "("
  kClose = 5,     // ")"
  kTerm = 6,      // a run of ordinary characters, as the term mode left them (may be empty)
  kAnyChar = 7,   // "%" with no digits, or "%1"
  kDistance = 8,  // "%" with other digits, or "*" with any; the text is the digits
  kOption = 10,   // the text between U+226E and U+226F
  kEnd = 12,      // after the last character
  kBlank = 13,    // " ", only until blank folding
};

// Stands in a mode-1 term for a punctuation character: the parser reads it as any character.
constexpr char16_t kAnyCharUnit = 0x4DBC;

struct CQueryToken {
  QueryTokenKind kind = QueryTokenKind::kNone;
  CString text;
};

// True for the ten units that end a term run: blank % ( ) * + - | U+226E U+226F. Any thread.
bool IsQueryOperatorChar(char16_t unit);

class CQueryTokenList {
 public:
  // Replaces the list's tokens with those of text and sets the cursor to 0. The text ends at its
  // first NUL unit, if any. Always succeeds: every text gives tokens, the last of them kEnd. A mode
  // outside PunctuationMode's values leaves every term empty. Surrogate pairs are never split.
  void Tokenize(std::u16string_view text, PunctuationMode mode);

  // A copy of the token at the cursor, or {kNone, ""} past the last one. The cursor stays.
  CQueryToken Peek() const;
  // Moves the cursor one token on; past the last token it stays there.
  void Advance();
  // Appends token after the last one; the cursor stays.
  void Append(CQueryToken token);

  // Every token in order, whatever the cursor, as "kind[text]" words separated by one blank, the
  // text shown only for terms, distances and options: A%3B gives "term[A] distance[3] term[B] end".
  CString Describe() const;

 private:
  std::vector<CQueryToken> m_tokens;
  size_t m_cursor = 0;
};
