/*
 * Builds the texts of random documents and queries from draws on one engine that the caller owns.
 * Each choice goes through Below, so the number and order of draws decide what a seed gives: a
 * draw added, dropped or moved changes what comes after it, in later calls on the same engine too.
 * Queries come from CQueryMaker, whose Expression and Operand call each other down to the shape's
 * depth limit; documents come from one loop that keeps a stack of open tags.
 */
#include "tests/support/random_query_inputs.h"

#include <algorithm>

namespace orvi::test {
namespace {

// A number below count from the engine's raw output (the standard fixes that output, not the
// distributions built on it).
size_t Below(std::mt19937* random, size_t count) { return static_cast<size_t>((*random)() % count); }

// The result refers into choices. When choices is a temporary, the caller has to copy the result
// within the same statement.
template <class T>
const T& Pick(std::mt19937* random, const std::vector<T>& choices) {
  // choices must not be empty, as Below would then take a remainder by zero.
  return choices[Below(random, choices.size())];
}

class CQueryMaker {
 public:
  CQueryMaker(std::mt19937* random, const RandomQueryShape& shape) : m_random(random), m_shape(shape) {}

  // One to three operands joined by operators, with a leading minus one time in six. depth is the
  // number of parentheses already around this expression.
  std::u16string Expression(int32_t depth) {
    std::u16string text = Below(m_random, 6) == 0 ? u"-" : u"";
    bool plainBefore = false;
    text += Operand(depth, &plainBefore);
    for (size_t more = Below(m_random, 3); more > 0; --more) {
      bool plain = false;
      // The right operand is drawn before the operator, because whether a blank may stand depends
      // on both neighbours being plain.
      const std::u16string right = Operand(depth, &plain);
      std::u16string op = Pick(m_random, std::vector<std::u16string>{u"+", u" ", u"|", u"-"});
      if (op == u" " && !(plainBefore && plain)) op = u"+";  // a blank joins two terms only
      text += op + right;
      plainBefore = plain;
    }
    return text;
  }

 private:
  // A string, or an expression in parentheses; plain when it is a string without options.
  std::u16string Operand(int32_t depth, bool* plain) {
    std::u16string text;
    // With maxDepth 2, parentheses may open at depth 0 and 1; at depth 2 only strings are left,
    // which ends the recursion. The parenthesis branch leaves *plain at the false its caller set.
    if (depth < m_shape.maxDepth && Below(m_random, 4) == 0) {
      text = u"(" + Expression(depth + 1) + u")";
    } else {
      // A fuzzy string has segments long enough for errors.
      const bool fuzzy = m_shape.fuzzyOptions && Below(m_random, 5) == 0;
      const size_t shortest = fuzzy ? 3 : 1;
      const size_t longest = fuzzy ? 8 : 3;
      text = Segment(shortest, longest);
      if (Below(m_random, 4) == 0) {
        // A segment follows the operator directly, so a digit in the alphabet would run into its
        // number: "*1" before "2" would read as "*12".
        text += Pick(m_random, std::vector<std::u16string>{u"%0", u"%2", u"%3", u"*", u"*1", u"*2"});
        text += Segment(shortest, longest);
      }
      *plain = !fuzzy;
      if (fuzzy) text += Pick(m_random, std::vector<std::u16string>{u"≮fuzzy=1≯", u"≮fuzzy=2≯", u"≮fuzzy=3≯"});
    }
    // The option may follow a string, a fuzzy string or a closing parenthesis.
    if (m_shape.fieldOptions && Below(m_random, 5) == 0) {
      text += Pick(m_random, std::vector<std::u16string>{u"≮field=p≯", u"≮field=q≯", u"≮field=p,2≯", u"≮field=q,3≯",
                                                         u"≮field=p,4≯"});
      *plain = false;
    }
    return text;
  }

  // Of shortest to longest characters or any characters.
  std::u16string Segment(size_t shortest, size_t longest) {
    std::u16string text;
    // Both ends are included: 3 to 8 gives 3 plus a draw from 0 to 5. n counts characters, not
    // UTF-16 units, since one alphabet entry may be a surrogate pair.
    for (size_t n = shortest + Below(m_random, longest - shortest + 1); n > 0; --n) {
      text += Below(m_random, 5) == 0 ? std::u16string(u"%") : Pick(m_random, m_shape.alphabet);
    }
    return text;
  }

  std::mt19937* m_random;
  const RandomQueryShape& m_shape;
};

}  // namespace

RandomAlphabet DefaultRandomAlphabet() { return {u"山", u"水", u"月", u"，", u"\U00020000"}; }

std::vector<std::u16string> MakeRandomCorpus(std::mt19937* random, const RandomCorpusShape& shape) {
  std::vector<std::u16string> documents;
  for (int32_t d = 0; d < shape.documents; ++d) {
    std::u16string text;
    std::vector<std::u16string> open;  // the tags open, innermost last
    auto isOpen = [&](const std::u16string& tag) { return std::find(open.begin(), open.end(), tag) != open.end(); };
    for (size_t n = Below(random, static_cast<size_t>(shape.maxCharacters) + 1); n > 0; --n) {
      // 8 matches no branch below, so a corpus without markup takes no draw here.
      const size_t markup = shape.markup ? Below(random, 8) : 8;
      if (markup == 0 && open.size() < 2) {
        const std::vector<std::u16string> tags = {u"p", u"q"};
        // With one tag open the other is taken, so no element ever holds its own kind.
        const std::u16string tag = isOpen(u"p") ? u"q" : isOpen(u"q") ? u"p" : Pick(random, tags);
        text += u"<" + tag + u">";
        open.push_back(tag);
      } else if (markup == 1 && !open.empty()) {
        text += u"</" + open.back() + u">";
        open.pop_back();
      } else if (markup == 2 && !isOpen(u"q")) {
        text += u"<q></q>";
      }
      // Each round adds a character after its markup, so an element opened above is never empty;
      // empty ones come only from the "<q></q>" branch.
      text += Pick(random, shape.alphabet);
    }
    // Closes what is still open, innermost first, to keep the elements properly nested.
    for (; !open.empty(); open.pop_back()) text += u"</" + open.back() + u">";
    documents.push_back(std::move(text));
  }
  return documents;
}

std::u16string MakeRandomQuery(std::mt19937* random, const RandomQueryShape& shape) {
  return CQueryMaker(random, shape).Expression(0);
}

}  // namespace orvi::test
