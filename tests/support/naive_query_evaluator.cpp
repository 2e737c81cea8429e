/*
 * Answers full-text queries by scanning every document directly, as a plain reference to compare
 * an index with. The constructor turns the documents into one array of code points plus a list of
 * markup elements. Evaluate cuts the query into tokens, parses them into a tree of groups and
 * phrases, and CNaiveEvaluation walks that tree, giving one flag per document at each level.
 * Options written in the query travel down the tree to the phrases they cover. Whatever the
 * evaluator does not model is refused with a reason, so that a caller can tell it from an empty
 * answer.
 */
#include "tests/support/naive_query_evaluator.h"

#include <algorithm>
#include <cassert>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/utf.h"
#include "tests/support/brute_force_fuzzy.h"

namespace orvi::test {
namespace {

// The text of an option stands between these two characters.
constexpr char16_t kOptionOpen = 0x226E;
constexpr char16_t kOptionClose = 0x226F;
constexpr char16_t kAnyStandIn = 0x4DBC;  // the term character read as any character
// Negative, so it cannot clash with a value from ReadCodePoint.
constexpr int32_t kAnyNode = -1;          // a segment node that matches every character
// Bounds the recursion of the parser and of the evaluation. A deeper query is reported as one that
// cannot be evaluated, not as one that fails to parse.
constexpr int kMaxDepth = 200;
constexpr int kMaxDistance = 100;
constexpr int kDefaultVariantMask = 4096;
constexpr size_t kMaxOptionUnits = 100;  // option texts this long or longer are dropped
constexpr size_t kMaxFuzzyNodes = 64;    // longer segments are matched exactly

// Tags the document reader renames or may skip, so that their marks depend on how an index
// reads its documents.
const std::u16string_view kSpecialTags[] = {u"pb", u"bb", u"lb", u"sb", u"dec", u"注文", u"校勘记"};

// kBlank exists in the first pass of Tokenize and never reaches the parser. kEnd closes the token
// list.
enum class Tok { kBlank, kAnd, kOr, kNot, kOpen, kClose, kTerm, kAny, kDistance, kOption, kEnd };

struct Token {
  Tok kind;
  std::u16string text;  // term characters or option text
  int distance = 0;
};

// These units end a term; everything else in a query, digits included, is term text.
bool IsOperatorUnit(char16_t unit) {
  return std::u16string_view(u" %()*+-|").find(unit) != std::u16string_view::npos || unit == kOptionOpen ||
         unit == kOptionClose;
}

bool IsDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// The code point at *at, a surrogate pair taken whole; *at moves past it.
int32_t ReadCodePoint(std::u16string_view text, size_t* at) {
  // The pair D842 DFB7 gives 0x10000 + (0x42 << 10) + 0x3B7 = 0x20BB7. A surrogate without its
  // partner is returned as its own value.
  const char16_t unit = text[(*at)++];
  if (IsHighSurrogateUnit(unit) && *at < text.size() && IsLowSurrogateUnit(text[*at])) {
    return 0x10000 + ((unit - 0xD800) << 10) + (text[(*at)++] - 0xDC00);
  }
  return unit;
}

// A distance from its digits: 100 for none, capped at 100, raised to 1.
int DistanceOf(std::u16string_view digits) {
  if (digits.empty()) return kMaxDistance;
  int value = 0;
  // Capping at each digit keeps value from overflowing however long the number is: "250" goes 2,
  // 25, 100. "0" is raised to 1 afterwards.
  for (char16_t digit : digits) value = std::min(value * 10 + (digit - u'0'), kMaxDistance);
  return std::max(value, 1);
}

// Works in two passes: the first cuts the text into raw tokens, the second settles what each blank
// means, which needs the tokens on both sides.
std::vector<Token> Tokenize(std::u16string_view query) {
  std::vector<Token> raw;
  size_t i = 0;
  while (i < query.size()) {
    const char16_t unit = query[i];
    if (unit == u'%' || unit == u'*') {
      size_t end = i + 1;
      while (end < query.size() && IsDigit(query[end])) ++end;
      const std::u16string_view digits = query.substr(i + 1, end - i - 1);
      // "%" and "%1" stand for any one character. "%5" is a distance of 5, "*" a distance of 100
      // and "*1" a distance of 1. The digits are compared as text, so "%01" is a distance of 1 and
      // not an any character.
      if (unit == u'%' && (digits.empty() || digits == u"1")) {
        raw.push_back({Tok::kAny, {}});
      } else {
        raw.push_back({Tok::kDistance, {}, DistanceOf(digits)});
      }
      i = end;
    } else if (unit == kOptionOpen) {
      // Operators inside an option are plain text. An option that is not closed runs to the end of
      // the query.
      const size_t close = query.find(kOptionClose, i + 1);
      const size_t end = close == std::u16string_view::npos ? query.size() : close;
      raw.push_back({Tok::kOption, std::u16string(query.substr(i + 1, end - i - 1))});
      i = close == std::u16string_view::npos ? query.size() : close + 1;
    } else if (unit == kOptionClose) {
      // A closing mark without an opening one is ignored.
      ++i;
    } else if (IsOperatorUnit(unit)) {
      // Must cover each operator unit not handled above; one missing here would silently vanish
      // from the query.
      static constexpr std::pair<char16_t, Tok> kSingles[] = {{u' ', Tok::kBlank}, {u'(', Tok::kOpen},
                                                              {u')', Tok::kClose}, {u'+', Tok::kAnd},
                                                              {u'-', Tok::kNot},   {u'|', Tok::kOr}};
      for (const auto& [character, kind] : kSingles) {
        if (character == unit) raw.push_back({kind, {}});
      }
      ++i;
    } else {
      size_t end = i;
      while (end < query.size() && !IsOperatorUnit(query[end])) ++end;
      raw.push_back({Tok::kTerm, std::u16string(query.substr(i, end - i))});
      i = end;
    }
  }
  // A blank between two terms is an and; every other blank goes.
  std::vector<Token> tokens;
  // In "a  b" the first blank is followed by another blank and goes; the second stands between the
  // terms and becomes one and. In "a %b" the blank goes because an any token follows, which leaves
  // the single phrase "a%b".
  for (size_t k = 0; k < raw.size(); ++k) {
    if (raw[k].kind != Tok::kBlank) {
      tokens.push_back(std::move(raw[k]));
    } else if (!tokens.empty() && tokens.back().kind == Tok::kTerm && k + 1 < raw.size() &&
               raw[k + 1].kind == Tok::kTerm) {
      tokens.push_back({Tok::kAnd, {}});
    }
  }
  tokens.push_back({Tok::kEnd, {}});
  return tokens;
}

// The parsed query. A phrase is a first segment and, for each distance, the next segment: the
// distances group from the left.
struct Phrase {
  // There is one segment more than there are distances: "ab%5c*d" gives the segments ab, c and d
  // with the distances 5 and 100.
  std::vector<std::vector<int32_t>> segments;  // code points, kAnyNode for any character
  std::vector<int> distances;                  // distances[i] joins the parts before segment i + 1
};

// Declared ahead because operands and groups contain each other.
struct Group;

struct Operand {
  std::unique_ptr<Phrase> phrase;  // exactly one of phrase and group
  std::unique_ptr<Group> group;
  std::vector<std::u16string> options;  // in the order they were written
};

struct Group {
  // A leading minus inverts the first operand alone, not the whole group.
  bool negateFirst = false;
  std::vector<Operand> operands;
  std::vector<Tok> operators;  // operators[i] joins the result so far with operands[i + 1]
};

// A recursive descent parser: Expression reads operands and operators, Primary a parenthesised
// group or a phrase, String the distances in a phrase and TakeSegment the characters between them.
// The operators have no precedence and are stored in written order. A false return ends the parse,
// and the half-built tree must not be used.
class CQueryParser {
 public:
  explicit CQueryParser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

