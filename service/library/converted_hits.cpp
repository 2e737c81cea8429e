#include "service/library/converted_hits.h"

#include <algorithm>

#include "storage/fulltext/hit_marking.h"

CHitList ClipConvertedHits(const CConvertResult& converted, const CHitList& hits) {
  CHitList ordered = hits;
  std::stable_sort(ordered.begin(), ordered.end(), [](const CHit& a, const CHit& b) { return a.pos < b.pos; });
  const CHitList pieces = ClipHitsToRuns(converted.map.MapHits(ordered), converted.pieces);
  // A reversed run maps character by character, and a title's text may be written twice, so
  // one hit can come back as neighbouring or repeated pieces.
  CHitList joined;
  for (const CHit& piece : pieces) {
    if (!joined.empty() && joined.back().id == piece.id &&
        piece.pos <= static_cast<int64_t>(joined.back().pos) + joined.back().len) {
      CHit& last = joined.back();
      last.len = static_cast<int32_t>(
          std::max<int64_t>(static_cast<int64_t>(last.pos) + last.len, static_cast<int64_t>(piece.pos) + piece.len) -
          last.pos);
      continue;
    }
    joined.push_back(piece);
  }
  return joined;
}
