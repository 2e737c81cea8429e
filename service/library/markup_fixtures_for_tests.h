// Markup for the tests of the markup readers: a check of well-formedness, and a seeded generator
// of random well-formed markup of the elements and characters that the converters and snippets
// treat apart (runs, milestones, downward runs, titles and notes; surrogate pairs, references,
// blanks, U+3000, CR, LF, TAB).
#pragma once

#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "common/xml_access.h"

// Whether text, with a root element put around its content (after an XML declaration), parses.
inline bool IsWellFormedMarkup(std::u16string_view text) {
  constexpr std::u16string_view kDeclarationEnd = u"?>";
  const size_t body = text.starts_with(u"<?xml") ? text.find(kDeclarationEnd) + kDeclarationEnd.size() : 0;
  const std::u16string document = std::u16string(text.substr(0, body)) + u"<r>" + std::u16string(text.substr(body)) +
                                  u"</r>";
  return LoadXmlString(document) != nullptr;
}

// Random well-formed markup of the elements and characters the converters treat apart.
class CRandomMarkup {
 public:
  explicit CRandomMarkup(uint32_t seed) : m_random(seed) {}

  std::u16string Make() {
    std::u16string out = Pick(2) == 0 ? u"<?xml version='1.0'?>" : u"";
    AppendContent(&out, 0);
    return out;
  }

 private:
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }

  void AppendContent(std::u16string* out, int depth) {
    static const char16_t* const kTexts[] = {u"a",        u"中", u"\U00020000", u"&amp;",
                                             u"&#x4E00;", u" ",  u"\u3000",     u"\r\n",
                                             u"\t",       u"bc", u"<!-- c -->", u"一二三四五六七八九十甲乙丙丁"};
    static const char16_t* const kEmpty[] = {u"<sb type='B'/>", u"<sb/>",        u"<bb direction='↓'/>",
                                             u"<bb/>",          u"<lb id='3'/>", u"<pb/>",
                                             u"<pb id='7'/>",   u"<gaiji/>",     u"<ib />"};
    static const char16_t* const kNames[] = {u"p",       u"title",   u"big",  u"small", u"note",
                                             u"section", u"article", u"div1", u"l"};
    const size_t count = Pick(6);
    for (size_t k = 0; k < count; ++k) {
      switch (Pick(3)) {
        case 0: *out += kTexts[Pick(std::size(kTexts))]; break;
        case 1: *out += kEmpty[Pick(std::size(kEmpty))]; break;
        default: {
          if (depth >= 4) break;
          const std::u16string name = kNames[Pick(std::size(kNames))];
          *out += u"<" + name + (Pick(2) == 0 ? u" n='1'>" : u">");
          AppendContent(out, depth + 1);
          *out += u"</" + name + u">";
        }
      }
    }
  }

  std::mt19937 m_random;
};
