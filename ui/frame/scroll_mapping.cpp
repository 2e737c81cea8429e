#include "ui/frame/scroll_mapping.h"

#include "ui/platform/command_state.h"

namespace {

bool IsTextKind(int kind) { return kind == kTabKindVerticalText || kind == kTabKindHorizontalText; }

// Cut towards zero, as an integer cast does.
int Cut(double value) { return static_cast<int>(value); }

}  // namespace

std::optional<QPoint> MapTabScroll(const CTabChange& change, const TextPosOfScroll& textPos) {
  if (IsTextKind(change.newKind) && change.previousKind == kTabKindImage) {
    const std::optional<QPoint> pos = textPos(change.imageZoom, change.previousScroll, 0);
    if (!pos) return std::nullopt;
    return QPoint(Cut(change.textZoom * pos->x() - change.newClientWidth), Cut(change.textZoom * pos->y()));
  }
  if (change.newKind == kTabKindImage && IsTextKind(change.previousKind)) {
    const std::optional<QPoint> pos = textPos(change.textZoom, change.previousScroll, 1);
    if (!pos) return std::nullopt;
    return QPoint(Cut(change.imageZoom * pos->x()), Cut(change.imageZoom * pos->y()));
  }
  if (IsTextKind(change.newKind) && IsTextKind(change.previousKind) && change.tabChanged) {
    return change.previousScroll;
  }
  return std::nullopt;
}