  // The check for kEnd rejects leftovers, such as a closing parenthesis without an opening one.
  bool Parse(Group* root) { return Expression(root, 0) && Peek().kind == Tok::kEnd; }
  bool TooDeep() const { return m_tooDeep; }

 private:
  // The index is held at the last token, kEnd, so looking past the end stays valid. The token list
  // must therefore not be empty.
  const Token& Peek() const { return m_tokens[std::min(m_next, m_tokens.size() - 1)]; }
  void Advance() { ++m_next; }

  bool Expression(Group* group, int depth) {
    if (Peek().kind == Tok::kNot) {
      group->negateFirst = true;
      Advance();
    }
    group->operands.emplace_back();
    if (!Primary(&group->operands.back(), depth)) return false;
    for (;;) {
      const Tok kind = Peek().kind;
      if (kind == Tok::kAnd || kind == Tok::kOr || kind == Tok::kNot) {
        Advance();
        Operand right;
        if (!Primary(&right, depth)) return false;
        // Options after an operand's closing parenthesis belong to the whole group, since Primary
        // has consumed the group by now.
        for (; Peek().kind == Tok::kOption; Advance()) right.options.push_back(Peek().text);
        group->operators.push_back(kind);
        group->operands.push_back(std::move(right));
      } else if (kind == Tok::kOption) {
        // Options after a right operand went to it, so only the first operand stands here.
        assert(group->operands.size() == 1);
        group->operands.front().options.push_back(Peek().text);
        Advance();
      } else {
        return true;
      }
    }
  }

