/*
 * Decodes a list's varint deltas into absolute positions, stopping at the first damage, then
 * builds the directory and, for a dense list, the bitmap from the positions read.
 */
#include "storage/fulltext/posting_list_view.h"

#include <limits>

#include "storage/fulltext/position_directory.h"
#include "storage/fulltext/varint.h"

std::shared_ptr<const CPostingListView> MakePostingListView(const std::vector<uint8_t>& bytes) {
  auto view = std::make_shared<CPostingListView>();
  const uint8_t* data = bytes.data();
  const size_t size = bytes.size();
  // Room for a delta in every byte, given back once the count is known.
  view->positions.reserve(size);
  // Held in 64 bits so that a sum past the 32-bit range is seen, not wrapped.
  int64_t position = 0;
  for (size_t at = 0; at < size;) {
    uint32_t delta = 0;
    const int length = ReadVarint(data + at, size - at, &delta);
    position += delta;
    if (length == 0 || position > std::numeric_limits<int32_t>::max()) {
      view->damagedAt = static_cast<int64_t>(at);
      break;
    }
    at += static_cast<size_t>(length);
    view->positions.push_back(static_cast<int32_t>(position));
  }
  view->positions.shrink_to_fit();
  view->directoryShift = BuildPositionDirectory(view->positions, &view->directory);
  // Four positions ending at 127 get a bitmap of two words (4 * 32 > 127); ending at 128 they get
  // none.
  if (!view->positions.empty() &&
      static_cast<int64_t>(view->positions.size()) * kBitmapMaxSpacing > int64_t{view->positions.back()}) {
    view->bitmap.assign(static_cast<size_t>(view->positions.back()) / 64 + 1, 0);
    for (int32_t p : view->positions) view->bitmap[static_cast<size_t>(p) / 64] |= uint64_t{1} << (p % 64);
  }
  return view;
}
