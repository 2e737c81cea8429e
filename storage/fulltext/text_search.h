// Searching inside one text: the hits of a query in one chapter or catalogue text, found without
// the full-text index through a throw-away index of that text alone (CTextIndex), and the text
// with its hits marked. The query's field and version options restrict here exactly as they do
// in the full-text index, so the documents a search finds and the hits marked in them agree.
//
// Hit offsets and lengths count UTF-16 units of the text passed in (for a text converted earlier,
// of the text its position map leads back to). Each call makes and frees its own index and query
// trees: any thread may call these, each with its own counter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/cstring.h"
#include "storage/fulltext/hit_counter.h"
#include "storage/fulltext/hit_list.h"
#include "storage/fulltext/indexable_text.h"
#include "storage/fulltext/punctuation_mode.h"

// Where the ids of a search's hits start.
enum class HitNumbering {
  kRestart,   // at 0: the counter is reset first, so two searches of one text give the same ids
  kContinue,  // at the counter's value, after the hits of an earlier search
};

// The hits of the query in the tagged text, in position order; mode reads the text and parses
// the query. A hit across tags comes as one piece per stretch of text, all with its id; a hit
// ending on a character of two units covers both. Ids are drawn from *counter (see numbering).
// A query that does not parse, or whose characters the text lacks, gives an empty list. The
// caller owns the list.
CHitList SearchInText(std::u16string_view query, std::u16string_view taggedText, PunctuationMode mode,
                      CHitCounter* counter, HitNumbering numbering = HitNumbering::kRestart);

// The same over a text converted earlier (its stored record), with the tag names of the stored
// term string table image of termTableSize bytes. True with the hits in *out; false when the
// image does not load (damaged, or null), *out then empty and the counter as it was after the
// numbering's reset. Values of a damaged record cannot lead outside its own lists; hits mapped
// through a damaged position map may lie outside the text, which WrapHitsWithIds fits.
bool SearchInTextWithTermTable(CHitList* out, std::u16string_view query, const CIndexableText& converted,
                               const uint8_t* termTable, size_t termTableSize, PunctuationMode mode,
                               CHitCounter* counter, HitNumbering numbering = HitNumbering::kRestart);

// The tagged text with every hit of the query wrapped in "<orvi.emphersize>" and
// "</orvi.emphersize>": each hit cut to the stretches of text between tags, so that the marks
// never stand inside markup and a hit across tags is marked on each side of them. With join, hits
// with only blanks (U+0020, U+3000) between them are marked as one. A query that does not parse,
// or finds nothing, gives the text unchanged. Returns a new text.
CString HighlightQueryInText(std::u16string_view query, std::u16string_view taggedText, bool join,
                             PunctuationMode mode);