  bool Primary(Operand* operand, int depth) {
    const Tok kind = Peek().kind;
    if (kind == Tok::kOpen) {
      // The outermost level has depth 0, so 200 nested parentheses pass and the 201st sets
      // m_tooDeep.
      if (depth >= kMaxDepth) {
        m_tooDeep = true;
        return false;
      }
      Advance();
      operand->group = std::make_unique<Group>();
      if (!Expression(operand->group.get(), depth + 1) || Peek().kind != Tok::kClose) return false;
      Advance();
      return true;
    }
    // A distance is let through here although no phrase can start with one; String then rejects it
    // because no character stands before it.
    if (kind != Tok::kTerm && kind != Tok::kAny && kind != Tok::kDistance) return false;
    operand->phrase = std::make_unique<Phrase>();
    return String(operand->phrase.get());
  }

  // "a*%5b" parses into the segments a, an empty one and b. The empty segment matches nothing, so
  // such a query is valid and finds no document.
  bool String(Phrase* phrase) {
    phrase->segments.emplace_back();
    TakeSegment(&phrase->segments.back());
    bool hasCharacter = false;
    while (Peek().kind == Tok::kDistance) {
      // hasCharacter carries over from earlier segments, so looking at the newest one is enough:
      // "%*b" fails, while "a*%*b" passes.
      for (int32_t code : phrase->segments.back()) hasCharacter |= code != kAnyNode;
      if (!hasCharacter) return false;  // a distance needs a real character on its left
      phrase->distances.push_back(Peek().distance);
      Advance();
      const Tok first = Peek().kind;
      // A distance must be followed by more of the phrase, so "a*" alone does not parse.
      if (first != Tok::kTerm && first != Tok::kAny && first != Tok::kDistance) return false;
      phrase->segments.emplace_back();
      TakeSegment(&phrase->segments.back());  // empty when a distance follows at once
    }
    return true;
  }

  // Joins neighbouring terms and any tokens into one run: "a%b" becomes a, any, b. Stops at the
  // first other token without consuming it.
  void TakeSegment(std::vector<int32_t>* codes) {
    for (;; Advance()) {
      const Token& token = Peek();
      if (token.kind == Tok::kAny) {
        codes->push_back(kAnyNode);
      } else if (token.kind == Tok::kTerm) {
        for (size_t at = 0; at < token.text.size();) {
          const int32_t code = ReadCodePoint(token.text, &at);
          codes->push_back(code == kAnyStandIn ? kAnyNode : code);
        }
      } else {
        return;
      }
    }
  }

  std::vector<Token> m_tokens;
  size_t m_next = 0;
  bool m_tooDeep = false;
};

// A small reader with the semantics of the C scan conversions the option syntax is given in:
// "%[^=]", "=", "%d", "%s", "%[^,]". Blanks are the C locale's white space.
class COptionScanner {
 public:
  // Keeps a view, so the text must outlive the scanner. A copy of the scanner is an independent
  // position, which ReadOption uses to try one form and fall back to another.
  explicit COptionScanner(std::u16string_view text) : m_text(text) {}

