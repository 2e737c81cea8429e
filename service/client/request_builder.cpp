#include "service/client/request_builder.h"

namespace {

bool NeedsEscape(char16_t u) {
  switch (u) {
    case u'~':
    case u'@':
    case u'=':
    case u'%':
    case u'?':
    case u'$':
    case u'#': return true;
    default: return u < 0x20 || u == 0x7F;
  }
}

}  // namespace

CString EscapeRequestValue(const CString& value) {
  // Blanks at either end travel escaped, as they always have; the parser drops them either way.
  int first = 0;
  int last = value.GetLength();
  while (first < last && value[first] == u' ') ++first;
  while (last > first && value[last - 1] == u' ') --last;
  CString out;
  for (int i = 0; i < value.GetLength(); ++i) {
    const char16_t u = value[i];
    if (NeedsEscape(u) || i < first || i >= last) {
      out.AppendFormat(u"%%u%04X", u);
    } else {
      out += u;
    }
  }
  return out;
}

CString RequestPair(const CString& key, const CString& value) { return key + u'~' + EscapeRequestValue(value) + u'@'; }
