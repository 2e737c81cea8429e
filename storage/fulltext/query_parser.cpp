/*
 * Turns query text into an expression tree by recursive descent and binds it when a term source is
 * given. Expression joins operands with operators, Primary chooses between a parenthesis and a
 * string, and String builds segments joined by distances. They all read one shared token list
 * through Peek and Advance. A failure travels up as a null expression, so each result is checked
 * before it is used.
 */
#include "storage/fulltext/query_parser.h"

#include <algorithm>
#include <utility>

#include "common/code_points.h"
#include "common/punctuation.h"
#include "storage/fulltext/distance_expr.h"
#include "storage/fulltext/operator_expr.h"
#include "storage/fulltext/query_token_list.h"
#include "storage/fulltext/string_expr.h"

namespace {

constexpr int32_t kMaxDistance = 100;

// A distance token's digits: 100 when there are none, else their value capped at 100 while
// it is read (so no digit string overflows) and raised to 1.
int32_t DistanceOf(const CString& digits) {
  if (digits.IsEmpty()) return kMaxDistance;
  int32_t value = 0;
  // Expects digits only. "250" goes 2, 25, 101 and is clamped to 100; "0" is raised to 1.
  for (char16_t unit : digits.view()) value = std::min(value * 10 + (unit - u'0'), kMaxDistance + 1);
  return std::clamp(value, 1, kMaxDistance);
}

// A parsed operand and the height of its tree.
struct CParsed {
  // Null marks a failure; the height then means nothing.
  std::unique_ptr<CQueryExpr> expr;
  int height = 0;
};

class CQueryParser {
 public:
  CQueryParser(std::u16string_view text, PunctuationMode mode) : m_mode(mode) { m_tokens.Tokenize(text, mode); }

  std::unique_ptr<CQueryExpr> ParseWhole() {
    CParsed parsed = Expression(0);
    // Tokens left after a complete expression, such as an unmatched closing parenthesis, fail the
    // whole query instead of being ignored.
    if (!parsed.expr || m_tokens.Peek().kind != QueryTokenKind::kEnd) return nullptr;
    return std::move(parsed.expr);
  }
  // True when the text failed for holding more than kMaxQueryCharacters characters.
  bool TooLong() const { return m_characters > kMaxQueryCharacters; }

 private:
  QueryTokenKind PeekKind() const { return m_tokens.Peek().kind; }

  static CParsed Fail() { return {}; }
  // Chains grow the tree without any parentheses: a plain term has height 2, A+B has 3 and A+B+C
  // has 4. The height therefore needs its own bound beside the parenthesis count.
  static CParsed Checked(CParsed parsed) { return parsed.height > kMaxQueryNesting ? Fail() : std::move(parsed); }

  // Operators have no precedence and group from the left, so A|B+C means (A|B)+C. A leading not
  // takes just the next primary: -A+B means (-A)+B.
  CParsed Expression(int parentheses) {
    // Stops the recursion on the way down; the height check comes only when a subtree is finished,
    // too late to limit the call depth.
    if (parentheses > kMaxQueryNesting) return Fail();
    CParsed result;
    if (PeekKind() == QueryTokenKind::kNot) {
      m_tokens.Advance();
      CParsed child = Primary(parentheses);
      if (!child.expr) return Fail();
      result = {std::make_unique<CUnaryNotExpr>(std::move(child.expr)), child.height + 1};
    } else {
      result = Primary(parentheses);
    }
    result = Checked(std::move(result));
    if (!result.expr) return Fail();
    for (;;) {
      // A copy, because its kind is still needed for Combine after Advance has moved on.
      const CQueryToken token = m_tokens.Peek();
      switch (token.kind) {
        case QueryTokenKind::kAnd:
        case QueryTokenKind::kOr:
        case QueryTokenKind::kNot: {
          m_tokens.Advance();
          // Primary accepts no leading not, so a negated right operand needs parentheses, as in
          // A+(-B).
          CParsed right = Primary(parentheses);
          if (!right.expr) return Fail();
          // Options right after a right operand belong to it alone, so they are applied before
          // Combine: in A+B≮fuzzy=1≯ the A stays exact.
          while (PeekKind() == QueryTokenKind::kOption) {
            right.expr->ApplyOptionText(m_tokens.Peek().text.view());
            m_tokens.Advance();
          }
          result = Checked(Combine(token.kind, std::move(result), std::move(right)));
          if (!result.expr) return Fail();
          break;
        }
        // Reached only before the first operator, since the loop above uses up the options after
        // later operands. The option goes to the first operand, together with its leading not if
        // it has one.
        case QueryTokenKind::kOption:
          result.expr->ApplyOptionText(token.text.view());
          m_tokens.Advance();
          break;
        case QueryTokenKind::kNone: return Fail();
        // The token stays unread for the caller: Primary wants a closing parenthesis here,
        // ParseWhole the end.
        default: return result;
      }
    }
  }

  static CParsed Combine(QueryTokenKind kind, CParsed left, CParsed right) {
    const int height = std::max(left.height, right.height) + 1;
    std::unique_ptr<CQueryExpr> expr;
    if (kind == QueryTokenKind::kAnd) {
      expr = std::make_unique<CAndExpr>(std::move(left.expr), std::move(right.expr));
    } else if (kind == QueryTokenKind::kOr) {
      expr = std::make_unique<COrExpr>(std::move(left.expr), std::move(right.expr));
    } else {
      expr = std::make_unique<CNotExpr>(std::move(left.expr), std::move(right.expr));
    }
    return {std::move(expr), height};
  }

