#include "storage/fulltext/hit_list_merge.h"

#include <algorithm>

namespace {

// Appends hit, or widens the last hit of out to cover it when the two overlap or touch.
// The sums are taken in 64 bits, since lengths come from the operands.
void AddHit(CHitList* out, const CHit& hit) {
  if (!out->empty()) {
    CHit& last = out->back();
    const int64_t lastEnd = static_cast<int64_t>(last.pos) + last.len;
    if (lastEnd >= hit.pos) {
      const int64_t end = std::max(lastEnd, static_cast<int64_t>(hit.pos) + hit.len);
      last.pos = std::min(last.pos, hit.pos);
      last.len = static_cast<int32_t>(end - last.pos);
      return;
    }
  }
  out->push_back(hit);
}

}  // namespace

CHitList MergeHitLists(const CHitList& a, const CHitList& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  CHitList out;
  out.reserve(a.size() + b.size());
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i].pos < b[j].pos) {
      AddHit(&out, a[i++]);
    } else if (b[j].pos < a[i].pos) {
      AddHit(&out, b[j++]);
    } else {
      AddHit(&out, {b[j].id, b[j].pos, std::max(a[i].len, b[j].len)});
      ++i;
      ++j;
    }
  }
  for (; i < a.size(); ++i) AddHit(&out, a[i]);
  for (; j < b.size(); ++j) AddHit(&out, b[j]);
  return out;
}
