// The one builder of "key~value@" request texts. A raw value (a DOI, chapter or class id, a
// scheme name) goes in as it is, so one holding "@", "~", a control character or NUL would add
// or override parameters: such a value makes the whole text unusable, and the caller sends
// nothing. Free text goes in letter-hex. Pure; any thread.
#pragma once

#include <optional>

#include "platform/cstring.h"

// True when text can stand as a raw request value.
bool IsSafeRequestValue(const CString& text);

class CRequestText {
 public:
  // "key~value@" with value as it is; a value that IsSafeRequestValue refuses spoils the text.
  CRequestText& Raw(const CString& key, const CString& value);
  CRequestText& Number(const CString& key, int value);
  // "key~<letter-hex of text>@".
  CRequestText& Hex(const CString& key, const CString& text);
  // Pairs already in request form (the match options); checked as a whole for control characters.
  CRequestText& Pairs(const CString& pairs);

  // The text, or none when a value was refused.
  std::optional<CString> Text() const;

 private:
  CString m_text;
  bool m_refused = false;
};
