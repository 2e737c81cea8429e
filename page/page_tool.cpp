/*
 * Window messages enter through OnMessage, which takes the client point out of lParam and picks a
 * handler. Button messages run through a state machine shared by both buttons, are mapped to page
 * units and reach the virtual page handlers, which keep the pressed flag that later moves and ups
 * depend on. The coordinate mapping needs a root, so OnMessage stops without one, while the
 * helpers that post, repaint or set the cursor do nothing without a view. The factory at the end
 * picks the derived tool for a mode.
 */
#include "page/page_tool.h"

#include <limits>
#include <vector>

#include "common/number_text.h"
#include "page/display_settings.h"
#include "page/magnifier_tool.h"
#include "page/marker_store.h"
#include "page/page_geometry.h"
#include "page/page_root.h"
#include "page/page_sheet.h"
#include "page/page_tool_host.h"
#include "page/pick_tool.h"
#include "page/select_tool.h"
#include "page/window_messages.h"

namespace {

// The display settings' cursor of the mouse tools.
constexpr int kToolCursorKind = 12;

struct ScrollKey {
  int key;
  UINT message;
  UINT code;
};

constexpr ScrollKey kScrollKeys[] = {
    {VK_PRIOR, WM_VSCROLL, SB_PAGEUP},    {VK_NEXT, WM_VSCROLL, SB_PAGEDOWN}, {VK_END, WM_VSCROLL, SB_BOTTOM},
    {VK_HOME, WM_VSCROLL, SB_TOP},        {VK_LEFT, WM_HSCROLL, SB_LINELEFT}, {VK_UP, WM_VSCROLL, SB_LINEUP},
    {VK_RIGHT, WM_HSCROLL, SB_LINERIGHT}, {VK_DOWN, WM_VSCROLL, SB_LINEDOWN},
};

int32_t& LastToolId() {
  static int32_t id = 0;
  return id;
}

// The signed 16-bit word of a message's point.
int32_t LowWord(LPARAM value) { return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)); }
// The words are signed because a point can lie left of or above the client area: 0xFFF6 is -10,
// not 65526.
int32_t HighWord(LPARAM value) { return static_cast<int16_t>(static_cast<uint16_t>((value >> 16) & 0xFFFF)); }

}  // namespace

CPageTool::CPageTool(CPageRoot* root, ToolMode mode, bool useA)
    : m_root(root), m_mode(mode), m_id(++LastToolId()), m_useA(useA) {}

int32_t CPageTool::NotifyDone() {
  if (m_root != nullptr) {
    m_root->Notify(kEventActionDone, m_root, m_id);
  }
  return 1;
}

// The button-state rule seen from one button: its state alone, the chord state it leaves
// when it comes up first, the other button's two, its release button, and what an up without a
// press returns.
struct CPageTool::ButtonRule {
  ButtonState alone;
  ButtonState upFirst;
  ButtonState otherAlone;
  ButtonState otherUpFirst;
  ReleaseButton button;
  int32_t upUnpressed;
};

// The two rules mirror each other, so one pair of functions serves both buttons. An up without a
// press answers 0 for the left button and 1 for the right.
const CPageTool::ButtonRule CPageTool::kLeftRule{kLeftDown, kLeftUpFirst, kRightDown, kRightUpFirst, kReleaseLeft, 0};
const CPageTool::ButtonRule CPageTool::kRightRule{kRightDown, kRightUpFirst, kLeftDown, kLeftUpFirst, kReleaseRight, 1};

int32_t CPageTool::OnLButtonDown(UINT keys, int32_t x, int32_t y) { return ButtonDown(kLeftRule, keys, x, y); }
int32_t CPageTool::OnRButtonDown(UINT keys, int32_t x, int32_t y) { return ButtonDown(kRightRule, keys, x, y); }
int32_t CPageTool::OnLButtonUp(UINT keys, int32_t x, int32_t y) { return ButtonUp(kLeftRule, keys, x, y); }
int32_t CPageTool::OnRButtonUp(UINT keys, int32_t x, int32_t y) { return ButtonUp(kRightRule, keys, x, y); }

int32_t CPageTool::ButtonDown(const ButtonRule& rule, UINT keys, int32_t x, int32_t y) {
  // The other button is down (alone, or still after this one came up first): a chord.
  if (m_buttonState == rule.otherAlone || m_buttonState == rule.upFirst) {
    // No second press is reported; the one sent for the first button stands for the whole chord.
    m_buttonState = kBothDown;
    return 1;
  }
  m_buttonState = rule.alone;
  const POINT p = ToPage(x, y);
  return OnPagePress(keys, p.x, p.y);
}

