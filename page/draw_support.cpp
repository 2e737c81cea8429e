/*
 * Turns the drawing flags, the page zoom and the display settings into the values, pens and fonts
 * used for drawing. The settings are read anew on each call and nothing is kept here, so a changed
 * scheme colour takes effect with the next pen requested.
 */
#include "page/draw_support.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "page/display_settings.h"

double PageZoom(CPageElement* element) {
  const CPageElement* root = element->GetRoot();
  return root->GetType() == kElementRoot ? root->GetZoom() : 1.0;
}

int32_t TruncatedScale(double value, double zoom) {
  const double scaled = std::trunc(value * zoom);
  // NaN would pass through the clamp unchanged and make the cast undefined, so it is caught first.
  // For example 7 x 0.75 = 5.25 gives 5, and -5.25 gives -5.
  if (std::isnan(scaled)) {
    return 0;
  }
  return static_cast<int32_t>(
      std::clamp<double>(scaled, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

bool FramesHiddenInPrint(int32_t flags) {
  const CDisplaySettings* settings = CDisplaySettings::GetInstance();
  return IsPrintingPass(flags) &&
         settings->GetColor(CDisplaySettings::kFrame) == settings->GetColor(CDisplaySettings::kBackground);
}

CPen FramePen(int32_t flags) {
  if (IsPrintingPass(flags)) {
    return CPen(PS_SOLID, 3, kColorBlack);
  }
  return CPen(PS_SOLID, 1, CDisplaySettings::GetInstance()->GetColor(CDisplaySettings::kFrame));
}

CFont DisplayFont(int32_t height, int32_t escapement) {
  return FaceFont(CDisplaySettings::GetInstance()->GetFontName(), height, escapement);
}

CFont FaceFont(const CString& face, int32_t height, int32_t escapement) {
  CFont font;
  font.CreateFont(height, 0, escapement, 0, FW_THIN, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
  return font;
}
