#include "bench/fulltext/fts5_query.h"

#include <vector>

#include "platform/utf.h"

namespace {

constexpr int kMaxDepth = 200;

size_t CountCharacters(std::u16string_view text) {
  size_t count = 0;
  for (char16_t unit : text) count += !orvi::IsLowSurrogateUnit(unit);
  return count;
}

// A recursive reader of the subset: Expression = Operand {operator Operand}, Operand = term or
// "(" Expression ")".
class CFts5Translator {
 public:
  CFts5Translator(std::u16string_view query, Fts5Form form) : m_query(query), m_form(form) {}

  std::optional<std::string> Translate() {
    SkipBlanks();
    std::optional<std::string> match = Expression(0);
    SkipBlanks();
    if (!match || m_at != m_query.size()) return std::nullopt;
    return match;
  }

 private:
  static bool IsOperator(char16_t unit) {
    return std::u16string_view(u" %()*+-|\\\u226E\u226F\u4DBC").find(unit) != std::u16string_view::npos;
  }
  void SkipBlanks() {
    while (m_at < m_query.size() && m_query[m_at] == u' ') ++m_at;
  }

  std::optional<std::string> Expression(int depth) {
    std::optional<std::string> result = Operand(depth);
    while (result) {
      const bool blank = m_at < m_query.size() && m_query[m_at] == u' ';
      SkipBlanks();
      if (m_at == m_query.size() || m_query[m_at] == u')') return result;
      const char16_t unit = m_query[m_at];
      const char* op = unit == u'+' ? " AND " : unit == u'|' ? " OR " : unit == u'-' ? " NOT " : nullptr;
      if (op) {
        ++m_at;
        SkipBlanks();
      } else if (blank && !IsOperator(unit) && !m_lastWasGroup) {
        op = " AND ";  // a blank between two terms
      } else {
        return std::nullopt;
      }
      const std::optional<std::string> right = Operand(depth);
      if (!right) return std::nullopt;
      result = "(" + *result + op + *right + ")";
    }
    return std::nullopt;
  }

  std::optional<std::string> Operand(int depth) {
    if (m_at < m_query.size() && m_query[m_at] == u'(') {
      if (depth >= kMaxDepth) return std::nullopt;
      ++m_at;
      SkipBlanks();
      std::optional<std::string> inner = Expression(depth + 1);
      if (!inner || m_at >= m_query.size() || m_query[m_at] != u')') return std::nullopt;
      ++m_at;
      m_lastWasGroup = true;
      return inner;
    }
    const size_t start = m_at;
    while (m_at < m_query.size() && !IsOperator(m_query[m_at])) ++m_at;
    const std::u16string_view term = m_query.substr(start, m_at - start);
    if (term.empty() || (m_at < m_query.size() && m_query[m_at] != u' ' && m_query[m_at] != u'+' &&
                         m_query[m_at] != u'|' && m_query[m_at] != u'-' && m_query[m_at] != u')')) {
      return std::nullopt;
    }
    if (m_form == Fts5Form::kTrigram && CountCharacters(term) < 3) return std::nullopt;
    m_lastWasGroup = false;
    std::string phrase =
        orvi::Utf16ToUtf8(m_form == Fts5Form::kPerCharacter ? SpacedCharacters(term) : std::u16string(term));
    std::string quoted = "\"";
    for (char c : phrase) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
  }

  std::u16string_view m_query;
  Fts5Form m_form;
  size_t m_at = 0;
  bool m_lastWasGroup = false;  // a blank after ")" joins nothing in the query language
};

}  // namespace

std::optional<std::string> ToFts5Match(std::u16string_view query, Fts5Form form) {
  return CFts5Translator(query, form).Translate();
}

std::u16string SpacedCharacters(std::u16string_view text) {
  std::u16string spaced;
  for (char16_t unit : text) {
    if (!spaced.empty() && !orvi::IsLowSurrogateUnit(unit)) spaced += u' ';
    spaced += unit;
  }
  return spaced;
}
