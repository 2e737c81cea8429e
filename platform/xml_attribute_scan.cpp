// The scan reads UTF-16 as it comes, in one pass. It gives up, rather
// than refuse, on anything malformed as well as on anything outside its subset: the parse then
// answers, so the scan never has to match the parse's reasons or its quirks, only its values.
#include <algorithm>
#include <array>
#include <string>

#include "platform/utf.h"
#include "platform/xml_ascii_name.h"
#include "platform/xml_attribute_read.h"

namespace orvi::xml {

namespace {

// Far inside the parse's limits on names, texts, depth and lookahead, in UTF-8 too.
constexpr size_t kMaxUnits = size_t{1} << 20;
constexpr size_t kMaxNameUnits = 1000;
constexpr size_t kMaxDepth = 128;
constexpr size_t kMaxAttributes = 64;

constexpr bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }
constexpr bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
constexpr bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A unit from '@' up to the first surrogate: a character XML allows that is no markup.
bool IsPlainUnit(char16_t c) { return c >= 0x40 && c < 0xD800; }

// IsPlainUnit, or one from U+0020 that is no markup in a value ('<', '&' and the quotes).
constexpr std::array<bool, 0x40> kPlainValueUnits = [] {
  std::array<bool, 0x40> units{};
  for (char16_t c = 0x20; c < 0x40; ++c) units[c] = c != u'<' && c != u'&' && c != u'"' && c != u'\'';
  return units;
}();
bool IsPlainValueUnit(char16_t c) { return c < 0x40 ? kPlainValueUnits[c] : c < 0xD800; }

// The position after the character at when XML allows it (a surrogate only as half of a pair);
// null otherwise.
const char16_t* PassCharacter(const char16_t* at, const char16_t* end) {
  const char16_t c = *at;
  if (c < 0x20) return c == u'\t' || c == u'\n' || c == u'\r' ? at + 1 : nullptr;
  if (c < 0xD800) return at + 1;
  if (c >= 0xFFFE || IsLowSurrogateUnit(c)) return nullptr;
  if (!IsHighSurrogateUnit(c)) return at + 1;
  return at + 1 < end && IsLowSurrogateUnit(at[1]) ? at + 2 : nullptr;
}

bool IsXmlCodePoint(char32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

int DigitOf(char16_t c, bool hex) {
  if (IsDigit(c)) return c - u'0';
  if (!hex) return -1;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Reads the reference whose '&' is at: a predefined entity or a character reference to a character
// XML allows. The position after it, or null for anything else.
const char16_t* ReadReference(const char16_t* at, const char16_t* end, char32_t* code) {
  ++at;
  if (at < end && *at == u'#') {
    ++at;
    const bool hex = at < end && *at == u'x';
    if (hex) ++at;
    char32_t value = 0;
    int digits = 0;
    for (; at < end && *at != u';'; ++at) {
      const int digit = DigitOf(*at, hex);
      if (digit < 0 || ++digits > 8) return nullptr;
      value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    }
    if (digits == 0 || at == end || !IsXmlCodePoint(value)) return nullptr;
    *code = value;
    return at + 1;
  }
  static constexpr std::pair<std::u16string_view, char16_t> kEntities[] = {
      {u"lt;", u'<'}, {u"gt;", u'>'}, {u"amp;", u'&'}, {u"apos;", u'\''}, {u"quot;", u'"'}};
  const std::u16string_view rest(at, static_cast<size_t>(end - at));
  for (const auto& [entity, character] : kEntities) {
    if (rest.starts_with(entity)) {
      *code = character;
      return at + entity.size();
    }
  }
  return nullptr;
}

// An attribute's value as XML reads it, in *out: references replaced, and each TAB, LF, CR and
// CR-LF a space (the parse has no document type, so every attribute is of type CDATA).
void ReadValueText(const char16_t* at, const char16_t* end, std::u16string* out) {
  std::u16string& value = *out;
  value.clear();
  while (at < end) {
    const char16_t c = *at;
    if (c == u'&') {
      char32_t code = 0;
      at = ReadReference(at, end, &code);
      if (code > 0xFFFF) {
        code -= 0x10000;
        value += static_cast<char16_t>(0xD800 + (code >> 10));
        value += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
      } else {
        value += static_cast<char16_t>(code);
      }
      continue;
    }
    ++at;
    if (c == u'\r' && at < end && *at == u'\n') ++at;
    value += c == u'\t' || c == u'\n' || c == u'\r' ? u' ' : c;
  }
}

// Every unit the scan passes is checked: names and markup are ASCII, and the texts of values,
// character data and comments go through PassCharacter.
class CAttributeScan {
 public:
  CAttributeScan(std::u16string_view text, const AttributeQuery& query, CXmlAttributeTable* found)
      : m_at(text.data()), m_end(text.data() + text.size()), m_query(query), m_found(found) {}

  bool Read() {
    if (m_at < m_end && *m_at == 0xFEFF) ++m_at;
    if (At(u"<?xml") && m_end - m_at > 5 && IsBlank(m_at[5]) && !ReadDeclaration()) return false;
    if (!ReadMisc() || m_at == m_end || !ReadStartTag()) return false;
    while (!m_open.empty()) {
      if (!ReadCharData() || m_at == m_end) return false;
      if (At(u"</")) {
        if (!ReadEndTag()) return false;
      } else if (At(u"<!--")) {
        if (!ReadComment()) return false;
      } else if (!ReadStartTag()) {
        return false;
      }
    }
    return ReadMisc() && m_at == m_end;
  }

 private:
  struct Attribute {
    std::u16string_view name;
    const char16_t* value;
    const char16_t* valueEnd;
    bool plain;  // no reference and no white space other than blanks: the value is the text itself

    std::u16string_view Text() const { return {value, static_cast<size_t>(valueEnd - value)}; }
  };
  struct OpenElement {
    std::u16string_view name;
    bool isParent;  // named as the query's parent
  };

  bool At(std::u16string_view s) const {
    return static_cast<size_t>(m_end - m_at) >= s.size() && std::equal(s.begin(), s.end(), m_at);
  }

  size_t SkipBlanks() {
    const char16_t* start = m_at;
    while (m_at < m_end && IsBlank(*m_at)) ++m_at;
    return static_cast<size_t>(m_at - start);
  }

  // A name that needs no namespace and no reserved prefix: what follows it must not be able to
  // continue a name the parse would read.
  bool ReadName(std::u16string_view* name) {
    const char16_t* start = m_at;
    m_at = SkipAsciiName(m_at, m_end);
    if (m_at == start) return false;
    if (m_at < m_end && (*m_at == u':' || *m_at >= 0x80)) return false;
    *name = std::u16string_view(start, static_cast<size_t>(m_at - start));
    if (name->size() > kMaxNameUnits) return false;
    // Names that start with "xml" in any case are reserved ("xmlns" among them).
    const bool reserved = name->size() >= 3 && ((*name)[0] | 0x20) == u'x' && ((*name)[1] | 0x20) == u'm' &&
                          ((*name)[2] | 0x20) == u'l';
    return !reserved;
  }

  // name, '=' with blanks about it, and a quoted value without markup.
  bool ReadPseudoAttribute(std::u16string_view name, std::u16string_view* value) {
    if (!At(name)) return false;
    m_at += name.size();
    SkipBlanks();
    if (m_at == m_end || *m_at != u'=') return false;
    ++m_at;
    SkipBlanks();
    if (m_at == m_end || (*m_at != u'"' && *m_at != u'\'')) return false;
    const char16_t* close = std::find(m_at + 1, m_end, *m_at);
    if (close == m_end) return false;
    *value = std::u16string_view(m_at + 1, static_cast<size_t>(close - m_at - 1));
    m_at = close + 1;
    return true;
  }

  static bool IsEncodingName(std::u16string_view name) {
    return !name.empty() && IsAsciiLetter(name[0]) && std::all_of(name.begin(), name.end(), [](char16_t c) {
      return IsAsciiLetter(c) || IsDigit(c) || c == u'.' || c == u'_' || c == u'-';
    });
  }

  // "<?xml" and a blank are at: version 1.0, then optionally an encoding and a standalone flag.
  bool ReadDeclaration() {
    m_at += 5;
    SkipBlanks();
    std::u16string_view value;
    if (!ReadPseudoAttribute(u"version", &value) || value != u"1.0") return false;
    size_t blanks = SkipBlanks();
    if (blanks && At(u"encoding")) {
      if (!ReadPseudoAttribute(u"encoding", &value) || !IsEncodingName(value)) return false;
      blanks = SkipBlanks();
    }
    if (blanks && At(u"standalone")) {
      if (!ReadPseudoAttribute(u"standalone", &value) || (value != u"yes" && value != u"no")) return false;
      SkipBlanks();
    }
    if (!At(u"?>")) return false;
    m_at += 2;
    return true;
  }

  // "<!--" is at; its text holds no "--" and, unless empty, does not start with '-'.
  bool ReadComment() {
    m_at += 4;
    const std::u16string_view rest(m_at, static_cast<size_t>(m_end - m_at));
    const size_t close = rest.find(u"--");
    if ((close != 0 && rest.starts_with(u"-")) || close == std::u16string_view::npos ||
        rest.substr(close).substr(0, 3) != u"-->") {
      return false;
    }
    const char16_t* textEnd = m_at + close;
    for (const char16_t* at = m_at; at < textEnd;) {
      at = PassCharacter(at, textEnd);
      if (!at) return false;
    }
    m_at += close + 3;
    return true;
  }

  // Blanks and comments, up to the end or a '<' of anything else but a declaration or an
  // instruction.
  bool ReadMisc() {
    for (;;) {
      SkipBlanks();
      if (!At(u"<!--")) return m_at == m_end || (At(u"<") && m_end - m_at > 1 && m_at[1] != u'!' && m_at[1] != u'?');
      if (!ReadComment()) return false;
    }
  }

  // Text up to the next '<': references known, no "]]>".
  bool ReadCharData() {
    const char16_t* start = m_at;
    while (m_at < m_end && *m_at != u'<') {
      const char16_t c = *m_at;
      if (IsPlainUnit(c)) {
        ++m_at;
        continue;
      }
      if (c == u'&') {
        char32_t code = 0;
        m_at = ReadReference(m_at, m_end, &code);
      } else if (c == u'>' && m_at - start >= 2 && m_at[-1] == u']' && m_at[-2] == u']') {
        return false;
      } else {
        m_at = PassCharacter(m_at, m_end);
      }
      if (!m_at) return false;
    }
    return true;
  }

  // The quote is at.
  bool ReadValue(Attribute* attribute) {
    const char16_t quote = *m_at++;
    attribute->value = m_at;
    attribute->plain = true;
    for (;;) {
      if (m_at == m_end) return false;
      const char16_t c = *m_at;
      if (IsPlainValueUnit(c)) {
        ++m_at;
        continue;
      }
      if (c == quote) break;
      if (c == u'<') return false;
      if (c == u'&' || c == u'\t' || c == u'\n' || c == u'\r') attribute->plain = false;
      if (c == u'&') {
        char32_t code = 0;
        m_at = ReadReference(m_at, m_end, &code);
      } else {
        m_at = PassCharacter(m_at, m_end);
      }
      if (!m_at) return false;
    }
    attribute->valueEnd = m_at++;
    return true;
  }

  // '<' and a name are at.
  bool ReadStartTag() {
    ++m_at;
    std::u16string_view name;
    if (!ReadName(&name)) return false;
    m_attributes.clear();
    bool empty = false;
    for (;;) {
      const size_t blanks = SkipBlanks();
      if (m_at == m_end) return false;
      if (*m_at == u'>') {
        ++m_at;
        break;
      }
      if (At(u"/>")) {
        m_at += 2;
        empty = true;
        break;
      }
      if (blanks == 0 || m_attributes.size() == kMaxAttributes) return false;
      Attribute& attribute = m_attributes.emplace_back();
      if (!ReadName(&attribute.name)) return false;
      SkipBlanks();
      if (m_at == m_end || *m_at != u'=') return false;
      ++m_at;
      SkipBlanks();
      if (m_at == m_end || (*m_at != u'"' && *m_at != u'\'') || !ReadValue(&attribute)) return false;
      for (size_t i = 0; i + 1 < m_attributes.size(); ++i) {
        if (m_attributes[i].name == attribute.name) return false;
      }
    }
    const bool underParent = m_query.parentName.empty() || (!m_open.empty() && m_open.back().isParent);
    if (name == m_query.name && underParent) Record();
    if (!empty) {
      if (m_open.size() == kMaxDepth) return false;
      m_open.push_back({name, name == m_query.parentName});
    }
    return true;
  }

  // "</" is at.
  bool ReadEndTag() {
    m_at += 2;
    std::u16string_view name;
    if (!ReadName(&name) || name != m_open.back().name) return false;
    SkipBlanks();
    if (m_at == m_end || *m_at != u'>') return false;
    ++m_at;
    m_open.pop_back();
    return true;
  }

  void Record() {
    m_found->AddRow();
    for (const Attribute& attribute : m_attributes) {
      for (size_t k = 0; k < m_query.attributes.size(); ++k) {
        if (attribute.name != m_query.attributes[k]) continue;
        if (attribute.plain) {
          m_found->SetPartOfText(k, attribute.Text());
        } else {
          ReadValueText(attribute.value, attribute.valueEnd, &m_value);
          m_found->SetCopy(k, m_value);
        }
        break;
      }
    }
  }

  const char16_t* m_at;
  const char16_t* m_end;
  const AttributeQuery& m_query;
  CXmlAttributeTable* m_found;
  std::u16string m_value;  // a value read, before the table copies it
  std::vector<Attribute> m_attributes;
  std::vector<OpenElement> m_open;
};

}  // namespace

bool ScanElementAttributes(std::u16string_view text, const AttributeQuery& query, size_t maxBytes,
                           CXmlAttributeTable* found) {
  found->Reset(text, query.attributes.size());
  // Each unit is at most three bytes of UTF-8: within the cap then, whatever the text.
  if (text.empty() || text.size() > kMaxUnits || text.size() > maxBytes / 3) return false;
  if (CAttributeScan(text, query, found).Read()) return true;
  found->Reset(text, query.attributes.size());
  return false;
}

}  // namespace orvi::xml