int32_t CPageTool::ButtonUp(const ButtonRule& rule, UINT keys, int32_t x, int32_t y) {
  // An up whose press never arrived here stops before the button state is touched.
  if (m_pressed == 0) {
    return rule.upUnpressed;
  }
  const ButtonState state = m_buttonState;
  // Traced for left down, right down, left up, right up: the state goes 1, 3, 4, 0. The last up
  // finds 4, the right rule's otherUpFirst, and reports kReleaseBoth. The new state is stored
  // before the handler runs, so a handler that asks for it sees the new one.
  m_buttonState = state == kBothDown ? rule.upFirst : kButtonsUp;
  if (state == rule.alone || state == rule.otherUpFirst) {
    const POINT p = ToPage(x, y);
    return OnPageRelease(keys, p.x, p.y, state == rule.alone ? rule.button : kReleaseBoth);
  }
  // The first up of a chord is held back; the release waits for the second button.
  return 1;
}

int32_t CPageTool::OnPageMove(UINT, int32_t, int32_t) {
  m_moved = 1;
  return 1;
}

int32_t CPageTool::OnPageRelease(UINT, int32_t, int32_t, ReleaseButton) {
  m_moved = 0;
  // The flag is private to this class, so an override of the release has to call this one;
  // otherwise the press would not end and later moves with a button held would still count as a
  // drag.
  m_pressed = 0;
  return 1;
}

int32_t CPageTool::OnPagePress(UINT, int32_t, int32_t) {
  m_moved = 0;
  m_pressed = 1;
  return 1;
}

void CPageTool::DrawOverlay(CDC*, const RECT&, int32_t, int32_t) {}

int32_t CPageTool::OnKeyDown(int key, int32_t, int32_t) {
  const bool modified = m_view != nullptr && (m_view->IsKeyDown(VK_CONTROL) || m_view->IsKeyDown(VK_MENU));
  if (m_root == nullptr || modified) {
    return 1;
  }
  for (const ScrollKey& scroll : kScrollKeys) {
    if (scroll.key == key) {
      Post(scroll.message, scroll.code, 0);
      Post(WM_VSCROLL, SB_ENDSCROLL, 0);
      return 1;
    }
  }
  return 0;
}

RECT CPageTool::GetDragRect() const { return NormalizedRect(m_dragStart.x, m_dragStart.y, m_dragEnd.x, m_dragEnd.y); }

int32_t CPageTool::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_root == nullptr) {
    return 1;
  }
  // For key and character messages these words hold the repeat count and key flags, not a point;
  // the default handlers ignore them.
  const int32_t x = LowWord(lParam);
  const int32_t y = HighWord(lParam);
  const auto keys = static_cast<UINT>(wParam);
  int32_t result = 1;
  switch (message) {
    case WM_KEYDOWN: return OnKeyDown(static_cast<int>(wParam), x, y);
    case WM_KEYUP: result = OnKeyUp(static_cast<int>(wParam), x, y); break;
    case WM_CHAR: result = OnChar(keys, x, y); break;
    case WM_MOUSEMOVE: return OnMouseMove(keys, x, y);
    case WM_LBUTTONDOWN: return OnLButtonDown(keys, x, y);
    case WM_LBUTTONUP: result = OnLButtonUp(keys, x, y); break;
    case WM_LBUTTONDBLCLK: result = OnDoubleClick(keys, x, y); break;
    case WM_RBUTTONDOWN: return OnRButtonDown(keys, x, y);
    case WM_RBUTTONUP: result = OnRButtonUp(keys, x, y); break;
    default: return 1;
  }
  // Reached by the cases that break, whatever their result: a key that OnKeyUp does not take still
  // raises the event, while downs and moves return above without it.
  NotifyDone();
  return result;
}

int32_t CPageTool::OnDoubleClick(UINT, int32_t, int32_t) { return 0; }

int32_t CPageTool::OnMouseMove(UINT keys, int32_t x, int32_t y) {
  if ((keys & (MK_LBUTTON | MK_RBUTTON)) == 0) {
    ShowToolCursor();
    return 0;
  }
  // A button can be held without a press known here, as when it went down outside the view; such a
  // move is answered but not passed on.
  if (m_pressed != 0) {
    const POINT p = ToPage(x, y);
    OnPageMove(keys, p.x, p.y);
  }
  return 1;
}