  bool Until(char16_t stop, std::u16string* out) {  // %[^stop]: at least one unit
    // When stop does not occur, the rest of the text is taken.
    const size_t end = std::min(m_text.find(stop, m_at), m_text.size());
    if (end == m_at) return false;
    *out = std::u16string(m_text.substr(m_at, end - m_at));
    m_at = end;
    return true;
  }
  bool Literal(char16_t unit) {
    if (m_at >= m_text.size() || m_text[m_at] != unit) return false;
    ++m_at;
    return true;
  }
  // %d; a value of more than nine digits is not handled (the C conversion's overflow is undefined).
  bool Int(int* out, bool* tooLong) {
    SkipWhiteSpace();
    size_t at = m_at;
    const bool negative = at < m_text.size() && m_text[at] == u'-';
    if (at < m_text.size() && (m_text[at] == u'-' || m_text[at] == u'+')) ++at;
    int64_t value = 0;
    size_t digits = 0;
    for (; at < m_text.size() && IsDigit(m_text[at]); ++at, ++digits) {
      // The ceiling keeps the 64-bit value from overflowing on long digit runs. Nine digits fit an
      // int; longer numbers set tooLong, and the phrase is then refused, so their converted value
      // is never used in a match.
      value = std::min<int64_t>(value * 10 + (m_text[at] - u'0'), INT64_C(10000000000));
    }
    if (digits == 0) return false;
    *tooLong |= digits > 9;
    *out = static_cast<int>(negative ? -value : value);
    m_at = at;
    return true;
  }
  bool Word(std::u16string* out) {  // %s
    SkipWhiteSpace();
    size_t end = m_at;
    while (end < m_text.size() && !IsWhiteSpace(m_text[end])) ++end;
    if (end == m_at) return false;
    *out = std::u16string(m_text.substr(m_at, end - m_at));
    m_at = end;
    return true;
  }

 private:
  // The range from tab to carriage return also covers line feed, vertical tab and form feed.
  static bool IsWhiteSpace(char16_t unit) { return unit == u' ' || (unit >= u'\t' && unit <= u'\r'); }
  void SkipWhiteSpace() {
    while (m_at < m_text.size() && IsWhiteSpace(m_text[m_at])) ++m_at;
  }

  std::u16string_view m_text;
  size_t m_at = 0;
};

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  // Folds A to Z alone, so the comparison does not depend on the locale and other letters must be
  // equal.
  auto fold = [](char16_t unit) { return unit >= u'A' && unit <= u'Z' ? char16_t(unit + 32) : unit; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return fold(x) == fold(y); });
}

// What the options that reach one phrase ask for: of two fuzzy options the smaller value holds,
// of every other kind the first.
struct PhraseOptions {
  // Unset means that no option named a field; a field option without a number gets match type 1.
  std::optional<std::pair<std::u16string, int>> field;  // tag name and match type
  std::optional<int> fuzzy;
  std::optional<int> variant;
  bool version = false;
  bool numberTooLong = false;
};

// Adds one option to what is already known. The caller passes the nearest option first, which
// makes "the first one holds" mean "the nearest one holds". Unknown names and malformed texts are
// ignored without an error.
void ReadOption(std::u16string_view text, PhraseOptions* options) {
  if (text.size() >= kMaxOptionUnits) return;
  COptionScanner scan(text);
  std::u16string name;
  if (!scan.Until(u'=', &name) || !scan.Literal(u'=')) return;
  int value = 0;
  std::u16string word;
  if (EqualsIgnoringAsciiCase(name, u"fuzzy")) {
    // With nothing stored yet, value is compared with itself and kept; a later fuzzy=3 after
    // fuzzy=1 leaves 1.
    if (scan.Int(&value, &options->numberTooLong)) options->fuzzy = std::min(options->fuzzy.value_or(value), value);
  } else if (EqualsIgnoringAsciiCase(name, u"variant")) {
    if (scan.Int(&value, &options->numberTooLong) && !options->variant) options->variant = value;
  } else if (EqualsIgnoringAsciiCase(name, u"version")) {
    options->version |= scan.Word(&word);
  } else if (EqualsIgnoringAsciiCase(name, u"field")) {
    // Tries "name,type" on a copy first. "p,2" gives tag p with type 2. For "p" or "p,x" that form
    // fails, and the word is read again from the unmoved scanner, giving the tags "p" and "p,x"
    // with type 1.
    COptionScanner typed = scan;
    if (typed.Until(u',', &word) && typed.Literal(u',') && typed.Int(&value, &options->numberTooLong)) {
      if (!options->field) options->field = {word, value};
    } else if (scan.Word(&word) && !options->field) {
      options->field = {word, 1};
    }
  }
}

}  // namespace

