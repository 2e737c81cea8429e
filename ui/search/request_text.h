// BuildRequestText: the one way the search, tree and result pieces make a "key~value@" request
// text. A request is a format of "%s" and "%d" places and one value per place, each saying how it
// goes in: RawValue (a DOI, chapter id, class id or scheme, taken as it is), HexValue (free text
// such as an expression, letter-hex coded) or a number. A raw value holding "@" or "~" would add
// or override request pairs, so such a value, and one with a control character or NUL, is
// refused and no text is made. Pure; any thread.
#pragma once

#include <string_view>
#include <type_traits>

#include "common/letter_hex.h"
#include "common/status_codes.h"
#include "platform/cstring.h"

struct RawValue {
  const CString& text;
};

struct HexValue {
  const CString& text;
};

// True when text may stand as a raw request value: no "@", "~", NUL or other control character
// (below U+0020, and U+007F to U+009F).
bool IsSafeRequestValue(std::u16string_view text);

// True when doi may enter a request and a location: not empty, a safe request value, and no "/",
// ":" nor "#", which the location grammar splits on.
bool IsSafeDoi(std::u16string_view doi);

namespace request_text_detail {

inline bool IsSafe(const RawValue& value) { return IsSafeRequestValue(value.text.view()); }
template <typename Value>
bool IsSafe(const Value&) {
  static_assert(std::is_integral_v<Value> || std::is_same_v<Value, HexValue>,
                "a request value is raw, hex or a number");
  return true;
}

inline const CString& Text(const RawValue& value) { return value.text; }
inline CString Text(const HexValue& value) { return EncodeLetterHex(value.text); }
template <typename Value>
Value Text(const Value& number) {
  return number;
}

}  // namespace request_text_detail

// 0 with *request set to the filled format; status::kBadParameter, with *request untouched,
// when a raw value is refused. Callers show GetErrorText of the status and send nothing.
template <typename... Values>
int BuildRequestText(CString* request, std::u16string_view format, const Values&... values) {
  using namespace request_text_detail;  // NOLINT(google-build-using-namespace)
  if (!(IsSafe(values) && ...)) return status::kBadParameter;
  *request = FormatText(format, Text(values)...);
  return status::kOk;
}
