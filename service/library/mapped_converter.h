// The position-mapped converters: chapter markup becomes a text in which a query can run again
// for one chapter, with a position map from offsets of that text back to the markup and the
// list of the markup's text pieces, so that hits found in the text can be marked in the markup
// (ClipConvertedHits, converted_hits.h).
//
// - Converter E ("text/x-okb-document_wdmk"; at import its text is the chapter's index text)
//   keeps the elements, without their attributes, and drops "sb", "lb", "bb", "pb", "ib" and
//   "section" tags and declarations ("<?...>"). Text is trimmed of CR, LF, blanks, U+3000 and TAB.
// - Converter F ("text/x-okb-document3", "text/x-okb-document4") and converter G
//   ("text/x-okb-document") write reduced markup like the index-text converters: paragraphs,
//   titles, sections and articles, the running text of a paragraph as a <big> run and a
//   <small> run (an empty run is left out), notes without tags. F sorts text by the "big" and
//   "small" elements around it; G by "sb" milestones, and its text before the first "sb"
//   belongs to the next title. Runs after a "bb" whose direction is "↓" are reversed by
//   character.
//
// Every unit of a converted text lies in a stretch of the map: text copied unit for unit from
// the markup maps to where it came from (a reversed run maps character by character), and what
// the converter wrote itself (tags, "<br />") maps to kUnmappedSource, far before the markup,
// so that no hit on it finds a piece of the markup.
//
// Pure functions of their input; any thread may call them. Time is linear in the markup.
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "platform/cstring.h"
#include "storage/fulltext/hit_list.h"
#include "storage/fulltext/position_map.h"

// The source offset of converted text that was not copied from the markup.
constexpr int32_t kUnmappedSource = std::numeric_limits<int32_t>::min();

// A converted text, its map back to the markup, and the markup's text pieces {0, position,
// length} in markup order (E lists the trimmed pieces it wrote, F and G every piece untrimmed).
struct CConvertResult {
  CString text;
  CPositionMap map;
  CHitList pieces;
};

// The markup converted by E, F or G; an empty result for an empty markup. The markup is read
// up to its first NUL unit. The result belongs to the caller. Throws CNewException when memory
// runs out.
CConvertResult ConvertMappedE(std::u16string_view markup);
CConvertResult ConvertMappedF(std::u16string_view markup);
CConvertResult ConvertMappedG(std::u16string_view markup);
