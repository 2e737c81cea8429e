// The indexable texts of a chapter: what its "index" and "index_np" columns receive, chosen by
// the chapter's type (chapter_types.h). "text/x-okb-document" is read by converter A, document3
// and document4 by converter B (index_text_converter.h), the "_wdmk" types by the position-mapped
// converter E (mapped_converter.h); a table of contents and every other type get empty texts,
// so such a chapter is never found by a full-text search. "index_np" is the same converter's
// text without punctuation, so punctuation-free searches find the chapters "index" finds; the
// markup is converted once where dropping punctuation from the first text gives that text.
//
// Pure; any thread.
#pragma once

#include <string_view>

#include "platform/cstring.h"

struct CChapterIndexTexts {
  CString index;    // with punctuation
  CString indexNp;  // without
};

// The two texts of markup for a chapter of mimeType, written over *texts, whose buffers are
// reused (of the word-marked types' texts, the one without punctuation only): a caller
// converting chapter after chapter into one pair seldom allocates. Throws
// CNewException when memory runs out.
void ConvertChapterToIndexTexts(const CString& mimeType, std::u16string_view markup, CChapterIndexTexts* texts);