  CParsed Primary(int parentheses) {
    switch (PeekKind()) {
      case QueryTokenKind::kOpen: {
        m_tokens.Advance();
        CParsed inner = Expression(parentheses + 1);
        if (!inner.expr || PeekKind() != QueryTokenKind::kClose) return Fail();
        m_tokens.Advance();
        return inner;
      }
      case QueryTokenKind::kTerm:
      case QueryTokenKind::kAnyChar:
      case QueryTokenKind::kDistance: return String();
      default: return Fail();
    }
  }

  static bool StartsSegment(QueryTokenKind kind) {
    return kind == QueryTokenKind::kTerm || kind == QueryTokenKind::kAnyChar || kind == QueryTokenKind::kDistance;
  }

  // Distances nest to the left: A%3B%2C becomes a distance of 2 between (A%3B) and C. Only the
  // first segment is read as a left side.
  CParsed String() {
    auto segment = std::make_unique<CSegmentExpr>();
    if (!ReadNodes(segment.get(), true)) return Fail();
    std::unique_ptr<CSegmentExpr> part = std::move(segment);
    int height = 1;
    while (PeekKind() == QueryTokenKind::kDistance) {
      const int32_t distance = DistanceOf(m_tokens.Peek().text);
      // CharCount leaves out any-character nodes, so a distance with nothing but such nodes before
      // it, or nothing at all, fails the query.
      if (part->CharCount() == 0) return Fail();
      m_tokens.Advance();
      std::unique_ptr<CSegmentExpr> right = Segment();
      if (!right) return Fail();
      part = std::make_unique<CDistanceExpr>(std::move(part), std::move(right), distance);
      // Checked at each distance, so that a long chain stops growing here and not only once
      // Expression sees its height.
      if (++height > kMaxQueryNesting) return Fail();
    }
    return {std::make_unique<CStringExpr>(std::move(part)), height + 1};
  }

  // The right side of a distance; a distance token right after one gives an empty segment. Null
  // when no segment starts there or its characters pass the bound.
  std::unique_ptr<CSegmentExpr> Segment() {
    // Needed because ReadNodes also succeeds when it reads nothing; without it a distance at the
    // end of the query would get an empty right side.
    if (!StartsSegment(PeekKind())) return nullptr;
    auto segment = std::make_unique<CSegmentExpr>();
    if (!ReadNodes(segment.get(), false)) return nullptr;
    return segment;
  }

  // Consumes the term and any-character tokens that follow. In mode kAny punctuation stands
  // for any character, and on the left of a distance vertical punctuation forms do too. False,
  // with no further node made, once the query's characters pass kMaxQueryCharacters.
  bool ReadNodes(CSegmentExpr* segment, bool leftSide) {
    for (;;) {
      const CQueryToken token = m_tokens.Peek();
      if (token.kind == QueryTokenKind::kAnyChar) {
        if (++m_characters > kMaxQueryCharacters) return false;
        segment->AddNode(std::make_unique<CAnyExpr>());
      } else if (token.kind == QueryTokenKind::kTerm) {
        for (int32_t code : TextToCodePoints(token.text)) {
          // Counts code points, not tokens, as one term token can hold many characters. The count
          // runs over the whole query, across all its strings.
          if (++m_characters > kMaxQueryCharacters) return false;
          if (StandsForAny(code, leftSide)) {
            segment->AddNode(std::make_unique<CAnyExpr>());
          } else {
            segment->AddNode(std::make_unique<CCharExpr>(code));
          }
        }
      } else {
        return true;
      }
      m_tokens.Advance();
    }
  }

  bool StandsForAny(int32_t code, bool leftSide) const {
    if (code == kAnyCharUnit) return true;
    // Codes above 0xFFFF are ruled out before the cast below, which would cut them down to an
    // unrelated unit.
    if (m_mode != PunctuationMode::kAny || code > 0xFFFF) return false;
    const char16_t unit = static_cast<char16_t>(code);
    return IsPunctuation(unit) || (leftSide && IsVerticalPunct(unit));
  }

  CQueryTokenList m_tokens;
  PunctuationMode m_mode;
  // The character nodes made so far, and one more where the bound stopped them.
  int m_characters = 0;
};

}  // namespace

std::unique_ptr<CQueryExpr> ParseQuery(std::u16string_view text, CTermSource* termSource, PunctuationMode mode,
                                       CQueryParseFailure* failure) {
  CQueryParser parser(text, mode);
  std::unique_ptr<CQueryExpr> root = parser.ParseWhole();
  // A success clears the caller's struct, so one that is reused does not keep an earlier failure.
  if (failure && !root) {
    failure->status = status::kBadParameter;
    failure->message = parser.TooLong() ? FormatText(u"檢索式過長：最多%d個字", kMaxQueryCharacters)
                                        : CString(u"檢索式不合語法");
  } else if (failure) {
    *failure = CQueryParseFailure();
  }
  // Without a term source the tree stays unbound, which is enough for QueryToExprXml. The null
  // parent marks the root.
  if (root && termSource) {
    root->Bind(termSource);
    root->SetParent(nullptr);
    root->Prepare(termSource);
  }
  return root;
}

CString QueryToExprXml(std::u16string_view text) {
  const std::unique_ptr<CQueryExpr> root = ParseQuery(text, nullptr, PunctuationMode::kKeep);
  // A query that does not parse gives an empty element, not an empty string.
  return root ? root->ToXml() : CString(u"<Expr />");
}

// Searches for the exact marker without parsing, so "≮np=01≯" is not recognised, while the marker
// counts wherever it stands, even in a query that ParseQuery refuses.
bool IsNoPunctuationQuery(std::u16string_view text) { return text.find(u"≮np=1≯") != std::u16string_view::npos; }
