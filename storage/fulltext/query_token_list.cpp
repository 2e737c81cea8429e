#include "storage/fulltext/query_token_list.h"

#include <utility>

#include "common/punctuation.h"

namespace {

constexpr char16_t kOptionOpen = 0x226E;
constexpr char16_t kOptionClose = 0x226F;

bool IsAsciiDigit(char16_t unit) { return unit >= u'0' && unit <= u'9'; }

// The index after the ASCII digits that start at i.
size_t SkipDigits(std::u16string_view text, size_t i) {
  while (i < text.size() && IsAsciiDigit(text[i])) ++i;
  return i;
}

// Reads the term run that starts at i into *term, as mode turns it into a term, and returns the
// index of the operator unit that ends it, or the text's length. Operator and punctuation units
// are all outside the surrogate range, so a run never ends inside a pair and no part of a pair is
// replaced or dropped on its own.
size_t ReadTermRun(std::u16string_view text, size_t i, PunctuationMode mode, std::u16string* term) {
  const bool escapes = mode == PunctuationMode::kKeep || mode == PunctuationMode::kAny;
  while (i < text.size()) {
    const char16_t unit = text[i];
    if (escapes && unit == u'\\' && i + 1 < text.size() && IsPunctuation(text[i + 1])) {
      *term += text[i + 1];
      i += 2;
      continue;
    }
    if (IsQueryOperatorChar(unit)) break;
    ++i;
    switch (mode) {
      case PunctuationMode::kKeep: *term += unit; break;
      case PunctuationMode::kAny: *term += IsPunctuation(unit) ? kAnyCharUnit : unit; break;
      case PunctuationMode::kDrop:
        if (!IsPunctuation(unit)) *term += unit;
        break;
    }
  }
  return i;
}

// A blank between two terms becomes an and; every other blank goes. The right neighbour of a blank
// is the next token not yet looked at, so a row of blanks between two terms gives one and.
std::vector<CQueryToken> FoldBlanks(std::vector<CQueryToken> tokens) {
  std::vector<CQueryToken> folded;
  folded.reserve(tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != QueryTokenKind::kBlank) {
      folded.push_back(std::move(tokens[i]));
      continue;
    }
    const bool termOnLeft = !folded.empty() && folded.back().kind == QueryTokenKind::kTerm;
    const bool termOnRight = i + 1 < tokens.size() && tokens[i + 1].kind == QueryTokenKind::kTerm;
    if (termOnLeft && termOnRight) folded.push_back({QueryTokenKind::kAnd, std::move(tokens[i].text)});
  }
  return folded;
}

// The dump name of kind, or null for a value outside the table.
const char16_t* KindName(QueryTokenKind kind) {
  switch (kind) {
    case QueryTokenKind::kNone: return u"none";
    case QueryTokenKind::kAnd: return u"and";
    case QueryTokenKind::kOr: return u"or";
    case QueryTokenKind::kNot: return u"not";
    case QueryTokenKind::kOpen: return u"open";
    case QueryTokenKind::kClose: return u"close";
    case QueryTokenKind::kTerm: return u"term";
    case QueryTokenKind::kAnyChar: return u"any";
    case QueryTokenKind::kDistance: return u"distance";
    case QueryTokenKind::kOption: return u"option";
    case QueryTokenKind::kEnd: return u"end";
    case QueryTokenKind::kBlank: return u"blank";
  }
  return nullptr;
}

bool ShowsText(QueryTokenKind kind) {
  return kind == QueryTokenKind::kTerm || kind == QueryTokenKind::kDistance || kind == QueryTokenKind::kOption;
}

}  // namespace

bool IsQueryOperatorChar(char16_t unit) {
  switch (unit) {
    case u' ':
    case u'%':
    case u'(':
    case u')':
    case u'*':
    case u'+':
    case u'-':
    case u'|':
    case kOptionOpen:
    case kOptionClose: return true;
    default: return false;
  }
}

void CQueryTokenList::Tokenize(std::u16string_view text, PunctuationMode mode) {
  text = text.substr(0, text.find(u'\0'));
  std::vector<CQueryToken> tokens;
  size_t i = 0;
  while (i < text.size()) {
    const char16_t unit = text[i];
    if (unit == u'%' || unit == u'*') {
      const size_t end = SkipDigits(text, i + 1);
      const std::u16string_view digits = text.substr(i + 1, end - i - 1);
      if (unit == u'%' && (digits.empty() || digits == u"1")) {
        tokens.push_back({QueryTokenKind::kAnyChar, CString()});
      } else {
        tokens.push_back({QueryTokenKind::kDistance, CString(digits)});
      }
      i = end;
    } else if (unit == kOptionOpen) {
      const size_t close = text.find(kOptionClose, i + 1);
      const size_t end = close == std::u16string_view::npos ? text.size() : close;
      tokens.push_back({QueryTokenKind::kOption, CString(text.substr(i + 1, end - i - 1))});
      i = close == std::u16string_view::npos ? end : end + 1;
    } else if (unit == kOptionClose) {
      ++i;
    } else if (IsQueryOperatorChar(unit)) {
      QueryTokenKind kind = QueryTokenKind::kBlank;
      switch (unit) {
        case u'+': kind = QueryTokenKind::kAnd; break;
        case u'|': kind = QueryTokenKind::kOr; break;
        case u'-': kind = QueryTokenKind::kNot; break;
        case u'(': kind = QueryTokenKind::kOpen; break;
        case u')': kind = QueryTokenKind::kClose; break;
        default: break;
      }
      tokens.push_back({kind, CString(unit)});
      ++i;
    } else {
      std::u16string term;
      i = ReadTermRun(text, i, mode, &term);
      tokens.push_back({QueryTokenKind::kTerm, CString(std::move(term))});
    }
  }
  tokens.push_back({QueryTokenKind::kEnd, CString()});
  m_tokens = FoldBlanks(std::move(tokens));
  m_cursor = 0;
}

CQueryToken CQueryTokenList::Peek() const {
  if (m_cursor >= m_tokens.size()) return {};
  return m_tokens[m_cursor];
}

void CQueryTokenList::Advance() {
  if (m_cursor < m_tokens.size()) ++m_cursor;
}

void CQueryTokenList::Append(CQueryToken token) { m_tokens.push_back(std::move(token)); }

CString CQueryTokenList::Describe() const {
  CString out;
  for (const CQueryToken& token : m_tokens) {
    if (!out.IsEmpty()) out += u" ";
    const char16_t* name = KindName(token.kind);
    if (name) {
      out += name;
    } else {
      out.AppendFormat(u"%d", token.kind);
    }
    if (ShowsText(token.kind)) out.AppendFormat(u"[%s]", token.text);
  }
  return out;
}
