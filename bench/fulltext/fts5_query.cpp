/*
 * Turns a query into an FTS5 MATCH string: ToFts5Match hands bench::TranslateQuery a translator
 * whose Term makes each leaf a quoted phrase and whose Join combines two finished strings.
 */
#include "bench/fulltext/fts5_query.h"

#include <vector>

#include "bench/fulltext/query_translator.h"
#include "platform/utf.h"

namespace {

size_t CountCharacters(std::u16string_view text) {
  size_t count = 0;
  for (char16_t unit : text) count += !orvi::IsLowSurrogateUnit(unit);
  return count;
}

// Each term a quoted phrase, joined by FTS5's operators.
struct CPhraseTranslator {
  using Node = std::string;
  Fts5Form form;

  std::optional<Node> Term(std::u16string_view term) const {
    if (form == Fts5Form::kTrigram && CountCharacters(term) < 3) return std::nullopt;
    return QuotedPhrase(
        orvi::Utf16ToUtf8(form == Fts5Form::kPerCharacter ? SpacedCharacters(term) : std::u16string(term)));
  }
  static Node Join(char16_t op, Node left, Node right) {
    // FTS5 binds AND tighter than OR, so the parentheses keep the left-to-right grouping: a|b+c
    // becomes (("a" OR "b") AND "c").
    return "(" + left + (op == u'+' ? " AND " : op == u'|' ? " OR " : " NOT ") + right + ")";
  }
};

}  // namespace

std::optional<std::string> ToFts5Match(std::u16string_view query, Fts5Form form) {
  CPhraseTranslator translator{form};
  return bench::TranslateQuery(query, translator, false);
}

std::string QuotedPhrase(std::string_view text) {
  std::string quoted = "\"";
  // a"b becomes "a""b"; a single quote mark inside would end the phrase early.
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::u16string SpacedCharacters(std::u16string_view text) {
  std::u16string spaced;
  for (char16_t unit : text) {
    // A low surrogate gets no blank before it, so a surrogate pair stays one character.
    if (!spaced.empty() && !orvi::IsLowSurrogateUnit(unit)) spaced += u' ';
    spaced += unit;
  }
  return spaced;
}
