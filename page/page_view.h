// What the page model needs of a window that shows a page: its scroll position, whether it is
// visible, repainting a part of it, posting or sending it a message, its cursor and the state of
// the keyboard. The page views of the user interface implement it; tests use a recording one.
// User-interface thread only.
#pragma once

#include <cstdint>

#include "platform/cstring.h"
#include "platform/gui/gdi_types.h"
#include "platform/types.h"

class QCursor;

using WPARAM = uintptr_t;
using LPARAM = intptr_t;

// Window messages the page model posts or sends to its views.
constexpr UINT kMsgSelectionChanged = 1035;  // WM_USER + 11: a mouse action changed the selection
constexpr UINT kMsgContextMenu = 1074;       // WM_USER + 50: wParam the client point, x high; lParam the count
constexpr UINT kMsgEmphasisMark = 1075;      // WM_USER + 51 (sent): the mark's text, its display point
constexpr UINT kMsgAddBookmark = 1076;       // WM_USER + 52: a CMarkerRequest, place a bookmark
constexpr UINT kMsgEditBookmark = 1077;      // WM_USER + 53: a CMarkerRequest, edit a bookmark's note
constexpr UINT kMsgRefreshMarkers = 1078;    // WM_USER + 54: the bookmark list changed
constexpr UINT kMsgPageMark = 1079;          // WM_USER + 55 (sent): a book page mark's text, the point

// What the tools ask of the view with 1076 and 1077: the bookmark's sheet (its page number
// text), the clicked point in page units, and for an edit the note and the bookmark's number.
struct CMarkerRequest {
  CString page;
  int32_t x = 0;
  int32_t y = 0;
  CString note;
  int32_t number = 0;
};

class CPageView {
 public:
  virtual ~CPageView() = default;

  // The display point shown at the client area's top-left corner.
  virtual POINT GetScrollPosition() const = 0;
  // Scrolls so that the display point is at the client area's top-left corner.
  virtual void ScrollToPosition(POINT position) = 0;
  // The client area, (0, 0, width, height).
  virtual RECT GetClientRect() const = 0;
  // The scrolled extent in display units: the page size at the view's zoom.
  virtual SIZE GetTotalSize() const = 0;
  virtual bool IsWindowVisible() const = 0;
  // Repaints the area (client coordinates), erasing the background first when asked.
  virtual void InvalidateRect(const RECT& area, bool erase) = 0;
  virtual void InvalidateAll(bool erase) = 0;
  // Queues the message; the view handles it after the current input message.
  virtual void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // Queues a bookmark request (kMsgAddBookmark or kMsgEditBookmark); the view keeps a copy.
  virtual void PostMarkerRequest(UINT message, const CMarkerRequest& request) = 0;
  // Hands the message with its text to the view at once; the view need not act on it.
  virtual void SendTextMessage(UINT message, const CString& text, LPARAM lParam) = 0;
  // The cursor shown over the page; null leaves it as it is.
  virtual void SetCursor(const QCursor* cursor) = 0;
  // True while the key (VK_CONTROL, VK_MENU) is held down.
  virtual bool IsKeyDown(int virtualKey) const = 0;
};
