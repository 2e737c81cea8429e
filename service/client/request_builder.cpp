#include "service/client/request_builder.h"

CString EscapeRequestValue(const CString& value) {
  CString out;
  for (int i = 0; i < value.GetLength(); ++i) {
    const char16_t u = value[i];
    switch (u) {
      case u'%': out += u"%25"; break;
      case u'@': out += u"%40"; break;
      case u'~': out += u"%7E"; break;
      case u'?': out += u"%3F"; break;
      case u'$': out += u"%24"; break;
      default: out += u; break;
    }
  }
  return out;
}

CString RequestPair(const CString& key, const CString& value) {
  return key + u'~' + EscapeRequestValue(value) + u'@';
}
