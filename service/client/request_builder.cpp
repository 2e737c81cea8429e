#include "service/client/request_builder.h"

namespace {

bool NeedsEscape(char16_t u) {
  switch (u) {
    case u'~': case u'@': case u'=': case u'%': case u'?': case u'$': case u'#':
      return true;
    default:
      return u < 0x20 || u == 0x7F;
  }
}

}  // namespace

CString EscapeRequestValue(const CString& value) {
  CString out;
  for (int i = 0; i < value.GetLength(); ++i) {
    const char16_t u = value[i];
    if (NeedsEscape(u)) {
      out.AppendFormat(u"%%u%04X", u);
    } else {
      out += u;
    }
  }
  return out;
}

CString RequestPair(const CString& key, const CString& value) {
  return key + u'~' + EscapeRequestValue(value) + u'@';
}
