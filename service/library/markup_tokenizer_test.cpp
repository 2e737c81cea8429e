/*
 * Checks the tokenizer by watching its callbacks: a recorder turns each one into a line of text,
 * and a table compares those lines for ordinary, odd and unfinished markup. Tokenize checks the
 * opening and closing callbacks itself and strips them, so the table lists only what comes
 * between. Two further tests cover null arguments and, with a handler that only counts, megabytes
 * of tags that never close. Positions are offsets in UTF-16 units from the start of the markup.
 */
#include "service/library/markup_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/utf.h"

namespace {

// Quotes inside the piece are not escaped: the attributes x='1' at offset 4 print as 'x='1''@4. An
// empty piece still prints its position, so the tests also pin down where missing attributes are
// reported.
std::string Describe(const CTextPiece& piece) {
  return "'" + orvi::Utf16ToUtf8(piece.view()) + "'@" + std::to_string(piece.position);
}

// Writes every callback as one line: "text 'a'@0", "start 'p'@2 'x'@4", "end 'p'@13".
class CRecorder : public CMarkupHandler {
 public:
  void OnBegin() override { events.push_back("begin"); }
  void OnEnd() override { events.push_back("end of text"); }
  void OnStartElement(const CTextPiece& name, const CTextPiece& attributes) override {
    events.push_back("start " + Describe(name) + " " + Describe(attributes));
  }
  void OnEndElement(const CTextPiece& name) override { events.push_back("end " + Describe(name)); }
  void OnText(const CTextPiece& text) override { events.push_back("text " + Describe(text)); }

