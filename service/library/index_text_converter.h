// The index-text converters: chapter markup becomes the reduced markup that the "index"
// columns hold and the full-text index reads. Only paragraphs, titles, notes, sections and
// articles are kept; the running text of a paragraph is sorted into main text (<big>) and
// commentary (<small>) runs, and runs after a "bb" whose direction is "↓" are reversed by
// character. Text before the first switch of run kind is dropped. Text inside a title or a
// note is written in that element and, inside a run, in the run as well.
//
// Converter A is for chapters of type "text/x-okb-document", where "sb" milestones switch
// the run kind (type "B" main text, any other commentary); converter B for
// "text/x-okb-document3" and "text/x-okb-document4", where "big" and "small" elements do.
//
// Pure functions of their input; any thread may call them. Time is linear in the markup.
#pragma once

#include <string_view>

#include "platform/cstring.h"

// Whether the running text keeps its punctuation (the "index" column) or loses every unit
// that IsPunctuation (common/punctuation.h) names (the "index_np" column). Tags and their
// attribute text are never changed; entity references are text like any other.
enum class IndexPunctuation { kKeep, kDrop };

// The index text of markup read by converter A or B; "" for an empty markup. The result
// belongs to the caller. Throws CNewException when memory runs out.
CString ConvertToIndexTextA(std::u16string_view markup, IndexPunctuation punctuation = IndexPunctuation::kKeep);
CString ConvertToIndexTextB(std::u16string_view markup, IndexPunctuation punctuation = IndexPunctuation::kKeep);
// The same text written over *out, whose buffer is reused: a caller converting chapter after
// chapter into one string seldom allocates. *readDownwards, where given, tells whether a run was
// read downwards (reversed).
void ConvertToIndexTextA(std::u16string_view markup, IndexPunctuation punctuation, CString* out,
                         bool* readDownwards = nullptr);
void ConvertToIndexTextB(std::u16string_view markup, IndexPunctuation punctuation, CString* out,
                         bool* readDownwards = nullptr);
