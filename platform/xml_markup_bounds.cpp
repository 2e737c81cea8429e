#include "platform/xml_markup_bounds.h"

#include <array>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvi::xml {

namespace {

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// True for "xmlns" and "xmlns:prefix", the names of namespace declarations.
bool IsNamespaceDeclaration(std::string_view name) {
  return name.substr(0, 5) == "xmlns" && (name.size() == 5 || name[5] == ':');
}

// The bytes that PassToOutsideQuotes acts on.
constexpr std::array<bool, 256> kMarks = [] {
  std::array<bool, 256> marks{};
  for (const char c : {'=', '"', '\'', '>', '['}) marks[static_cast<unsigned char>(c)] = true;
  return marks;
}();

// Reads markup from a position on; every step is a single pass forward.
class MarkupCursor {
 public:
  explicit MarkupCursor(std::string_view markup) : m_markup(markup) {}

  // Moves past the next '<'; false when there is none.
  bool PassNextTagOpen() { return PassText("<"); }
  // Moves past text when it follows, else stays.
  bool Take(std::string_view text) {
    if (m_markup.substr(m_at, text.size()) != text) return false;
    m_at += text.size();
    return true;
  }
  // Moves past the next occurrence of text; to the end when there is none.
  bool PassText(std::string_view text) {
    const size_t found = m_markup.find(text, m_at);
    m_at = found == std::string_view::npos ? m_markup.size() : found + text.size();
    return found != std::string_view::npos;
  }
  // Moves to the first '>' (or '[' too, when stopAtBracket) that stands outside a quoted
  // literal, or to the end. Gives the count of the quoted literals passed and of the '=' outside
  // them, and of those '=' the ones after a namespace declaration's name.
  void PassToOutsideQuotes(bool stopAtBracket, size_t* literals, size_t* equalSigns, size_t* declarations) {
    *literals = *equalSigns = *declarations = 0;
    size_t floor = m_at;  // a name lies after the last quoted literal or '=': each unit is read back once
    while (m_at < m_markup.size()) {
      // Names and blanks between the marks are passed over by the table alone.
      while (m_at < m_markup.size() && !kMarks[static_cast<unsigned char>(m_markup[m_at])]) ++m_at;
      if (m_at == m_markup.size()) return;
      const char c = m_markup[m_at];
      if (c == '>' || (c == '[' && stopAtBracket)) return;
      ++m_at;
      if (c == '=') {
        ++*equalSigns;
        size_t end = m_at - 1;
        while (end > floor && IsXmlBlank(m_markup[end - 1])) --end;
        size_t begin = end;
        while (begin > floor && !IsXmlBlank(m_markup[begin - 1])) --begin;
        if (IsNamespaceDeclaration(m_markup.substr(begin, end - begin))) ++*declarations;
        floor = m_at;
      } else if (c == '"' || c == '\'') {
        ++*literals;
        PassText(std::string_view(&c, 1));
        floor = m_at;
      }
    }
  }
  // True when the character before the position is c.
  bool After(char c) const { return m_at > 0 && m_markup[m_at - 1] == c; }

 private:
  std::string_view m_markup;
  size_t m_at = 0;
};

// The '=', '"' and '\'' of markup: every attribute written has its '=', every default value of
// the document type its quote.
size_t CountAttributeMarks(std::string_view markup) {
  size_t marks = 0, i = 0;
#if defined(__SSE2__)
  const __m128i equals = _mm_set1_epi8('='), quote = _mm_set1_epi8('"'), apostrophe = _mm_set1_epi8('\'');
  for (; i + 16 <= markup.size(); i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(markup.data() + i));
    const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(block, equals),
                                      _mm_or_si128(_mm_cmpeq_epi8(block, quote), _mm_cmpeq_epi8(block, apostrophe)));
    marks += static_cast<size_t>(__builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(hits))));
  }
#endif
  for (; i < markup.size(); ++i) marks += markup[i] == '=' || markup[i] == '"' || markup[i] == '\'';
  return marks;
}

// True when markup holds too few marks for any element to pass a bound, which a quick count
// tells for most documents: the walk below counts no attribute, default or namespace
// declaration without its '=', its quote or its "xmlns".
bool TooFewMarksToPass(std::string_view markup, const MarkupBounds& bounds) {
  if (CountAttributeMarks(markup) > bounds.attributesPerElement) return false;
  size_t declarations = 0;
  for (size_t at = markup.find("xmlns"); at != std::string_view::npos; at = markup.find("xmlns", at + 5)) {
    if (++declarations > bounds.namespacesInScope) return false;
  }
  return true;
}

}  // namespace

bool ExceedsMarkupBounds(std::string_view markup, const MarkupBounds& bounds) {
  if (TooFewMarksToPass(markup, bounds)) return false;
  MarkupCursor cursor(markup);
  size_t defaults = 0;  // default values declared by the document type
  size_t inScope = 0;   // namespace declarations of the open elements
  // The namespace declarations of each open element that has any, with the element's depth.
  struct Scope {
    size_t depth, declarations;
  };
  std::vector<Scope> scopes;
  size_t depth = 0;
  size_t literals = 0, equalSigns = 0, declarations = 0;
  while (cursor.PassNextTagOpen()) {
    if (cursor.Take("!--")) {
      cursor.PassText("-->");
    } else if (cursor.Take("![CDATA[")) {
      cursor.PassText("]]>");
    } else if (cursor.Take("?")) {
      cursor.PassText("?>");
    } else if (cursor.Take("!")) {
      // A declaration. One that opens an internal subset ends at its '[': the declarations,
      // comments and instructions inside are read by this loop.
      const bool attributeList = cursor.Take("ATTLIST");
      cursor.PassToOutsideQuotes(true, &literals, &equalSigns, &declarations);
      if (attributeList) defaults += literals;  // each default value is one quoted literal
    } else if (cursor.Take("/")) {
      cursor.PassText(">");
      if (depth > 0) --depth;
      if (!scopes.empty() && scopes.back().depth > depth) {
        inScope -= scopes.back().declarations;
        scopes.pop_back();
      }
    } else {
      // A start tag: one '=' outside the quoted values per attribute.
      cursor.PassToOutsideQuotes(false, &literals, &equalSigns, &declarations);
      if (equalSigns > bounds.attributesPerElement || defaults > bounds.attributesPerElement - equalSigns) return true;
      if (declarations > bounds.namespacesInScope - inScope) return true;
      if (cursor.After('/')) continue;  // an empty element: its declarations end with it
      ++depth;
      if (declarations > 0) {
        inScope += declarations;
        scopes.push_back({depth, declarations});
      }
    }
  }
  return false;
}

}  // namespace orvi::xml