  std::vector<std::string> events;
};

// The callbacks between OnBegin and OnEnd.
std::vector<std::string> Tokenize(std::u16string_view markup) {
  CRecorder recorder;
  EXPECT_EQ(TokenizeMarkup(markup, &recorder), 1);
  EXPECT_GE(recorder.events.size(), 2u);
  EXPECT_EQ(recorder.events.front(), "begin");
  EXPECT_EQ(recorder.events.back(), "end of text");
  // With just the two framing events both iterators meet, and the result is empty, which is what
  // the empty markup expects.
  return std::vector<std::string>(recorder.events.begin() + 1, recorder.events.end() - 1);
}

TEST(MarkupTokenizerTest, CallbacksAndPositions) {
  const struct {
    const char* what;
    // A string with its own length, because the NUL case must pass all 11 units. Built from the
    // bare literal it would end after the 5 units of "a<b>c", and the tokenizer's own stop at the
    // NUL would go untested.
    std::u16string markup;
    std::vector<std::string> events;
  } cases[] = {
      {"text, a tag with attributes, an end tag",
       u"a<p x='1'>b</p>",
       {"text 'a'@0", "start 'p'@2 'x='1''@4", "text 'b'@10", "end 'p'@13"}},
      {"self-closing", u"<lb/>", {"start 'lb'@1 ''@4", "end 'lb'@1"}},
      {"self-closing after a blank", u"<lb />", {"start 'lb'@1 ''@4", "end 'lb'@1"}},
      {"self-closing with attributes", u"<sb type='B'/>x", {"start 'sb'@1 'type='B''@4", "end 'sb'@1", "text 'x'@14"}},
      {"an end tag's attributes are ignored", u"</p x>", {"end 'p'@2"}},
      {"an empty end tag", u"</>", {"end ''@2"}},
      {"an empty tag", u"<>a", {"start ''@1 ''@1", "text 'a'@2"}},
      {"'>' in text", u"a>b", {"text 'a>b'@0"}},
      {"a comment holding '>'", u"x<!-- a > b -->y", {"text 'x'@0", "text 'y'@15"}},
      {"a comment never closed ends at the first '>'", u"<!-- a > b", {"text ' b'@8"}},
      {"a declaration", u"<!DOCTYPE x>y", {"text 'y'@12"}},
      {"a processing instruction",
       u"<?xml version='1.0'?><a/>",
       {"start '?xml'@1 'version='1.0'?'@6", "start 'a'@22 ''@24", "end 'a'@22"}},
      {"'<' with no '>' takes the character after it", u"a<bc", {"text 'a'@0", "start 'b'@2 ''@3", "text 'c'@3"}},
      {"'<' with no '>' before a blank", u"a< b", {"text 'a'@0", "start ' '@2 ''@3", "text 'b'@3"}},
      {"'<' with no '>' keeps a surrogate pair whole", u"<\U00020000x", {"start '\U00020000'@1 ''@3", "text 'x'@3"}},
      {"'</' with no '>'", u"a</", {"text 'a'@0", "end ''@3"}},
      {"'<' as the last character", u"ab<", {"text 'ab'@0", "start ''@3 ''@3"}},
      {"a NUL ends the markup", std::u16string(u"a<b>c\0d</b>", 11), {"text 'a'@0", "start 'b'@2 ''@3", "text 'c'@4"}},
      {"the empty markup", u"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Whole lists are compared, so a missing, extra or reordered callback fails as well as a wrong
    // position.
    EXPECT_EQ(Tokenize(c.markup), c.events);
  }
}

TEST(MarkupTokenizerTest, NullTextOrHandlerGivesNoCallbackAndZero) {
  CRecorder recorder;
  // The cast makes this a null zero-terminated text. An empty view is a different case: it returns
  // 1 and still gets the begin and end callbacks.
  EXPECT_EQ(TokenizeMarkup(static_cast<const char16_t*>(nullptr), &recorder), 0);
  // Not even OnBegin may run. The recorder is used again below, so its count there depends on this
  // being empty.
  EXPECT_TRUE(recorder.events.empty());
  EXPECT_EQ(TokenizeMarkup(u"<p>x</p>", nullptr), 0);
  EXPECT_EQ(TokenizeMarkup(std::u16string_view(u"x"), nullptr), 0);
  // The zero-terminated form reads up to the terminator.
  EXPECT_EQ(TokenizeMarkup(u"<p>x</p>", &recorder), 1);
  // begin, start, text, end and end of text.
  EXPECT_EQ(recorder.events.size(), 5u);
}

// Counts the units handed over; a tokenizer that rescans the text from every "<" would also
// hand over names that run to the end of the text.
class CCounter : public CMarkupHandler {
 public:
  void OnStartElement(const CTextPiece& name, const CTextPiece& attributes) override {
    ++calls;
    // A tokenizer that hands over the rest of the text at every "<" would bring this to about half
    // the square of the length, some 1.4e13 for 5,242,880 units, hence the 64-bit totals.
    units += name.length + attributes.length;
  }
  void OnEndElement(const CTextPiece& name) override {
    ++calls;
    units += name.length;
  }
  void OnText(const CTextPiece& text) override {
    ++calls;
    units += text.length;
  }
  int64_t calls = 0;
  int64_t units = 0;
};

TEST(MarkupTokenizerTest, TextsFullOfUnclosedTagsTakeLinearWork) {
  // Sizes at which rescanning the rest of the text from every "<" would not finish.
  const struct {
    std::u16string_view unit;
    // The length to reach in UTF-16 units, not a number of repeats: "<!--" has 4 units, so 1 << 20
    // takes 262,144 copies.
    size_t units;
  } cases[] = {
      {u"<", 5 << 20}, {u"</", 1 << 20}, {u"<!--", 1 << 20}, {u"<a ", 1 << 20}, {u"<\U00020000", 1 << 20},
  };
  for (const auto& c : cases) {
    // Names the case by its repeated unit, since the markup itself is megabytes long.
    SCOPED_TRACE(orvi::Utf16ToUtf8(c.unit));
    std::u16string markup;
    // The loop can pass the target by less than one unit. "<a " has 3, so it stops at 1,048,578
    // rather than 1,048,576, and the extra room avoids a reallocation.
    markup.reserve(c.units + c.unit.size());
    while (markup.size() < c.units) markup += c.unit;
    CCounter counter;
    EXPECT_EQ(TokenizeMarkup(markup, &counter), 1);
    // Holds when no part of the markup is handed over twice.
    EXPECT_LE(counter.units, static_cast<int64_t>(markup.size()));
    // Empty pieces add nothing to units, so the number of calls needs a bound of its own.
    EXPECT_LE(counter.calls, static_cast<int64_t>(markup.size()));
  }
}

}  // namespace
