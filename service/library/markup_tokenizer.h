// The tokenizer of chapter markup: cuts UTF-16 markup into start tags, end tags and runs of
// text and hands each to a handler, with its position in the markup. It builds no tree, checks
// no nesting, decodes no entities and passes the attributes of a tag as their raw text
// (GetAttributeValue reads one of them). Every reader of chapter markup goes through it.
//
// The reading, at a "<":
// - the tag ends at the first ">" after it; with no ">" at all the tag is only the "<" and the
//   character after it (a whole surrogate pair), and the text goes on behind them;
// - the name runs from the unit after "<" to the first " ", "/" or ">" (a " " or "/" right
//   after "<" belongs to it, a ">" right after it leaves it empty), or to the end of the tag;
// - "</": an end tag, its name after the "/";
// - "<!--": a comment, skipped up to the first "-->" after it (to the first ">" when none
//   follows); any other "<!": skipped up to the first ">";
// - otherwise a start tag: the attribute text is what lies between the name (and the unit
//   after it) and the ">"; a "/" just before the ">" makes it self-closing, and is left out.
// A NUL unit ends the markup. The time taken is linear in the markup's length.
#pragma once

#include <cstdint>
#include <string_view>

#include "service/library/text_piece.h"

// The handler of a tokenizer run. The pieces are valid only during the call that gets them.
// A handler is driven by one thread at a time.
class CMarkupHandler {
 public:
  virtual ~CMarkupHandler() = default;
  // Once, before the first piece.
  virtual void OnBegin() {}
  // Once, after the last piece.
  virtual void OnEnd() {}
  // For every start tag and every self-closing tag: its name and its attribute text.
  virtual void OnStartElement(const CTextPiece& name, const CTextPiece& attributes) = 0;
  // For every end tag, and right after OnStartElement of a self-closing tag.
  virtual void OnEndElement(const CTextPiece& name) = 0;
  // For every run of units outside tags (never empty, never holding "<").
  virtual void OnText(const CTextPiece& text) = 0;
};

// Drives handler over the markup, from OnBegin to OnEnd. Returns 1; returns 0 and calls
// nothing when markup or handler is null. The markup is read up to its first NUL unit.
// The handler belongs to the caller. Any thread, with a handler of its own.
int TokenizeMarkup(const char16_t* markup, CMarkupHandler* handler);
// The same over a counted text, read up to its end or its first NUL unit, whichever comes
// first; 0 only for a null handler. Longer texts than INT32_MAX units are read up to that bound.
int TokenizeMarkup(std::u16string_view markup, CMarkupHandler* handler);
