/*
 * Shortens a status text for the pane and shows its "//" as one slash; the cut comes first because
 * it searches for that "//".
 */
#include "ui/frame/location_text.h"

#include "common/code_points.h"

namespace {

// The status text cut to the pane, its "//" still there.
CString CutToPane(const CString& text) {
  if (text.GetLength() <= kLocationPaneLimit) return text;
  const int slash = text.Find(u'/');
  const int tail = text.Find(u"//");
  // The text "//abc" has both positions at 0, so tail > slash fails and the plain cut is used.
  if (slash >= 0 && tail > slash) return text.Left(slash + 1) + u"..." + text.Mid(tail);
  return LeftWithoutSplitPair(text, kLocationPaneLimit - 3) + u"...";
}

}  // namespace

CString ShownLocationText(const CString& text) {
  const int separator = text.Find(u"//");
  return separator < 0 ? text : text.Left(separator) + text.Mid(separator + 1);
}

CString ShortenLocationText(const CString& text) { return ShownLocationText(CutToPane(text)); }
