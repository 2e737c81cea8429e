// Keeping the reading place when the user changes between the page tabs: the scroll position
// the newly active page view takes from the view that was active before.
#pragma once

#include <QPoint>
#include <functional>
#include <optional>

// The page holder's PointToTextPos on the previous view: (zoom, scroll position, flag).
using TextPosOfScroll = std::function<std::optional<QPoint>(double zoom, QPoint scroll, int flag)>;

struct CTabChange {
  int previousKind = 0;  // kind of the view active before (13 pictures, 5 and 3 text)
  int newKind = 0;
  bool tabChanged = false;  // the active index differs from the previous one
  QPoint previousScroll;
  int newClientWidth = 0;  // client width of the new view
  double textZoom = 1.0;   // zoom of the text views (view group 1)
  double imageZoom = 1.0;  // zoom of the picture view (view group 0)
};

// Pictures to text: the page position at the picture zoom, scaled by the text zoom, less the
// new view's client width on x; text to pictures: the page position at the text zoom, scaled
// by the picture zoom; text to the other text view: the same scroll position. None when the new
// view keeps its own place (same tab, other kinds, or no page position).
std::optional<QPoint> MapTabScroll(const CTabChange& change, const TextPosOfScroll& textPos);
