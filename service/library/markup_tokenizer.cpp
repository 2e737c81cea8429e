#include "service/library/markup_tokenizer.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "common/unit_search.h"
#include "platform/utf.h"

using std::literals::operator""sv;

namespace {

constexpr size_t kNone = std::u16string_view::npos;

// Answers "where is the next match at or after from" for offsets that never decrease, looking
// at each unit a bounded number of times over the whole run, so that a text full of "<" with no
// ">" stays linear. search(from) gives the first match at or after from, or kNone.
template <typename Search>
class CForwardSearch {
 public:
  explicit CForwardSearch(Search search) : m_search(search) {}
  size_t From(size_t from) {
    if (!m_searched || (m_found != kNone && m_found < from)) {
      m_found = m_search(from);
      m_searched = true;
    }
    return m_found;
  }

 private:
  Search m_search;
  bool m_searched = false;
  size_t m_found = kNone;
};

class CTokenizer {
 public:
  CTokenizer(std::u16string_view text, CMarkupHandler* handler) : m_text(text), m_handler(handler) {}

  void Run() {
    m_handler->OnBegin();
    size_t i = 0;
    while (i < m_text.size()) {
      if (m_text[i] == u'<') {
        i = ReadTag(i);
      } else {
        const size_t next = std::min(m_lessThan.From(i), m_text.size());
        m_handler->OnText(Piece(i, next - i));
        i = next;
      }
    }
    m_handler->OnEnd();
  }

 private:
  CTextPiece Piece(size_t start, size_t length) const {
    start = std::min(start, m_text.size());
    return {m_text.data() + start, static_cast<int32_t>(length), static_cast<int32_t>(start)};
  }

  // Reports the tag whose "<" is at i; returns the offset behind it.
  size_t ReadTag(size_t i) {
    const size_t n = m_text.size();
    size_t close = m_greaterThan.From(i + 1);
    const char16_t first = i + 1 < n ? m_text[i + 1] : u'\0';
    // With no ">" the tag is the "<" and the character after it (a whole surrogate pair).
    size_t end = n;
    if (close == kNone) {
      const bool pair = i + 2 < n && orvi::IsHighSurrogateUnit(first) && orvi::IsLowSurrogateUnit(m_text[i + 2]);
      end = std::min(n, i + (pair ? 3 : 2));
    }
    size_t nameEnd = i + 1;
    if (i + 1 < n && first != u'>') nameEnd = std::min(m_nameStop.From(i + 2), end);
    const size_t nameLength = nameEnd - (i + 1);
    if (first == u'/') {
      m_handler->OnEndElement(Piece(i + 2, nameLength - 1));
    } else if (first == u'!') {
      if (m_text.substr(i, 4) == u"<!--"sv) {
        const size_t commentEnd = m_commentEnd.From(i + 4);
        if (commentEnd != kNone) close = commentEnd + 2;
      }
    } else {
      const size_t tagLength = close == kNone ? 1 : close - i;
      const CTextPiece name = Piece(i + 1, nameLength);
      const size_t attributesStart = std::min(i + nameLength + 2, close != kNone ? close : end);
      size_t attributesLength = tagLength > nameLength + 2 ? tagLength - nameLength - 2 : 0;
      const bool selfClosing = close != kNone && m_text[close - 1] == u'/';
      if (selfClosing && attributesLength > 0) --attributesLength;
      m_handler->OnStartElement(name, Piece(attributesStart, attributesLength));
      if (selfClosing) m_handler->OnEndElement(name);
    }
    return close != kNone ? close + 1 : end;
  }

  std::u16string_view m_text;
  CMarkupHandler* m_handler;
  struct FindUnits {
    std::u16string_view text;
    std::u16string_view units;
    // One unit is found by the unit search, which costs a fraction of a set search a unit.
    size_t operator()(size_t from) const {
      return units.size() == 1 ? FindUnit(text, units.front(), from) : text.find_first_of(units, from);
    }
  };
  struct FindText {
    std::u16string_view text;
    std::u16string_view needle;
    size_t operator()(size_t from) const { return text.find(needle, from); }
  };
  CForwardSearch<FindUnits> m_lessThan{FindUnits{m_text, u"<"}};
  CForwardSearch<FindUnits> m_greaterThan{FindUnits{m_text, u">"}};
  CForwardSearch<FindUnits> m_nameStop{FindUnits{m_text, u" />"}};
  CForwardSearch<FindText> m_commentEnd{FindText{m_text, u"-->"}};
};

}  // namespace

int TokenizeMarkup(const char16_t* markup, CMarkupHandler* handler) {
  if (markup == nullptr) return 0;
  return TokenizeMarkup(std::u16string_view(markup), handler);
}

int TokenizeMarkup(std::u16string_view markup, CMarkupHandler* handler) {
  if (handler == nullptr) return 0;
  const size_t end = std::min(FindUnit(markup, u'\0'), markup.size());
  markup = markup.substr(0, std::min(end, size_t{std::numeric_limits<int32_t>::max()}));
  CTokenizer(markup, handler).Run();
  return 1;
}
