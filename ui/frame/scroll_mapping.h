// Keeping the reading place when the user changes between the page tabs: the scroll position
// the newly active page view takes from the view that was active before.
#pragma once

#include <QPoint>
#include <functional>
#include <optional>

#include "ui/platform/tab_kind.h"

// The page holder's PointToTextPos on the previous view: (zoom, scroll position, flag).
using TextPosOfScroll = std::function<std::optional<QPoint>(double zoom, QPoint scroll, int flag)>;

// The views of the vertical text and the page pictures show the page as printed, its
// arrangement A; the flowed view shows the text flowed horizontally, arrangement B.
struct CTabChange {
  TabKind previousKind = TabKind::kNone;  // kind of the view active before
  TabKind newKind = TabKind::kNone;
  bool tabChanged = false;  // the active index differs from the previous one
  QPoint previousScroll;
  int newClientWidth = 0;    // client width of the new view
  double printedZoom = 1.0;  // zoom of the views of the page as printed (view group 1)
  double flowedZoom = 1.0;   // zoom of the flowed view (view group 0)
};

// Flowed to printed: the page position at the flowed zoom, scaled by the printed zoom, less the
// new view's client width on x; printed to flowed: the page position at the printed zoom, scaled
// by the flowed zoom; between the two printed views: the same scroll position. None when the
// new view keeps its own place (same tab, other kinds, or no page position).
std::optional<QPoint> MapTabScroll(const CTabChange& change, const TextPosOfScroll& textPos);
