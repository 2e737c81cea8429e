/*
 * Turns a cursor position into scroll messages, testing the four edges separately so that a corner
 * gives both a horizontal and a vertical one.
 */
#include "ui/views/drag_scroll.h"

#include "page/window_messages.h"

namespace {

constexpr int kEdge = 20;

}  // namespace

std::vector<CScrollMessage> DragScrollMessages(POINT cursor, SIZE client, POINT position) {
  std::vector<CScrollMessage> messages;
  if (cursor.x < kEdge && position.x > 0) messages.push_back({WM_HSCROLL, SB_LINELEFT});
  if (cursor.y < kEdge && position.y > 0) messages.push_back({WM_VSCROLL, SB_LINEUP});
  // In a client area 300 wide, x = 281 scrolls right and x = 280 does not.
  if (cursor.x > client.cx - kEdge) messages.push_back({WM_HSCROLL, SB_LINERIGHT});
  if (cursor.y > client.cy - kEdge) messages.push_back({WM_VSCROLL, SB_LINEDOWN});
  if (!messages.empty()) messages.push_back({WM_VSCROLL, SB_ENDSCROLL});
  return messages;
}
