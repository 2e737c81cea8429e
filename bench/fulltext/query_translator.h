// The subset of the query language the FTS5 anchors answer, read into any form of expression:
// terms joined by "+" or a blank (and), "|" (or) and "-" (not), with parentheses, grouped from the
// left as the query language groups them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace bench {

// Translator::Node is the form built; translator.Term(text) makes a node of one term (nullopt
// when it cannot), translator.Join(op, left, right) joins two with op '+', '|' or '-'. With
// distances, "%" and "*" with their digits stay inside a term for Term to read. nullopt for
// everything else (options, escapes, a leading not, a term Term refuses). Pure; any thread.
template <typename Translator>
std::optional<typename Translator::Node> TranslateQuery(std::u16string_view query, Translator& translator,
                                                        bool distances) {
  using Node = typename Translator::Node;
  constexpr int kMaxDepth = 200;
  size_t at = 0;
  bool lastWasGroup = false;  // a blank after ")" joins nothing in the query language
  const std::u16string_view operators = distances ? std::u16string_view(u" ()+-|\\\u226E\u226F\u4DBC")
                                                  : std::u16string_view(u" %()*+-|\\\u226E\u226F\u4DBC");
  auto isOperator = [&](char16_t unit) { return operators.find(unit) != std::u16string_view::npos; };
  auto skipBlanks = [&] {
    while (at < query.size() && query[at] == u' ') ++at;
  };
  auto expression = [&](auto& self, int depth) -> std::optional<Node> {
    auto operand = [&]() -> std::optional<Node> {
      if (at < query.size() && query[at] == u'(') {
        if (depth >= kMaxDepth) return std::nullopt;
        ++at;
        skipBlanks();
        std::optional<Node> inner = self(self, depth + 1);
        if (!inner || at >= query.size() || query[at] != u')') return std::nullopt;
        ++at;
        lastWasGroup = true;
        return inner;
      }
      const size_t start = at;
      while (at < query.size() && !isOperator(query[at])) ++at;
      const std::u16string_view term = query.substr(start, at - start);
      const bool endsWell = at == query.size() ||
                            std::u16string_view(u" +|-)").find(query[at]) != std::u16string_view::npos;
      if (term.empty() || !endsWell) {
        return std::nullopt;
      }
      lastWasGroup = false;
      return translator.Term(term);
    };
    std::optional<Node> result = operand();
    while (result) {
      const bool blank = at < query.size() && query[at] == u' ';
      skipBlanks();
      if (at == query.size() || query[at] == u')') return result;
      char16_t op = query[at];
      if (op == u'+' || op == u'|' || op == u'-') {
        ++at;
        skipBlanks();
      } else if (blank && !isOperator(op) && !lastWasGroup) {
        op = u'+';  // a blank between two terms
      } else {
        return std::nullopt;
      }
      std::optional<Node> right = operand();
      if (!right) return std::nullopt;
      result = translator.Join(op, std::move(*result), std::move(*right));
    }
    return std::nullopt;
  };
  skipBlanks();
  std::optional<Node> node = expression(expression, 0);
  skipBlanks();
  if (!node || at != query.size()) return std::nullopt;
  return node;
}

}  // namespace bench
