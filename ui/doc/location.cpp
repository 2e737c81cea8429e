/*
 * Cuts a location text from the outside in, anchor first, so that a ":" or "/" inside the anchor
 * cannot split the rest.
 */
#include "ui/doc/location.h"

#include "common/text_split.h"
#include "ui/search/request_text.h"

CLocation CLocation::Parse(const CString& text) {
  CLocation location;
  SplitAtFirst(text, u"#", &location.part, &location.anchor);
  SplitAtFirst(location.part, u":", &location.key, &location.page);
  SplitAtFirst(location.key, u"/", &location.doi, &location.chapter);
  // A ":" at index 0 does not count, so ":p" fills page but leaves this false.
  location.pageGiven = location.part.Find(u':') > 0;
  return location;
}

bool IsSafeLocationValue(const CString& value) { return IsSafeRequestValue(value.view()); }

bool IsSafeLocation(const CLocation& location) {
  return !location.doi.IsEmpty() && IsSafeLocationValue(location.doi) && IsSafeLocationValue(location.chapter) &&
         IsSafeLocationValue(location.page);
}
