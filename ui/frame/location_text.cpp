#include "ui/frame/location_text.h"

#include "common/code_points.h"

CString ShortenLocationText(const CString& text) {
  if (text.GetLength() <= kLocationPaneLimit) return text;
  const int slash = text.Find(u'/');
  const int tail = text.Find(u"//");
  if (slash >= 0 && tail > slash) return text.Left(slash + 1) + u"..." + text.Mid(tail);
  return LeftWithoutSplitPair(text, kLocationPaneLimit - 3) + u"...";
}