// One evaluation of one parsed query over the evaluator's documents.
class CNaiveEvaluation {
 public:
  // Keeps a reference, so the evaluator must outlive this object. Use one object per query,
  // because a refusal is never reset.
  explicit CNaiveEvaluation(const CNaiveQueryEvaluator& corpus) : m_corpus(corpus) {}

  // Documents as flags; m_refusal says why when something could not be evaluated.
  std::vector<char> GroupMatches(const Group& group, const std::vector<std::u16string>& outer) {
    std::vector<char> result = OperandMatches(group.operands[0], outer);
    if (group.negateFirst) {
      // The flags are chars and not bools because a reference to an element is needed here, which
      // vector<bool> does not give.
      for (char& match : result) match = !match;
    }
    // Joins strictly from the left: "a|b+c" means (a or b) and c, and a minus means "and not".
    // Each operand is evaluated even when the result is already settled, so a refusal in any of
    // them is noticed.
    for (size_t i = 0; i < group.operators.size(); ++i) {
      const std::vector<char> right = OperandMatches(group.operands[i + 1], outer);
      for (size_t d = 0; d < result.size(); ++d) {
        switch (group.operators[i]) {
          case Tok::kAnd: result[d] = result[d] && right[d]; break;
          case Tok::kOr: result[d] = result[d] || right[d]; break;
          default: result[d] = result[d] && !right[d]; break;
        }
      }
    }
    return result;
  }

  const std::string& Refusal() const { return m_refusal; }

 private:
  using Match = std::pair<int32_t, int32_t>;  // offsets of the first and last character in a document
  using Spans = std::vector<Match>;

  struct Node {
    bool any = false;
    // Kept sorted, as Accepts uses a binary search.
    std::vector<int32_t> codes;  // sorted
  };

  std::vector<char> OperandMatches(const Operand& operand, const std::vector<std::u16string>& outer) {
    // An option reaches everything below it; the ones written nearest a phrase are recorded first.
    std::vector<std::u16string> options = operand.options;
    // The operand's own options go before the inherited ones, and that order decides which of two
    // variant or field options holds.
    options.insert(options.end(), outer.begin(), outer.end());
    return operand.group ? GroupMatches(*operand.group, options) : PhraseMatches(*operand.phrase, options);
  }

  void Refuse(std::string why) {
    // Keeps the first reason and drops later ones.
    if (m_refusal.empty()) m_refusal = std::move(why);
  }

  // Settles the options and the field's elements once, then looks at each document: the first
  // segment's matches are joined with those of each following segment, and the document counts if
  // at least one joined match remains.
  std::vector<char> PhraseMatches(const Phrase& phrase, const std::vector<std::u16string>& optionTexts) {
    const int32_t documentCount = m_corpus.DocumentCount();
    std::vector<char> result(static_cast<size_t>(documentCount), 0);
    PhraseOptions options;
    for (const std::u16string& text : optionTexts) ReadOption(text, &options);
    if (options.numberTooLong) Refuse("an option number of more than nine digits");
    if (options.version && FindTag(u"orvi.versions") >= 0) Refuse("a version option over versioned text");
    std::unordered_map<int32_t, Spans> elements;  // of the field's tag, by document
    if (options.field) PrepareField(*options.field, &elements);
    // These flags are all zero but are no answer, since a negation may turn them round further up.
    // Evaluate discards them once a refusal is set.
    if (!m_refusal.empty()) return result;

    // A variant option of 0 has the same effect as none: the default mask.
    const int mask = options.variant.value_or(0) != 0 ? *options.variant : kDefaultVariantMask;
    std::vector<std::vector<Node>> segments;
    for (const auto& segment : phrase.segments) segments.push_back(Nodes(segment, mask));

    static const Spans kNoElements;
    for (int32_t document = 0; document < documentCount; ++document) {
      const Spans* scope = nullptr;
      if (options.field) {
        const auto found = elements.find(document);
        // A document without the element gets an empty scope, in which no match passes. A null
        // scope would mean that no field was asked for.
        scope = found == elements.end() ? &kNoElements : &found->second;
      }
      const int type = options.field ? options.field->second : 0;
      const int fuzzy = options.fuzzy.value_or(0);
      Spans spans = SegmentMatches(segments[0], document, scope, type, fuzzy);
      for (size_t i = 1; i < segments.size() && !spans.empty(); ++i) {
        spans = Within(spans, SegmentMatches(segments[i], document, scope, type, fuzzy), phrase.distances[i - 1]);
      }
      // The joined match is tested again although its parts passed: with elements at 0-4 and 6-9,
      // parts at 2 and 7 each lie inside one, but the match 2-7 lies in neither.
      result[static_cast<size_t>(document)] = std::any_of(
          spans.begin(), spans.end(), [&](const Match& span) { return !scope || InScope(*scope, type, span); });
    }
    return result;
  }

