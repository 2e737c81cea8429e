#include "storage/fulltext/posting_list_view.h"

#include <limits>

#include "storage/fulltext/varint.h"

std::shared_ptr<const CPostingListView> MakePostingListView(std::vector<uint8_t> bytes) {
  auto view = std::make_shared<CPostingListView>();
  view->bytes = std::move(bytes);
  const uint8_t* data = view->bytes.data();
  const size_t size = view->bytes.size();
  view->points.reserve(size / LIST_VIEW_POINT_STRIDE);
  int64_t position = 0;
  size_t due = LIST_VIEW_POINT_STRIDE;
  for (size_t at = 0; at < size;) {
    uint32_t delta = 0;
    const int length = ReadVarint(data + at, size - at, &delta);
    if (length == 0) break;
    at += static_cast<size_t>(length);
    position += delta;
    if (position > std::numeric_limits<int32_t>::max()) break;
    if (at >= due && at < size) {
      view->points.push_back({static_cast<int32_t>(position), static_cast<int32_t>(at)});
      due = (at / LIST_VIEW_POINT_STRIDE + 1) * LIST_VIEW_POINT_STRIDE;
    }
  }
  return view;
}
