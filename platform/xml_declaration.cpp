/*
 * Converts between the head of a document and an XmlDeclaration: one function walks the
 * pseudo-attributes from left to right into the struct, the other writes the struct back in a
 * fixed order with double quotes, so the original quotes and spacing are not kept.
 */
#include "platform/xml_declaration.h"

#include "platform/utf.h"

namespace orvi {

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

XmlDeclaration ReadXmlDeclaration(std::u16string_view head) {
  XmlDeclaration d;
  if (!head.empty() && head[0] == 0xFEFF) head.remove_prefix(1);
  // The size test keeps head[5] in range, and the blank keeps out other instructions such as
  // "<?xml-stylesheet".
  if (head.size() < 6 || head.substr(0, 5) != u"<?xml" || !IsBlank(head[5])) return d;
  const size_t end = head.find(u"?>");
  if (end == std::u16string_view::npos) return d;
  d.present = true;
  std::u16string_view rest = head.substr(5, end - 5);
  // Pseudo-attributes name = 'value' or "value".
  size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    const size_t nameStart = i;
    while (i < rest.size() && rest[i] != u'=' && !IsBlank(rest[i])) ++i;
    const std::u16string_view name = rest.substr(nameStart, i - nameStart);
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    // Trailing blanks also end the loop here, with an empty name; values already read stay, and
    // present remains true.
    if (i >= rest.size() || rest[i] != u'=') break;
    ++i;
    while (i < rest.size() && IsBlank(rest[i])) ++i;
    if (i >= rest.size() || (rest[i] != u'"' && rest[i] != u'\'')) break;
    const char16_t quote = rest[i++];
    const size_t valueEnd = rest.find(quote, i);
    if (valueEnd == std::u16string_view::npos) break;
    const std::string value = Utf16ToUtf8(rest.substr(i, valueEnd - i));
    // Unknown names are skipped, and a repeated name keeps its last value.
    if (name == u"version") d.version = value;
    if (name == u"encoding") d.encoding = value;
    if (name == u"standalone") d.standalone = value;
    // No blank is required next, so version='1.0'encoding='UTF-8' gives both values.
    i = valueEnd + 1;
  }
  return d;
}

std::string XmlDeclarationText(const XmlDeclaration& d, bool withEncoding) {
  if (!d.present) return std::string();
  std::string text = "<?xml version=\"" + (d.version.empty() ? "1.0" : d.version) + "\"";
  if (withEncoding && !d.encoding.empty()) text += " encoding=\"" + d.encoding + "\"";
  if (!d.standalone.empty()) text += " standalone=\"" + d.standalone + "\"";
  return text + "?>";
}

}  // namespace orvi
