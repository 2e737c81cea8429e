/*
 * Cuts hits to the text between tags, corrects their lengths for two-unit characters and writes
 * them into the text as emphasis elements. ClipHitsToRuns produces pieces by walking the runs
 * forward through ClipHitToRun. Both writing functions pass their list through FitHitsToText,
 * whose sorted, non-overlapping result is what WriteMarks needs to copy the text in one pass. Ends
 * are computed in 64 bits and saturated when stored, because pos + len can exceed 32 bits.
 */
#include "storage/fulltext/hit_marking.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/utf.h"

using orvi::IsHighSurrogateUnit;
using orvi::IsLowSurrogateUnit;

namespace {

constexpr std::u16string_view kMarkEnd = u"</orvi.emphersize>";

int32_t Saturate(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int64_t End(const CHit& hit) { return static_cast<int64_t>(hit.pos) + hit.len; }

// Stable, so of two hits at the same position the one earlier in the list is fitted first and
// keeps the shared units.
void SortByPosition(CHitList* hits) {
  std::stable_sort(hits->begin(), hits->end(), [](const CHit& a, const CHit& b) { return a.pos < b.pos; });
}

// Whether a mark at offset would stand between the two units of a surrogate pair.
bool SplitsPair(std::u16string_view text, int64_t offset) {
  return offset > 0 && offset < static_cast<int64_t>(text.size()) && IsHighSurrogateUnit(text[offset - 1]) &&
         IsLowSurrogateUnit(text[offset]);
}

void AppendMark(std::u16string* out, const CHit* withId) {
  if (withId == nullptr) {
    *out += u"<orvi.emphersize>";
    return;
  }
  const std::string id = std::to_string(withId->id);
  *out += u"<orvi.emphersize id='";
  // The digits and minus sign are ASCII, so each char widens to the same UTF-16 unit.
  out->append(id.begin(), id.end());
  *out += u"'>";
}

// Writes the text with every fitted hit marked; with ids when withIds.
CString WriteMarks(std::u16string_view text, const CHitList& fitted, bool withIds) {
  std::u16string out;
  out.reserve(text.size() + fitted.size() * 48);
  size_t last = 0;
  for (const CHit& hit : fitted) {
    // Relies on fitted hits being ordered, disjoint and inside the text: a pos below last would
    // make the unsigned pos - last wrap.
    const size_t pos = static_cast<size_t>(hit.pos);
    out.append(text.substr(last, pos - last));
    AppendMark(&out, withIds ? &hit : nullptr);
    out.append(text.substr(pos, static_cast<size_t>(hit.len)));
    out += kMarkEnd;
    last = pos + static_cast<size_t>(hit.len);
  }
  out.append(text.substr(last));
  return CString(std::move(out));
}

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\u3000'; }

}  // namespace

CHitList FitHitsToText(std::u16string_view text, CHitList hits) {
  SortByPosition(&hits);
  CHitList fitted;
  int64_t previousEnd = 0;
  for (const CHit& hit : hits) {
    int64_t start = std::max<int64_t>(hit.pos, previousEnd);
    int64_t end = std::min<int64_t>(End(hit), static_cast<int64_t>(text.size()));
    // With a pair at units 1 and 2, {1, 0, 2} widens to end at 3; {0, 2, 1} then has start 3 and
    // end 3 and is dropped here.
    if (end <= start) continue;
    // previousEnd never splits a pair, so moving back one unit stays after it.
    if (SplitsPair(text, start)) --start;
    if (SplitsPair(text, end)) ++end;
    fitted.push_back({hit.id, static_cast<int32_t>(start), static_cast<int32_t>(end - start)});
    previousEnd = end;
  }
  return fitted;
}

CHit ClipHitToRun(int32_t id, int32_t start, int32_t len, const CHitList& runs, size_t* runIndex) {
  const int64_t end = static_cast<int64_t>(start) + len;
  while (*runIndex < runs.size() && End(runs[*runIndex]) <= start) ++*runIndex;
  if (*runIndex == runs.size()) return {id, Saturate(end), 0};
  const CHit& run = runs[*runIndex];
  const int64_t from = std::max<int64_t>(start, run.pos);
  const int64_t to = std::min(end, End(run));
  // A run that begins after the stretch gives a negative difference: stretch 1 to 3 and a run at 4
  // give {id, 4, 0}, which moves the caller past the hit's end.
  return {id, Saturate(from), Saturate(std::max<int64_t>(0, to - from))};
}

CHitList ClipHitsToRuns(const CHitList& hits, const CHitList& runs) {
  CHitList ordered = hits;
  SortByPosition(&ordered);
  CHitList pieces;
  // Shared by all hits, so a run passed for one hit is not visited again for a later one; this
  // depends on the sort above.
  size_t runIndex = 0;
  for (const CHit& hit : ordered) {
    const int64_t hitEnd = End(hit);
    int64_t from = hit.pos;
    // Each piece ends further right than the last one began, or the walk has passed the
    // hit's end: the runs are walked forward only, so this ends after at most every run.
    while (from < hitEnd) {
      const CHit piece = ClipHitToRun(hit.id, Saturate(from), Saturate(hitEnd - from), runs, &runIndex);
      if (piece.len > 0) pieces.push_back(piece);
      const int64_t pieceEnd = End(piece);
      // Past the 32-bit range Saturate(from) yields the same start again, so a piece may make no
      // progress; without this break the loop would not end.
      if (pieceEnd <= from) break;
      from = pieceEnd;
    }
  }
  return pieces;
}

void AddSupplementaryUnits(CHitList* hits, const std::vector<int32_t>& supplementaryOffsets) {
  std::vector<int32_t> offsets = supplementaryOffsets;
  std::sort(offsets.begin(), offsets.end());
  for (CHit& hit : *hits) {
    const auto first = std::lower_bound(offsets.begin(), offsets.end(), hit.pos);
    // The range is half-open: with offsets 1 and 4, {0, 0, 5} covers both and grows to 7, while
    // {1, 3, 1} ends at 4 and keeps its length.
    const auto last = std::lower_bound(first, offsets.end(), End(hit));
    hit.len = Saturate(static_cast<int64_t>(hit.len) + (last - first));
  }
}

void ExtendHitsEndingOnSupplementary(CHitList* hits, const std::vector<int32_t>& supplementaryOffsets) {
  std::vector<int32_t> offsets = supplementaryOffsets;
  std::sort(offsets.begin(), offsets.end());
  for (CHit& hit : *hits) {
    // The length test matters: an empty hit at 2 has End - 1 = 1 and would otherwise grow when 1
    // is an offset.
    if (hit.len > 0 && std::binary_search(offsets.begin(), offsets.end(), End(hit) - 1)) {
      hit.len = Saturate(static_cast<int64_t>(hit.len) + 1);
    }
  }
}

CString WrapHitsWithIds(std::u16string_view text, CHitList hits) {
  return WriteMarks(text, FitHitsToText(text, std::move(hits)), true);
}

CString WriteMarkedPieces(std::u16string_view text, CHitList pieces, bool join) {
  // Fitting comes before joining, so the gap between neighbours is never negative and substr stays
  // in range.
  CHitList fitted = FitHitsToText(text, std::move(pieces));
  if (!join) return WriteMarks(text, fitted, false);
  CHitList joined;
  for (size_t i = 0; i < fitted.size(); ++i) {
    CHit piece = fitted[i];
    // Take in every following piece with only blanks before it.
    while (i + 1 < fitted.size()) {
      const CHit& next = fitted[i + 1];
      const std::u16string_view between = text.substr(End(piece), next.pos - End(piece));
      // An empty gap passes all_of, so touching pieces join as well.
      if (!std::all_of(between.begin(), between.end(), IsBlank)) break;
      piece.len = static_cast<int32_t>(End(next) - piece.pos);
      ++i;
    }
    joined.push_back(piece);
  }
  return WriteMarks(text, joined, false);
}
