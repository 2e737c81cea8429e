// Turns the page XML of a page reply into a page tree: a root with one sheet made from the
// document element, arranged in the page layout and the flowed layout. User-interface thread
// only.
#pragma once

#include <cstdint>
#include <memory>

#include "page/page_root.h"
#include "storage/fulltext/hit_list.h"

// The root of the page, owned by the caller, or null when the XML is not well-formed (nothing of
// the page is kept then). hits are the page's full-text hit ranges (may be empty); pageNumber is
// 1-based; source.plainMode places every sheet at the origin.
std::unique_ptr<CPageRoot> BuildPageTree(std::u16string_view xml, const CHitList& hits, const CPageSource& source,
                                         int32_t pageNumber);
