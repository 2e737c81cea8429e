#include "common/xml_escape.h"

#include "platform/utf.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Appends text with the escapes of the two writers; attribute selects the fuller set.
CString Escape(std::u16string_view text, bool attribute) {
  std::u16string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    switch (u) {
      case u'&': out += u"&amp;"; continue;
      case u'<': out += u"&lt;"; continue;
      case u'>': out += u"&gt;"; continue;
      default: break;
    }
    if (attribute) {
      switch (u) {
        case u'\'': out += u"&apos;"; continue;
        case u'"': out += u"&quot;"; continue;
        case u'\t': out += u"&#9;"; continue;
        case u'\n': out += u"&#10;"; continue;
        case u'\r': out += u"&#13;"; continue;
        default: break;
      }
    }
    if (orvi::IsHighSurrogateUnit(u) && i + 1 < text.size() && orvi::IsLowSurrogateUnit(text[i + 1])) {
      out += u;
      out += text[++i];
    } else if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF ||
               orvi::IsHighSurrogateUnit(u) || orvi::IsLowSurrogateUnit(u)) {
      out += kReplacement;
    } else {
      out += u;
    }
  }
  return CString(std::move(out));
}

// The name characters of XML 1.0 (fifth edition) within the BMP; code points above it
// (a surrogate pair) are all allowed start characters.
bool IsNameStart(char16_t u) {
  return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'_' || (u >= 0xC0 && u <= 0xD6) ||
         (u >= 0xD8 && u <= 0xF6) || (u >= 0xF8 && u <= 0x2FF) || (u >= 0x370 && u <= 0x37D) ||
         (u >= 0x37F && u <= 0x1FFF) || (u >= 0x200C && u <= 0x200D) || (u >= 0x2070 && u <= 0x218F) ||
         (u >= 0x2C00 && u <= 0x2FEF) || (u >= 0x3001 && u <= 0xD7FF) || (u >= 0xF900 && u <= 0xFDCF) ||
         (u >= 0xFDF0 && u <= 0xFFFD);
}

bool IsNameChar(char16_t u) {
  return IsNameStart(u) || u == u'-' || u == u'.' || (u >= u'0' && u <= u'9') || u == 0xB7 ||
         (u >= 0x300 && u <= 0x36F) || (u >= 0x203F && u <= 0x2040);
}

}  // namespace

CString EscapeXmlAttribute(std::u16string_view value) { return Escape(value, true); }

CString EscapeXmlText(std::u16string_view text) { return Escape(text, false); }

bool IsXmlName(std::u16string_view name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const char16_t u = name[i];
    if (orvi::IsHighSurrogateUnit(u)) {
      // U+10000 to U+EFFFF: high surrogates D800 to DB7F, with a low one behind.
      if (u > 0xDB7F || i + 1 >= name.size() || !orvi::IsLowSurrogateUnit(name[i + 1])) return false;
      ++i;
      continue;
    }
    if (orvi::IsLowSurrogateUnit(u)) return false;
    if (i == 0 ? !IsNameStart(u) : !IsNameChar(u)) return false;
  }
  return true;
}
