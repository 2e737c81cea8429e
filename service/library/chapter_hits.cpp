/*
 * Finds the hits of an expression in a chapter by one of two paths. The converter path converts
 * the text, searches the result and maps the hits back; the term-table path searches a converted
 * text stored earlier. Both end in FitHitsToText, so the ranges suit the chapter's own text.
 * MarkConvertedText shares the conversion and search but keeps the offsets of the converted text.
 */
#include "service/library/chapter_hits.h"

#include "service/library/converted_hits.h"
#include "service/library/mapped_converter.h"
#include "storage/fulltext/hit_counter.h"
#include "storage/fulltext/hit_marking.h"
#include "storage/fulltext/query_parser.h"
#include "storage/fulltext/text_search.h"

namespace {

std::optional<CConvertResult> Convert(ChapterMarking converter, std::u16string_view text) {
  switch (converter) {
    case ChapterMarking::kConverterG: return ConvertMappedG(text);
    case ChapterMarking::kConverterF: return ConvertMappedF(text);
    case ChapterMarking::kConverterE: return ConvertMappedE(text);
    // These two have no converter and give nullopt, which the callers turn into an empty result.
    case ChapterMarking::kUnmarked:
    case ChapterMarking::kTermTable: break;
  }
  return std::nullopt;
}

// The hits of expression in the converted text, in its own offsets.
CHitList SearchConverted(const CConvertResult& converted, std::u16string_view expression) {
  CHitCounter counter;
  return SearchInText(expression, converted.text.view(), SearchModeOfExpression(expression), &counter,
                      HitNumbering::kRestart);
}

}  // namespace

ChapterMarking DocumentMarkingOfType(std::u16string_view type) {
  if (type == kDocumentType) return ChapterMarking::kConverterG;
  if (type == kDocument3Type || type == kDocument4Type) return ChapterMarking::kConverterF;
  if (type == kWordMarkedType) return ChapterMarking::kTermTable;
  return ChapterMarking::kUnmarked;
}

PunctuationMode SearchModeOfExpression(std::u16string_view expression) {
  return IsNoPunctuationQuery(expression) ? PunctuationMode::kDrop : PunctuationMode::kKeep;
}

CString ConvertedTextEntry(const CString& entry, bool snippet, std::u16string_view expression) {
  // Entry "C" as a snippet with the no-punctuation marker gives "C:s_sr_np".
  return entry + (snippet ? u":s_sr" : u":sr") + (IsNoPunctuationQuery(expression) ? u"_np" : u"");
}

CHitList FindChapterHits(ChapterMarking marking, const CChapterSource& source, std::u16string_view expression) {
  const std::u16string_view text = source.text.view();
  if (marking == ChapterMarking::kTermTable) {
    if (!source.converted || !source.termTable) return {};
    CHitList hits;
    CHitCounter counter;
    const CByteBlock& table = *source.termTable;
    if (!SearchInTextWithTermTable(&hits, expression, *source.converted, table.data.get(),
                                   static_cast<size_t>(table.length), SearchModeOfExpression(expression), &counter,
                                   HitNumbering::kRestart)) {
      // Drops whatever the failed search may already have put into hits.
      return {};
    }
    // Stored position maps may lead outside the text.
    return FitHitsToText(text, std::move(hits));
  }
  const std::optional<CConvertResult> converted = Convert(marking, text);
  if (!converted) return {};
  // Mapping back can split a hit: with a dropped comma at unit 20, one match becomes two ranges of
  // length 1 at 19 and 21 under the same id.
  return FitHitsToText(text, ClipConvertedHits(*converted, SearchConverted(*converted, expression)));
}

CString MarkConvertedText(ChapterMarking converter, std::u16string_view text, std::u16string_view expression) {
  const std::optional<CConvertResult> converted = Convert(converter, text);
  if (!converted) return {};
  // The hits are not mapped back, because the marks go into the converted text they were found in.
  return WrapHitsWithIds(converted->text.view(), SearchConverted(*converted, expression));
}
