/*
 * Computes a candidate zoom from a command or a window fit, which AcceptsZoom then takes or
 * refuses. The two steps have different ceilings, so a command's result can still be refused.
 */
#include "ui/views/zoom_rules.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "ui/platform/command_ids.h"

namespace {

// Compares the two ratios as doubles; callers raise the page sides to at least 1 first, so neither
// division is by zero. Equal ratios count as narrow.
bool IsWide(int width, int height, int pageWidth, int pageHeight) {
  return static_cast<double>(width) / pageWidth > static_cast<double>(height) / pageHeight;
}

}  // namespace

double FitWidthZoom(int width, int height, int pageWidth, int pageHeight) {
  pageWidth = std::max(pageWidth, 1);
  pageHeight = std::max(pageHeight, 1);
  const int margin = IsWide(width, height, pageWidth, pageHeight) ? 4 : 24;
  return static_cast<double>(width - margin) / pageWidth;
}

double FitHeightZoom(int width, int height, int pageWidth, int pageHeight) {
  pageWidth = std::max(pageWidth, 1);
  pageHeight = std::max(pageHeight, 1);
  const int margin = IsWide(width, height, pageWidth, pageHeight) ? 4 : 24;
  return static_cast<double>(height - margin) / pageHeight;
}

std::optional<double> ZoomForCommand(int id, const CZoomInputs& inputs) {
  switch (id) {
    case ID_ZOOM_IN: {
      const double larger = inputs.groupZoom * 1.2;
      return larger < 5.0 ? larger : 5.0;
    }
    case ID_ZOOM_OUT: {
      // The factor is 1/1.2, so one step out undoes one step in.
      const double smaller = inputs.groupZoom * 0.8333333333333334;
      return smaller > kMinViewZoom ? smaller : kMinViewZoom;
    }
    case ID_ZOOM_FIT_WIDTH: return inputs.fitWidth;
    case ID_ZOOM_FIT_HEIGHT: return inputs.fitHeight;
    // The larger fit fills the window one way and may overflow the other: 0.7 and 0.4 give 0.7.
    case ID_ZOOM_FIT: return std::max(inputs.fitWidth, inputs.fitHeight);
    case ID_ZOOM_100: return 1.0;
    case ID_ZOOM_10: return 0.1;
    case ID_ZOOM_20: return 0.2;
    case ID_ZOOM_30: return 0.3;
    case ID_ZOOM_50: return 0.5;
    case ID_ZOOM_150: return 1.5;
    case ID_ZOOM_300: return 3.0;
    default: return std::nullopt;
  }
}

int32_t ZoomedLength(int32_t length, double zoom) {
  const double scaled = length * zoom;
  // Converting an out-of-range double to int32_t is undefined, so both ends are cut off before the
  // cast. The negated test also sends NaN here.
  if (!(scaled > INT32_MIN)) return INT32_MIN;
  if (!(scaled < INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(scaled);
}

bool AcceptsZoom(double zoom, double current, bool force) {
  // Force skips only the minimum-change test, not these limits.
  if (zoom < kMinViewZoom || zoom > kMaxViewZoom) return false;
  return force || std::fabs(zoom - current) > 0.001;
}
