// Merging the hit lists of the two operands of an and or an or.
#pragma once

#include "storage/fulltext/hit_list.h"

// The hits of a and b, both sorted by position, as one list sorted by position in which hits
// that overlap or touch are joined: a joined hit keeps the id of the first hit of the run,
// except that two hits at the same position become one with b's id and the larger length.
// An empty list gives the other unchanged. Pure; any thread.
CHitList MergeHitLists(const CHitList& a, const CHitList& b);
