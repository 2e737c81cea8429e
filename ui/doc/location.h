// Location texts: "DOI[/chapter][:page][#anchor]". The anchor names an element of the page and
// never reaches the server; the rest goes raw into "key~value@" requests, which peers do not
// unescape, so a location is refused unless every part is a plain identifier.
#pragma once

#include "platform/cstring.h"

struct CLocation {
  CString part;            // the text before the first "#"
  CString anchor;          // the text after it
  CString key;             // the DOI and chapter: part before the first ":"
  CString page;            // part after the first ":"
  CString doi;             // key before the first "/"
  CString chapter;         // key after it
  bool pageGiven = false;  // part holds ":" after its first unit

  static CLocation Parse(const CString& text);
};

// True when value may go raw into a request: no "@", "~", NUL or other control character.
bool IsSafeLocationValue(const CString& value);

// True when the location may be sent: a non-empty DOI, and no "@", "~", NUL or other control
// character in the DOI, the chapter or the page.
bool IsSafeLocation(const CLocation& location);
