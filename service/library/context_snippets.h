// Context snippets: the places where a query matched inside a chapter, each shown as a short
// snippet of the characters before the hit, the hit in emphasis marks and the characters after
// it, for the lists of search results.
#pragma once

#include <string_view>

#include "platform/cstring.h"

// The snippets of markup whose hits are marked "<orvi.emphersize id='N'>" ... "</orvi.emphersize>"
// (WrapHitsWithIds), as "<context>" + "<item ...>" elements + "</context>".
// - scope "title" or "note" (any name of those elements' codes, "标题" too): one "<item>" per such element
//   holding hits, the hits of its text shaped one after another; with more than 10 such
//   elements, 10 of them spread evenly (those at i × n / 10).
// - any other scope: one "<item page='P' row='R'>" per hit, P and R the "id"s of the last "pb"
//   and "lb" before it that had one; marked pieces with the same id, one after another, are
//   one hit; at most the first 20 hits.
// A hit is shaped as its left context (the text since the hit before: up to 10 characters, or
// "..." and its last 10), "<orvi.emphersize>" + the hit + "</orvi.emphersize>", and its right
// context (the text up to the next hit when it has at most 20 characters, and then the next
// hit has no left context; else its first 10 and "..."). Characters are counted and cut as
// MarkupCharacterLength reads them, so no surrogate pair or reference is split; text runs are
// trimmed of CR, LF and TAB. References that a document without a DTD can hold are kept as
// written (IsXmlReference); any other "&", ">" and units XML cannot hold are escaped
// (EscapeXmlText), so well-formed snippets come of any text.
// Returns a new text; any thread may call it.
CString BuildHitContext(std::u16string_view markedMarkup, std::u16string_view scope);