  int32_t FindTag(std::u16string_view name) const {
    const auto& names = m_corpus.m_tagNames;
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? -1 : static_cast<int32_t>(found - names.begin());
  }

  void PrepareField(const std::pair<std::u16string, int>& field, std::unordered_map<int32_t, Spans>* elements) {
    if (field.second < 1 || field.second > 4) Refuse("a field match type other than 1-4");
    // Refused even when the tag occurs in no document, so this comes before the lookup below.
    for (std::u16string_view special : kSpecialTags) {
      if (field.first == special) Refuse("a field on a tag the reader renames or skips");
    }
    const int32_t tag = FindTag(field.first);
    if (tag < 0) return;  // no element of it anywhere: every match fails
    if (m_corpus.m_irregularTags[static_cast<size_t>(tag)]) Refuse("a field on irregular markup");
    for (const auto& element : m_corpus.m_elements) {
      if (element.tag == tag) (*elements)[element.document].push_back({element.first, element.last});
    }
  }

  // Turns each character into the set of codes that may stand in its place, itself included.
  std::vector<Node> Nodes(const std::vector<int32_t>& codes, int mask) const {
    std::vector<Node> nodes;
    for (int32_t code : codes) {
      Node node;
      node.any = code == kAnyNode;
      if (!node.any) {
        node.codes = {code};
        if (m_corpus.m_variants) {
          for (int variant : m_corpus.m_variants(code, mask)) node.codes.push_back(variant);
        }
        std::sort(node.codes.begin(), node.codes.end());
        // A variant may repeat the character or another variant. Without duplicates, a character
        // with no real variants ends up with one code and takes the quick path in Accepts.
        node.codes.erase(std::unique(node.codes.begin(), node.codes.end()), node.codes.end());
      }
      nodes.push_back(std::move(node));
    }
    return nodes;
  }

  static bool InScope(const Spans& elements, int type, const Match& span) {
    auto any = [&](auto test) { return std::any_of(elements.begin(), elements.end(), test); };
    const bool starts = any([&](const Match& e) { return e.first == span.first; });
    const bool ends = any([&](const Match& e) { return e.second == span.second; });
    // Type 1 wants the match inside one element, 2 at an element's start, 3 at an element's end, 4
    // at both. For 4 the start and the end may come from different elements: 2-5 and 4-9 let 2-9
    // pass. PrepareField has refused other types, so default stands for 4.
    switch (type) {
      case 1: return any([&](const Match& e) { return e.first <= span.first && span.second <= e.second; });
      case 2: return starts;
      case 3: return ends;
      default: return starts && ends;
    }
  }

  static bool Accepts(const Node& node, int32_t code) {
    if (node.any) return true;
    return node.codes.size() == 1 ? node.codes[0] == code
                                  : std::binary_search(node.codes.begin(), node.codes.end(), code);
  }

