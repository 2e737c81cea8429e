#include "common/xml_escape.h"

#include "platform/utf.h"

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The units of the character at text[i] when XML can hold it: 2 for a surrogate pair, 1 for a
// single unit; 0 for a unit it cannot hold (other controls, U+FFFE, U+FFFF, a lone surrogate).
size_t XmlCharacterUnits(std::u16string_view text, size_t i) {
  const char16_t u = text[i];
  if (orvi::IsHighSurrogateUnit(u) && i + 1 < text.size() && orvi::IsLowSurrogateUnit(text[i + 1])) return 2;
  if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF ||
      orvi::IsHighSurrogateUnit(u) || orvi::IsLowSurrogateUnit(u)) {
    return 0;
  }
  return 1;
}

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
    const size_t units = XmlCharacterUnits(text, i);
    if (units == 0) {
      out += kReplacement;
    } else {
      out += text.substr(i, units);
      i += units - 1;
    }
  }
  return CString(std::move(out));
}

bool IsXmlCharacter(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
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

CString RemoveNonXmlUnits(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const size_t units = XmlCharacterUnits(text, i);
    out += text.substr(i, units);
    i += units ? units : 1;
  }
  return CString(std::move(out));
}

bool IsXmlReference(std::u16string_view reference) {
  if (reference.size() < 3 || reference.front() != u'&' || reference.back() != u';') return false;
  const std::u16string_view body = reference.substr(1, reference.size() - 2);
  if (body == u"amp" || body == u"lt" || body == u"gt" || body == u"quot" || body == u"apos") return true;
  if (body.size() < 2 || body[0] != u'#') return false;
  const bool hex = body[1] == u'x';
  const std::u16string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty()) return false;
  char32_t value = 0;
  for (const char16_t u : digits) {
    int digit = -1;
    if (u >= u'0' && u <= u'9') digit = u - u'0';
    if (hex && u >= u'a' && u <= u'f') digit = u - u'a' + 10;
    if (hex && u >= u'A' && u <= u'F') digit = u - u'A' + 10;
    if (digit < 0) return false;
    value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    if (value > 0x10FFFF) return false;  // stops before the sum can overflow
  }
  return IsXmlCharacter(value);
}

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
