// Marking hits in a text: hits are cut to the stretches of text between tags, lengthened over
// characters that take two UTF-16 units, and written into the text as emphasis elements,
// "<orvi.emphersize>" or "<orvi.emphersize id='N'>" around each hit. Hits and runs are
// {id, pos, len} in UTF-16 units of the text; runs are {0, source offset, length} as the tagged
// text reader records them. The inputs may come from stored converted texts or a peer's hit
// blob, so every function stays inside its lists and its text whatever they hold.
//
// All functions are pure: any thread may call them on its own data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/cstring.h"
#include "storage/fulltext/hit_list.h"

// The part of the stretch {id, start, len} that lies in a run, walking the runs from *runIndex
// on and passing over every run that ends at or before start. When one is left, the piece
// runs from the larger of start and the run's start to the smaller of the two ends (length 0
// when that is negative) and *runIndex is left at that run; otherwise the piece is
// {id, start + len, 0} and *runIndex is the run count.
CHit ClipHitToRun(int32_t id, int32_t start, int32_t len, const CHitList& runs, size_t* runIndex);

// The pieces of the hits that lie in runs, in position order (hits are taken in position
// order with one run index for all), each with its hit's id; pieces in markup are dropped, so a
// hit across a tag gives one piece on each side of it. Returns a new list owned by the caller.
CHitList ClipHitsToRuns(const CHitList& hits, const CHitList& runs);

// Lengthens each hit by the number of supplementary offsets (first units of characters that take
// two units) that lie in it, pos <= offset < pos + len: the index counts such a character once.
void AddSupplementaryUnits(CHitList* hits, const std::vector<int32_t>& supplementaryOffsets);

// Lengthens by one each hit of positive length whose last unit is a supplementary offset, so that
// it ends after the character's second unit.
void ExtendHitsEndingOnSupplementary(CHitList* hits, const std::vector<int32_t>& supplementaryOffsets);

// The hits as WrapHitsWithIds writes them: in position order, each cut to start no earlier than
// the end of the one before and to end inside the text, widened so as not to split a surrogate
// pair, empty ones dropped. Fitting fitted hits again changes nothing. Returns a new list.
CHitList FitHitsToText(std::u16string_view text, CHitList hits);

// The text with every hit wrapped in "<orvi.emphersize id='N'>" (its id) and
// "</orvi.emphersize>". Hits are written in position order, each cut to start no earlier than the
// end of the one before and to end inside the text, and widened so as not to split a surrogate
// pair; those left empty are dropped. No hits give the text unchanged. Returns a new text.
CString WrapHitsWithIds(std::u16string_view text, CHitList hits);

// The text with every piece wrapped in "<orvi.emphersize>" and "</orvi.emphersize>", the pieces
// cut and ordered as WrapHitsWithIds cuts hits. With join, a piece followed by another with
// only blanks (U+0020, U+3000) or nothing between them is written as one piece with it. Returns
// a new text.
CString WriteMarkedPieces(std::u16string_view text, CHitList pieces, bool join);
