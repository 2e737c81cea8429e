// Scrolling while the left button is held near an edge of a page view: which scroll messages
// one tick of the drag timer posts. Pure function; any thread.
#pragma once

#include <vector>

#include "platform/gui/gdi_types.h"
#include "platform/types.h"

// The drag timer's period.
constexpr int kDragScrollPeriodMs = 200;

struct CScrollMessage {
  UINT message = 0;  // WM_HSCROLL or WM_VSCROLL
  UINT code = 0;     // SB_LINELEFT, SB_LINEUP, SB_LINERIGHT, SB_LINEDOWN or SB_ENDSCROLL
  friend bool operator==(const CScrollMessage&, const CScrollMessage&) = default;
};

// The messages for the cursor at client point cursor in a client area of size client, scrolled
// to position: within 20 pixels of the left or top edge a line back while not already at 0,
// within 20 pixels of the right or bottom edge a line on; then SB_ENDSCROLL when any was made.
std::vector<CScrollMessage> DragScrollMessages(POINT cursor, SIZE client, POINT position);
