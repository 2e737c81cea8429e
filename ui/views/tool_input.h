// The window messages a page view hands to the mouse tool for Qt's input events: the virtual
// key of a key, the held buttons and keys of a mouse event, and the client point packed as the
// tools read it (x in the low word, y in the high word). Pure functions; any thread.
#pragma once

#include <Qt>
#include <vector>

#include "page/page_view.h"

struct CToolMessage {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  friend bool operator==(const CToolMessage&, const CToolMessage&) = default;
};

// The virtual key code of a Qt key; 0 for a key without one.
int VirtualKeyOf(int qtKey);
// MK_LBUTTON, MK_RBUTTON, MK_SHIFT and MK_CONTROL of the held buttons and keys.
UINT MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
// (y << 16) | (x & 0xFFFF).
LPARAM PackClientPoint(int x, int y);
// The client point of the tools' context-menu message (x in the high word).
POINT UnpackToolPoint(WPARAM packed);

// PageUp and PageDown scroll the view (or page, where the accelerator table says so): a press of
// either never reaches the tool.
bool IsViewScrollKey(int qtKey);
// One WM_CHAR for each UTF-16 unit of the typed text.
std::vector<CToolMessage> CharMessages(const std::u16string& text, LPARAM point);
