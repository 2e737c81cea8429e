// CQueryOption: one option of a full-text query, written between U+226E and U+226F
// ("≮fuzzy=1≯"), in parsed form. Options never make a query fail: an option that does not
// read is of kind kNone and is dropped by the nodes.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/cstring.h"

// The values are those of the query language's option table.
enum class QueryOptionKind : int32_t {
  kNone = 0,           // unknown name, a value that does not read, or a text too long
  kFuzzy = 1,          // value: errors allowed per segment
  kField = 2,          // text: tag name; value: match type 1-4
  kVariant = 3,        // value: variant mask
  kVersion = 4,        // text: version name
  kNoPunctuation = 5,  // value, recorded only (the marker callers look for is "≮np=1≯")
};

struct CQueryOption {
  QueryOptionKind kind = QueryOptionKind::kNone;
  int32_t value = 0;
  CString text;

  bool operator==(const CQueryOption&) const = default;
};

// Option texts this long or longer (in UTF-16 units) give kNone.
constexpr size_t kMaxQueryOptionLength = 100;

// Reads an option text "name=value" with the rules of scanf: the name is everything before
// the first "=" (not empty, compared ignoring ASCII case); a number is read as "%d" (white
// space, a sign, digits; saturated to the int32 range, trailing text ignored), a word as
// "%s" (white space skipped, then up to the next white space). "field" takes "name,type"
// when both read, otherwise the word with type 1. Anything that does not read gives
// {kNone, 0, ""}. Pure; any thread.
CQueryOption ParseQueryOption(std::u16string_view text);
