// Bytes as UTF-16LE chapter markup -> the position-mapped converters E, F and G, with the map and
// ClipConvertedHits checked against the markup, and the snippets of the markup in both kinds of
// scope.
#include <cstdint>
#include <cstdlib>

#include "service/library/context_snippets.h"
#include "service/library/converted_hits.h"
#include "service/library/mapped_converter.h"
#include "tests/support/fuzz_units.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

// Every copied stretch of the map holds the markup's units; hits on every unit of the converted
// text come back inside the listed pieces, which lie inside the markup.
void CheckResult(std::u16string_view markup, const CConvertResult& result) {
  const std::u16string_view text = result.text.view();
  const auto& pairs = result.map.GetPairs();
  for (size_t i = 0; i < pairs.size(); ++i) {
    const int64_t from = pairs[i].outputOffset;
    const int64_t to = i + 1 < pairs.size() ? pairs[i + 1].outputOffset : static_cast<int64_t>(text.size());
    Check(from < to && to <= static_cast<int64_t>(text.size()));
    if (pairs[i].sourceOffset == kUnmappedSource) continue;
    Check(pairs[i].sourceOffset >= 0 && pairs[i].sourceOffset + (to - from) <= static_cast<int64_t>(markup.size()));
    Check(text.substr(from, to - from) == markup.substr(pairs[i].sourceOffset, to - from));
  }
  for (const CHit& piece : result.pieces) {
    Check(piece.pos >= 0 && piece.len >= 0 &&
          piece.pos + static_cast<int64_t>(piece.len) <= static_cast<int64_t>(markup.size()));
  }
  CHitList hits;
  for (size_t i = 0; i < text.size(); ++i) hits.push_back({static_cast<int32_t>(i), static_cast<int32_t>(i), 1});
  size_t run = 0;
  for (const CHit& piece : ClipConvertedHits(result, hits)) {
    while (run < result.pieces.size() && result.pieces[run].pos + result.pieces[run].len <= piece.pos) ++run;
    Check(run < result.pieces.size() && piece.len > 0 && piece.pos >= result.pieces[run].pos &&
          piece.pos + piece.len <= result.pieces[run].pos + result.pieces[run].len);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const orvi::test::FuzzUnits units(data, size);
  const std::u16string_view markup = units.view();
  for (auto convert : {ConvertMappedE, ConvertMappedF, ConvertMappedG}) CheckResult(markup, convert(markup));
  BuildHitContext(markup, u"title");
  BuildHitContext(markup, u"content");
  return 0;
}
