// The zoom arithmetic of the page views: the value of each zoom command, the fit values of a
// window, and which changes are taken. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>

constexpr double kMinViewZoom = 0.05;
constexpr double kMaxViewZoom = 3.0;

// The zoom a window of width x height fits a page of pageWidth x pageHeight at (each page side
// taken as at least 1). A page that is wide for the window keeps 4 pixels of margin, a narrow
// one 24, which leaves room for the scroll bar.
double FitWidthZoom(int width, int height, int pageWidth, int pageHeight);
double FitHeightZoom(int width, int height, int pageWidth, int pageHeight);

struct CZoomInputs {
  double groupZoom = 1.0;
  double fitWidth = 1.0;
  double fitHeight = 1.0;
};

// The zoom asked for by command id (32771 to 32782); none for another id. Zoom-in stops at 5.0
// and zoom-out at 0.05, before the view's own limits apply.
std::optional<double> ZoomForCommand(int id, const CZoomInputs& inputs);

// length x zoom, truncated, held within the int32 range (page sizes saturate there).
int32_t ZoomedLength(int32_t length, double zoom);

// True when the view takes zoom in place of current: within the limits, and more than 0.001
// away from it unless forced.
bool AcceptsZoom(double zoom, double current, bool force);