  // Every match of the segment inside the document that passes the scope, with up to fuzzy
  // errors; a segment of only any characters (or none) never matches.
  Spans SegmentMatches(const std::vector<Node>& nodes, int32_t document, const Spans* scope, int type,
                       int fuzzy) const {
    Spans spans;
    // The first node that wants a particular character; testing it first rules out most places
    // without comparing the whole segment.
    const auto anchor = std::find_if(nodes.begin(), nodes.end(), [](const Node& node) { return !node.any; });
    if (anchor == nodes.end()) return spans;
    const size_t anchorIndex = static_cast<size_t>(anchor - nodes.begin());
    const int64_t begin = m_corpus.m_documentStarts[static_cast<size_t>(document)];
    // The entry after the last document holds the total length, so document + 1 is a valid index
    // for the last one too.
    const int64_t length = m_corpus.m_documentStarts[static_cast<size_t>(document) + 1] - begin;
    const int64_t n = static_cast<int64_t>(nodes.size());
    const int k = FuzzyLimit(fuzzy, nodes.size());
    if (k >= 1) return FuzzyMatches(nodes, m_corpus.m_codes.data() + begin, length, scope, type, k);
    // With 5 characters and 3 nodes, start runs from 0 to 2. Matches are found in ascending order,
    // which Within relies on.
    for (int64_t start = 0; start + n <= length; ++start) {
      const int32_t* codes = m_corpus.m_codes.data() + begin + start;
      if (!Accepts(*anchor, codes[anchorIndex])) continue;  // the quick test first
      bool fits = true;
      for (size_t i = 0; i < nodes.size() && fits; ++i) fits = Accepts(nodes[i], codes[i]);
      const Match span{static_cast<int32_t>(start), static_cast<int32_t>(start + n - 1)};
      if (fits && (!scope || InScope(*scope, type, span))) spans.push_back(span);
    }
    return spans;
  }

  // The errors a segment of n nodes may have for the fuzzy option's value: below half of n,
  // none for more than 64 nodes.
  static int FuzzyLimit(int requested, size_t n) {
    if (n > kMaxFuzzyNodes) return 0;
    // For 4 nodes the limit is 3 / 2 = 1 and for 5 nodes 4 / 2 = 2; one or two nodes allow none. A
    // negative request becomes 0. n must be at least 1, which the search for the anchor ensures.
    return std::max(0, std::min(requested, static_cast<int>(n - 1) / 2));
  }

  // The fuzzy matches of a document's codes, as FuzzyMatchesByDefinition chooses them.
  static Spans FuzzyMatches(const std::vector<Node>& nodes, const int32_t* codes, int64_t length, const Spans* scope,
                            int type, int k) {
    // Tells whether a document character is one that the segment names, leaving out any nodes,
    // which would accept everything.
    auto isCharacter = [&](size_t at) {
      return std::any_of(nodes.begin(), nodes.end(),
                         [&](const Node& node) { return !node.any && Accepts(node, codes[at]); });
    };
    const std::vector<FuzzySpan> found = FuzzyMatchesByDefinition(
        nodes.size(), static_cast<size_t>(length), k,
        [&](size_t node, size_t at) { return Accepts(nodes[node], codes[at]); }, isCharacter,
        [&](size_t first, size_t last) {
          return !scope || InScope(*scope, type, {static_cast<int32_t>(first), static_cast<int32_t>(last)});
        });
    Spans spans;
    for (const FuzzySpan& span : found) {
      spans.push_back({static_cast<int32_t>(span.first), static_cast<int32_t>(span.last)});
    }
    return spans;
  }

  // Each left match joined with the nearest right match that begins after it, when at most
  // distance characters stand between them.
  static Spans Within(const Spans& left, const Spans& right, int distance) {
    Spans joined;
    // right must be sorted by start for the partition point. The nearest match is enough, since
    // later ones leave a larger gap. If left ends at 4 and the next right match starts at 8, 8 - 4
    // - 1 = 3 characters lie between, so a distance of 3 or more joins them.
    for (const Match& span : left) {
      const auto next =
          std::partition_point(right.begin(), right.end(), [&](const Match& r) { return r.first <= span.second; });
      if (next != right.end() && next->first - span.second - 1 <= distance) {
        joined.push_back({span.first, next->second});
      }
    }
    return joined;
  }

  const CNaiveQueryEvaluator& m_corpus;
  std::string m_refusal;
};

CNaiveQueryEvaluator::CNaiveQueryEvaluator(const std::vector<std::u16string>& documents, VariantLookup variants)
    : m_variants(std::move(variants)) {
  for (size_t d = 0; d < documents.size(); ++d) ReadDocument(documents[d], static_cast<int32_t>(d));
  // Closes the list of starts: documents of 3 and 4 characters give 0, 3, 7, so each one's length
  // is the next start minus its own.
  m_documentStarts.push_back(static_cast<int64_t>(m_codes.size()));
}

