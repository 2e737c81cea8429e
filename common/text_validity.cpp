/*
 * Tests or rewrites text one UTF-16 unit at a time. The two validity checks share HasBadUnit and
 * differ only in the units they refuse; the two cleaning functions build a new string and leave
 * their argument unchanged.
 */
#include "common/text_validity.h"

#include <algorithm>
#include <string_view>

#include "common/number_text.h"

namespace {

bool HasBadUnit(const CString& text, std::u16string_view refused) {
  return std::any_of(text.view().begin(), text.view().end(), [&](char16_t u) {
    return (u < 0x20 && u != u'\r' && u != u'\n') || refused.find(u) != std::u16string_view::npos;
  });
}

}  // namespace

bool IsValidNameText(const CString& text) { return !HasBadUnit(text, u"\"&'*<>?"); }

bool IsValidXmlText(const CString& text) { return !HasBadUnit(text, u"\"&'<>"); }

CString MakeXmlSafeText(const CString& text) {
  std::u16string out;
  // Each unit yields at most one unit of output, so this reservation is enough for the whole loop.
  out.reserve(text.view().size());
  for (char16_t u : text.view()) {
    switch (u) {
      case u'"': out += u'\u201D'; break;
      case u'&': out += u'\uFF06'; break;
      case u'\'': out += u'\u2019'; break;
      case u'<': out += u'\u3008'; break;
      case u'>': out += u'\u3009'; break;
      default:
        if (u >= 0x20 || u == u'\t' || u == u'\r' || u == u'\n') out += u;
        break;
    }
  }
  return CString(std::move(out));
}

CString MakeLogFieldText(const CString& text) {
  std::u16string out(text.view());
  // Replacing in place keeps the length: CR LF becomes two U+FFFD, not one.
  for (char16_t& u : out) {
    if (u < 0x20 || u == 0x7F) u = u'\uFFFD';
  }
  return CString(std::move(out));
}

CString LogActionName(int32_t code) {
  if (code == 1004) return CString(u"USER_LOGIN");
  if (code == 1005) return CString(u"USER_LOGOUT");
  return IntToText(code);
}