int32_t CPageTool::OnKeyUp(int key, int32_t, int32_t) {
  if (key != VK_DELETE) {
    return 0;
  }
  if (m_root == nullptr) {
    return 1;
  }
  // Taken apart first: every removal changes the selection.
  struct Doomed {
    CPageSheet* sheet;
    CString no;
  };
  std::vector<Doomed> doomed;
  for (CPageElement* element : m_root->GetSelection()) {
    CPageElement* parent = element->GetParent();
    // The parent's type is tested here because it is what makes the static_cast below valid.
    if (element->GetType() == kElementMarker && parent != nullptr && parent->GetType() == kElementSheet) {
      doomed.push_back({static_cast<CPageSheet*>(parent), element->GetAttribute(u"no")});
    }
  }
  for (const Doomed& marker : doomed) {
    marker.sheet->RemoveMarker(marker.no);
    DeleteStoredBookmark(marker.no);
    // Queued, so the view takes it up only after the loop has ended.
    Post(kMsgRefreshMarkers, 0, 0);
  }
  return 1;
}

void CPageTool::DeleteStoredBookmark(const CString& no) {
  CMarkerStore* store = m_host != nullptr ? m_host->GetMarkerStore() : nullptr;
  // A marker's number is its bookmark's id; anything else names no stored entry.
  if (store != nullptr && IsIntInRange(no, 0, std::numeric_limits<int32_t>::max())) {
    store->DeleteMarkerById(m_host->GetLocationKey(), TextToInt(no));
  }
}

int32_t CPageTool::OnChar(UINT code, int32_t, int32_t) { return code >= 32 ? 1 : 0; }

int32_t CPageTool::SetView(CPageView* view) {
  m_view = view;
  return 0;
}

POINT CPageTool::ToPage(int32_t x, int32_t y) const {
  return m_view != nullptr ? m_root->ViewToPage(x, y, *m_view) : m_root->UnscalePoint(x, y);
}

POINT CPageTool::ToClient(int32_t x, int32_t y) const {
  // The way back from ToPage: at zoom 2 and scroll position (100, 40), page point (40, 50) scales
  // to (80, 100) and lands at client point (-20, 60).
  const POINT scaled = m_root->ScalePoint(x, y);
  const POINT scroll = m_view != nullptr ? m_view->GetScrollPosition() : POINT{};
  // Subtracted in 64 bits and then clamped, since the difference of two 32-bit values can overflow
  // 32 bits.
  return POINT{SaturateToInt32(int64_t{scaled.x} - scroll.x), SaturateToInt32(int64_t{scaled.y} - scroll.y)};
}

RECT CPageTool::ToClient(const RECT& rect) const {
  const POINT scroll = m_view != nullptr ? m_view->GetScrollPosition() : POINT{};
  // Widened before the sign changes, because the smallest 32-bit value has no 32-bit negative.
  return ShiftedRect(m_root->ScaleRect(rect), -int64_t{scroll.x}, -int64_t{scroll.y});
}

void CPageTool::InvalidateClient(const RECT& area) {
  if (m_view != nullptr) {
    m_view->InvalidateRect(area, false);
  }
}

void CPageTool::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_view != nullptr) {
    m_view->PostMessage(message, wParam, lParam);
  }
}

void CPageTool::PostRequest(UINT message, const CMarkerRequest& request) {
  if (m_view != nullptr) {
    m_view->PostMarkerRequest(message, request);
  }
}

void CPageTool::SendText(UINT message, const CString& text, LPARAM lParam) {
  if (m_view != nullptr) {
    m_view->SendTextMessage(message, text, lParam);
  }
}

void CPageTool::ShowToolCursor() {
  if (m_view != nullptr) {
    m_view->SetCursor(CDisplaySettings::GetInstance()->GetCursor(kToolCursorKind));
  }
}

void CPageTool::SetDragRect(const RECT& rect) {
  m_dragStart = POINT{rect.left, rect.top};
  m_dragEnd = POINT{rect.right, rect.bottom};
}

std::unique_ptr<CPageTool> CreatePageTool(CPageRoot* root, ToolMode mode, bool useA, int32_t) {
  switch (mode) {
    case kToolSelect:
    case kToolSelectAlso: return std::make_unique<CSelectTool>(root, mode, useA);
    case kToolMagnifier: return std::make_unique<CMagnifierTool>(root, mode, useA);
    case kToolPickGlyph: return std::make_unique<CGlyphPickTool>(root, mode, useA);
    // Unlisted modes land here too, so the caller does not get a null tool.
    default: return std::make_unique<CMarkerPickTool>(root, mode, useA);
  }
}

uint32_t PackToolPoint(int32_t x, int32_t y) {
  // The mask keeps a negative y from spreading its sign bits over x: (3, -1) gives 0x0003FFFF. The
  // halves are the other way round from the lParam that OnMessage reads.
  return (static_cast<uint32_t>(x) << 16) | (static_cast<uint32_t>(y) & 0xFFFF);
}