// Finds or adds a tag. Both lists grow together, so one index serves for the name and the
// irregular flag.
int32_t CNaiveQueryEvaluator::TagIndex(const std::u16string& name) {
  const auto found = std::find(m_tagNames.begin(), m_tagNames.end(), name);
  if (found != m_tagNames.end()) return static_cast<int32_t>(found - m_tagNames.begin());
  m_tagNames.push_back(name);
  m_irregularTags.push_back(false);
  return static_cast<int32_t>(m_tagNames.size()) - 1;
}

// Appends the document's characters to m_codes and its elements to m_elements. Markup takes no
// offsets, so text on both sides of a tag counts as adjacent. Documents must be read in order, as
// each one starts where m_codes ends.
void CNaiveQueryEvaluator::ReadDocument(std::u16string_view text, int32_t document) {
  m_documentStarts.push_back(static_cast<int64_t>(m_codes.size()));
  int32_t offset = 0;                         // characters of this document so far
  std::unordered_map<int32_t, int32_t> open;  // tag -> offset of its open element's start
  size_t i = 0;
  while (i < text.size()) {
    const char16_t unit = text[i];
    if (unit == u'<') {
      const size_t close = text.find(u'>', i + 1);
      if (close == std::u16string_view::npos) {
        // A "<" with no ">" after it is dropped together with the unit that follows it.
        i += 2;
        continue;
      }
      std::u16string name(text.substr(i + 1, close - i - 1));
      i = close + 1;
      const bool selfClosing = !name.empty() && name.back() == u'/';
      if (selfClosing) name.pop_back();
      const size_t blank = name.find(u' ');
      // Cuts off attributes: "p id=1" becomes "p". The slash of a self-closing tag was removed
      // before this, because it stands after them.
      if (blank != std::u16string::npos && blank > 0) name.resize(blank);
      if (name.empty()) continue;
      const bool isEnd = name[0] == u'/';
      const int32_t tag = TagIndex(isEnd ? name.substr(1) : name);
      const auto opened = open.find(tag);
      // Irregular means self-closing, ended without a start, or started again while still open.
      // The flag holds for the tag in all documents, and a field option on that tag is then
      // refused.
      if (selfClosing || (isEnd ? opened == open.end() : opened != open.end())) {
        m_irregularTags[static_cast<size_t>(tag)] = true;
      } else if (!isEnd) {
        open[tag] = offset;
      } else {
        // Offsets are inclusive: "<p>ab</p>" at the start of a document gives 0 to 1. An element
        // without characters has no such range and is not recorded.
        if (offset > opened->second) m_elements.push_back({document, tag, opened->second, offset - 1});
        open.erase(opened);
      }
      continue;
    }
    // Line breaks and tabs are not counted as characters, so a match can run across them.
    if (unit == u'\r' || unit == u'\n' || unit == u'\t') {
      ++i;
      continue;
    }
    m_codes.push_back(ReadCodePoint(text, &i));
    ++offset;
  }
  // An element still open at the end of the document makes its tag irregular too.
  for (const auto& [tag, start] : open) m_irregularTags[static_cast<size_t>(tag)] = true;
}

NaiveAnswer CNaiveQueryEvaluator::Evaluate(std::u16string_view query) const {
  // The query ends at its first NUL, if it has one.
  query = query.substr(0, std::min(query.find(u'\0'), query.size()));
  if (query.find(u'\\') != std::u16string_view::npos) {
    return {NaiveOutcome::kCannotEvaluate, {}, "a backslash escape"};
  }
  CQueryParser parser(Tokenize(query));
  Group root;
  if (!parser.Parse(&root)) {
    if (parser.TooDeep()) return {NaiveOutcome::kCannotEvaluate, {}, "parentheses nested deeper than 200"};
    return {NaiveOutcome::kUnparsable, {}, "the query does not parse"};
  }
  CNaiveEvaluation evaluation(*this);
  const std::vector<char> matches = evaluation.GroupMatches(root, {});
  // A refusal in any phrase voids the whole answer, even if that phrase could not have changed it.
  if (!evaluation.Refusal().empty()) return {NaiveOutcome::kCannotEvaluate, {}, evaluation.Refusal()};
  NaiveAnswer answer;
  for (size_t d = 0; d < matches.size(); ++d) {
    if (matches[d]) answer.documents.push_back(static_cast<int32_t>(d));
  }
  return answer;
}

}  // namespace orvi::test
