/*
 * Finds the scroll position for a newly shown tab by asking a callback for the page position in
 * the old view and rescaling it.
 */
#include "ui/frame/scroll_mapping.h"

#include "ui/platform/command_state.h"

namespace {

// Cut towards zero, as an integer cast does.
int Cut(double value) { return static_cast<int>(value); }

}  // namespace

std::optional<QPoint> MapTabScroll(const CTabChange& change, const TextPosOfScroll& textPos) {
  if (IsPrintedTabKind(change.newKind) && change.previousKind == TabKind::kFlowedText) {
    const std::optional<QPoint> pos = textPos(change.flowedZoom, change.previousScroll, 0);
    if (!pos) return std::nullopt;
    // The width comes off before the cut, so x can be negative: 1.5 * 5 - 30 = -22.5 gives -22.
    return QPoint(Cut(change.printedZoom * pos->x() - change.newClientWidth), Cut(change.printedZoom * pos->y()));
  }
  if (change.newKind == TabKind::kFlowedText && IsPrintedTabKind(change.previousKind)) {
    const std::optional<QPoint> pos = textPos(change.printedZoom, change.previousScroll, 1);
    if (!pos) return std::nullopt;
    return QPoint(Cut(change.flowedZoom * pos->x()), Cut(change.flowedZoom * pos->y()));
  }
  // The same tab again falls through to nullopt.
  if (IsPrintedTabKind(change.newKind) && IsPrintedTabKind(change.previousKind) && change.tabChanged) {
    return change.previousScroll;
  }
  return std::nullopt;
}
