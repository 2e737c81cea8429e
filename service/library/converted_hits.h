// Hits found in a converted text, carried back to the markup it was converted from.
#pragma once

#include "service/library/mapped_converter.h"
#include "storage/fulltext/hit_list.h"

// The hits, given in offsets of converted.text, as pieces of the markup: each hit mapped
// through converted.map (split where the map's stretches join), then cut to the markup's text
// pieces (converted.pieces), so that what lies on a converter's own tags or between pieces is
// dropped. Pieces keep their hit's id, come in position order, and pieces of one hit that touch
// or overlap are joined. Any hit list gives pieces inside the listed text pieces. Returns a new
// list owned by the caller; any thread may call it.
CHitList ClipConvertedHits(const CConvertResult& converted, const CHitList& hits);
