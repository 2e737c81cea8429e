#include "storage/fulltext/text_search.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "storage/fulltext/hit_marking.h"
#include "storage/fulltext/query_parser.h"
#include "storage/fulltext/text_index.h"

namespace {

void StartNumbering(CHitCounter* counter, HitNumbering numbering) {
  if (numbering == HitNumbering::kRestart) counter->Reset();
}

// The query's hits in the converted text, mapped to source offsets through its position map;
// nothing when the query does not parse. The index's string table must already hold the text's
// tag names. A first tree, bound while the index has no terms, tells which characters and which
// tag marks the query reads; the index is then filled with exactly those, and a second tree
// finds the hits. Both trees are gone before the index changes.
std::optional<CHitList> FindMappedHits(CTextIndex* index, std::u16string_view query, const CIndexableText& converted,
                                       PunctuationMode mode, CHitCounter* counter) {
  CString characters;
  std::vector<int32_t> marks;
  {
    const auto tree = ParseQuery(query, index, mode);
    if (!tree) return std::nullopt;
    characters = tree->PlainText();
    marks = tree->CollectTagCodes();
  }
  std::sort(marks.begin(), marks.end());
  marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
  if (marks.empty()) {
    index->Build(characters.view(), converted.codes);
  } else if (marks.size() == 2) {
    index->BuildWithTwoMarks(characters.view(), converted.codes, converted.tagMarks, marks[0], marks[1]);
  } else {
    index->BuildWithMarks(characters.view(), converted.codes, converted.tagMarks, marks);
  }
  const auto tree = ParseQuery(query, index, mode);
  if (!tree) return std::nullopt;
  return converted.positionMap.MapHits(tree->Evaluate(-1, -1, counter));
}

// The hits as a search inside one text gives them: mapped, and ending after the second unit of a
// character of two units; empty when the query does not parse.
CHitList FindSourceHits(CTextIndex* index, std::u16string_view query, const CIndexableText& converted,
                        PunctuationMode mode, CHitCounter* counter) {
  std::optional<CHitList> hits = FindMappedHits(index, query, converted, mode, counter);
  if (!hits) return {};
  ExtendHitsEndingOnSupplementary(&*hits, converted.supplementaryOffsets);
  return std::move(*hits);
}

}  // namespace

CHitList SearchInText(std::u16string_view query, std::u16string_view taggedText, PunctuationMode mode,
                      CHitCounter* counter, HitNumbering numbering) {
  StartNumbering(counter, numbering);
  CTextIndex index;
  const CIndexableText converted = index.Analyse(taggedText, mode, true);
  return FindSourceHits(&index, query, converted, mode, counter);
}

bool SearchInTextWithTermTable(CHitList* out, std::u16string_view query, const CIndexableText& converted,
                               const uint8_t* termTable, size_t termTableSize, PunctuationMode mode,
                               CHitCounter* counter, HitNumbering numbering) {
  out->clear();
  StartNumbering(counter, numbering);
  CTextIndex index;
  if (!index.GetStringTable().LoadImage(termTable, termTableSize)) return false;
  *out = FindSourceHits(&index, query, converted, mode, counter);
  return true;
}

CString HighlightQueryInText(std::u16string_view query, std::u16string_view taggedText, bool join,
                             PunctuationMode mode) {
  CHitCounter counter;
  CTextIndex index;
  const CIndexableText converted = index.Analyse(taggedText, mode, true);
  std::optional<CHitList> hits = FindMappedHits(&index, query, converted, mode, &counter);
  if (!hits || hits->empty()) return CString(taggedText);
  AddSupplementaryUnits(&*hits, converted.supplementaryOffsets);
  return WriteMarkedPieces(taggedText, ClipHitsToRuns(*hits, converted.textRuns), join);
}
