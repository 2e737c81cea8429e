// What a mouse tool needs of the page holder that made it: the markers store that keeps the
// page's bookmarks, with the page's location key, and the magnifier's pictures. The page holder
// implements it; tests use a double. User-interface thread only.
#pragma once

#include "platform/cstring.h"

class CBitmap;
class CMarkerStore;

// The magnifier's three pictures: the frame drawn round the lens, and the two 1-bit masks (bit
// 1 where the lens, or the frame, shows).
enum class ToolPicture { kFrame, kLensMask, kFrameMask };

class CPageToolHost {
 public:
  virtual ~CPageToolHost() = default;

  // The store of the page's bookmarks; null when the page keeps none (a printed page).
  virtual CMarkerStore* GetMarkerStore() = 0;
  // The location the page was loaded from: the store's key of its bookmarks.
  virtual CString GetLocationKey() const = 0;
  // Loads the picture into bitmap; false when there is none.
  virtual bool LoadToolPicture(ToolPicture which, CBitmap* bitmap) = 0;
};
