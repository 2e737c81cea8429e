// What the page model needs of a window that shows a page: its scroll position, whether it is
// visible, repainting a part of it and posting it a message. The page views of the user
// interface implement it; tests use a recording one. User-interface thread only.
#pragma once

#include <cstdint>

#include "platform/gui/gdi_types.h"
#include "platform/types.h"

using WPARAM = uintptr_t;
using LPARAM = intptr_t;

// Window messages the page model posts to its views.
constexpr UINT kMsgSelectionChanged = 1035;  // WM_USER + 11: a mouse action changed the selection

class CPageView {
 public:
  virtual ~CPageView() = default;

  // The display point shown at the client area's top-left corner.
  virtual POINT GetScrollPosition() const = 0;
  virtual bool IsWindowVisible() const = 0;
  // Repaints the area (client coordinates), erasing the background first when asked.
  virtual void InvalidateRect(const RECT& area, bool erase) = 0;
  virtual void InvalidateAll(bool erase) = 0;
  // Queues the message; the view handles it after the current input message.
  virtual void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
};
