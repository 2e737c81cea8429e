// Finding the hits of a full-text expression in one chapter of a package, by the chapter's type:
// the one choice of path that the marked document, the hit blob and the snippets share, so that
// hit ranges and marks always agree.
//
// Hit ids start at 0 on every call. Pure functions of their input; any thread may call them.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "common/byte_block.h"
#include "platform/cstring.h"
#include "service/library/chapter_types.h"
#include "storage/fulltext/hit_list.h"
#include "storage/fulltext/indexable_text.h"
#include "storage/fulltext/punctuation_mode.h"

// The package entry of the term table that stored converted texts are searched with.
inline constexpr char16_t kTermTableEntry[] = u"__MARKER_MANAGER";

// How hits are found in a chapter.
enum class ChapterMarking {
  kUnmarked,    // none are
  kConverterG,  // convert the text (ConvertMappedG), search it, map the hits back
  kConverterF,  // the same through ConvertMappedF
  kConverterE,  // the same through ConvertMappedE
  kTermTable,   // search the stored converted text with the package's term table
};

// The marking of a chapter of the type in documents and hit blobs: G for kDocumentType, F for
// kDocument3Type and kDocument4Type, the term table for kWordMarkedType, none for any
// other type. Types compare exactly.
ChapterMarking DocumentMarkingOfType(std::u16string_view type);

// kDrop when the expression holds "≮np=1≯", else kKeep.
PunctuationMode SearchModeOfExpression(std::u16string_view expression);

// The name of the stored converted text of a chapter's entry: entry + ":sr", or for its snippet
// text entry + ":s_sr"; with "_np" after it when the expression holds "≮np=1≯".
CString ConvertedTextEntry(const CString& entry, bool snippet, std::u16string_view expression);

// A chapter's text as read from its package, and for the term-table path its stored converted
// text and the term table (absent when the package lacks them).
struct CChapterSource {
  CString text;
  std::optional<CIndexableText> converted;
  std::unique_ptr<CByteBlock> termTable;
};

// The hits of expression in source.text found the marking's way, fitted to the text
// (FitHitsToText): what WrapHitsWithIds marks of them is exactly this list. The term-table
// path without a stored converted text or term table, or whose table does not load, finds
// nothing; so does kUnmarked. Returns a new list.
CHitList FindChapterHits(ChapterMarking marking, const CChapterSource& source, std::u16string_view expression);

// The text converted by the converter of the marking (G, F or E) with the hits of expression
// marked in the converted text itself (WrapHitsWithIds). The empty text for kUnmarked and
// kTermTable. Returns a new text.
CString MarkConvertedText(ChapterMarking converter, std::u16string_view text, std::u16string_view expression);
