#include "ui/doc/location.h"

#include "common/text_split.h"

CLocation CLocation::Parse(const CString& text) {
  CLocation location;
  SplitAtFirst(text, u"#", &location.part, &location.anchor);
  SplitAtFirst(location.part, u":", &location.key, &location.page);
  SplitAtFirst(location.key, u"/", &location.doi, &location.chapter);
  location.pageGiven = location.part.Find(u':') > 0;
  return location;
}

bool IsSafeLocationValue(const CString& value) {
  for (char16_t unit : value.view()) {
    if (unit == u'@' || unit == u'~' || unit < 0x20 || unit == 0x7F) return false;
  }
  return true;
}

bool IsSafeLocation(const CLocation& location) {
  return !location.doi.IsEmpty() && IsSafeLocationValue(location.doi) && IsSafeLocationValue(location.chapter) &&
         IsSafeLocationValue(location.page);
}
