// The mouse tool: turns the window messages that a page view hands on (keys, characters, mouse
// moves, presses, releases and double clicks) into page-unit actions on the page tree, and asks
// the view by message for what it cannot do itself. The base answers every operation with a
// default: the button-state machine that reports a chord of both buttons as one release, the
// scrolling keys and the Delete key. The elements' selection takes the target type, the
// selection mode (extending while the Control key is held) and the arrangement from it as a
// value (GetSelectionCriteria).
// User-interface thread only; the id counter is not locked.
#pragma once

#include <cstdint>
#include <memory>

#include "page/page_element.h"
#include "page/page_view.h"
#include "page/selection_mode.h"
#include "page/tool_mode.h"

class CDC;
class CPageToolHost;

// Buttons of OnPageRelease.
enum ReleaseButton : int32_t {
  kReleaseLeft = 1,
  kReleaseRight = 2,
  kReleaseBoth = 3,  // ends a chord of both
};

// Button states.
enum ButtonState : int32_t {
  kButtonsUp = 0,
  kLeftDown = 1,
  kRightDown = 2,
  kBothDown = 3,
  kLeftUpFirst = 4,   // of a chord, the left came up first
  kRightUpFirst = 5,  // of a chord, the right came up first
};

class CPageTool {
 public:
  // Takes the next id of the process-wide counter (the first tool gets 1).
  CPageTool(CPageRoot* root, ToolMode mode, bool useA);
  CPageTool(const CPageTool&) = delete;
  CPageTool& operator=(const CPageTool&) = delete;
  virtual ~CPageTool() = default;

  // Raises event 14 (the root, the tool's id): a mouse or key action has ended.
  virtual int32_t NotifyDone();
  // Mouse buttons, at client points: the button-state rule, then the press or release in page
  // units.
  virtual int32_t OnRButtonUp(UINT keys, int32_t x, int32_t y);
  virtual int32_t OnRButtonDown(UINT keys, int32_t x, int32_t y);
  virtual int32_t OnLButtonUp(UINT keys, int32_t x, int32_t y);
  virtual int32_t OnLButtonDown(UINT keys, int32_t x, int32_t y);
  // Page-unit handlers. The defaults keep the moved and pressed flags and return 1.
  virtual int32_t OnPageMove(UINT keys, int32_t x, int32_t y);
  virtual int32_t OnPageRelease(UINT keys, int32_t x, int32_t y, ReleaseButton button);
  virtual int32_t OnPagePress(UINT keys, int32_t x, int32_t y);
  // Drawn over the painted page with the page's pass and flags; the default draws nothing.
  virtual void DrawOverlay(CDC* dc, const RECT& clip, int32_t pass, int32_t flags);
  // Whether DrawOverlay reads back the page drawn under it, which must then be drawn into a
  // buffer it can read; the default does not.
  virtual bool ReadsBackTheDrawing() const { return false; }
  // Page Up, Page Down, End, Home and the arrows post one scroll message and SB_ENDSCROLL to the
  // view: 1. Other keys 0. With Control or Alt down, or without a root: 1, nothing posted.
  virtual int32_t OnKeyDown(int key, int32_t x, int32_t y);
  // The drag rectangle in page units, normalised.
  virtual RECT GetDragRect() const;
  // Dispatches one window message; lParam holds the client point (x low, y high, each
  // sign-extended). 1 at once without a root, and for messages a tool does not take.
  virtual int32_t OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  virtual int32_t OnDoubleClick(UINT keys, int32_t x, int32_t y);
  // With no button down shows the tool cursor and returns 0; otherwise moves the drag while a
  // press lasts and returns 1.
  virtual int32_t OnMouseMove(UINT keys, int32_t x, int32_t y);
  // The Delete key removes every selected bookmark marker from its sheet and its stored
  // bookmark through the host's markers store, and posts kMsgRefreshMarkers for each: 1. Other
  // keys 0.
  virtual int32_t OnKeyUp(int key, int32_t x, int32_t y);
  // True for character codes of 32 and above.
  virtual int32_t OnChar(UINT code, int32_t x, int32_t y);

  // Binds the tool to the view it serves (not owned); returns 0.
  int32_t SetView(CPageView* view);
  CPageView* GetView() const { return m_view; }
  // The page holder's seam (not owned); without one, Delete removes markers from the page only
  // and the magnifier has no pictures.
  void SetHost(CPageToolHost* host) { m_host = host; }
  CPageToolHost* GetHost() const { return m_host; }

  CPageRoot* GetRoot() const { return m_root; }
  ToolMode GetMode() const { return m_mode; }
  int32_t GetId() const { return m_id; }
  ElementType GetTargetType() const { return m_targetType; }
  SelectionMode GetSelectionMode() const { return m_selectionMode; }
  // What the elements' selection by a dragged rectangle reads: the target type, whether the
  // selection is extended, and the arrangement.
  CSelectionCriteria GetSelectionCriteria() const {
    return {m_targetType, m_selectionMode == SelectionMode::kExtend, m_useA};
  }
  void SetSelectionMode(SelectionMode mode) { m_selectionMode = mode; }
  bool GetUseA() const { return m_useA; }
  ButtonState GetButtonState() const { return m_buttonState; }
  bool IsPressed() const { return m_pressed != 0; }
  bool HasMoved() const { return m_moved != 0; }

 protected:
  // A client point of the view in page units (without a view the scroll position is 0).
  POINT ToPage(int32_t x, int32_t y) const;
  // A page point or rectangle at the root's zoom, less the view's scroll position.
  POINT ToClient(int32_t x, int32_t y) const;
  RECT ToClient(const RECT& rect) const;
  // Repaints the area (client coordinates) without erasing; nothing without a view.
  void InvalidateClient(const RECT& area);
  void Post(UINT message, WPARAM wParam, LPARAM lParam);
  void PostRequest(UINT message, const CMarkerRequest& request);
  void SendText(UINT message, const CString& text, LPARAM lParam);
  // The cursor of the display settings' kind 12 on the view.
  void ShowToolCursor();

  POINT GetDragStart() const { return m_dragStart; }
  POINT GetDragEnd() const { return m_dragEnd; }
  void SetDragStart(POINT point) { m_dragStart = point; }
  void SetDragEnd(POINT point) { m_dragEnd = point; }
  // Start at the top-left corner, end at the bottom-right.
  void SetDragRect(const RECT& rect);
  HandleCode GetGrabCode() const { return m_grabCode; }
  void SetGrabCode(HandleCode code) { m_grabCode = code; }

 private:
  struct ButtonRule;
  static const ButtonRule kLeftRule;
  static const ButtonRule kRightRule;
  int32_t ButtonDown(const ButtonRule& rule, UINT keys, int32_t x, int32_t y);
  int32_t ButtonUp(const ButtonRule& rule, UINT keys, int32_t x, int32_t y);
  // The stored bookmark of the marker number goes through the markers store.
  void DeleteStoredBookmark(const CString& no);

  POINT m_dragStart;
  POINT m_dragEnd;
  CPageRoot* m_root;
  CPageView* m_view = nullptr;
  CPageToolHost* m_host = nullptr;
  int32_t m_moved = 0;
  int32_t m_pressed = 0;
  ElementType m_targetType = kElementGlyph;
  ToolMode m_mode;
  ButtonState m_buttonState = kButtonsUp;
  HandleCode m_grabCode = kEdgeRight;  // 0 until the first press
  int32_t m_id;
  SelectionMode m_selectionMode = SelectionMode::kReplace;
  bool m_useA;
};

// The tool of the mode, owned by the caller (the page holder): 3 and 8 select text, 6 the
// magnifier, 28 picks glyphs, every other mode places and edits bookmarks. All target glyphs.
// The views pass 0 as the second value, which no tool reads.
std::unique_ptr<CPageTool> CreatePageTool(CPageRoot* root, ToolMode mode, bool useA, int32_t secondValue);

// (x << 16) | (y & 0xFFFF): a point as the tools' messages carry it, x in the high word.
uint32_t PackToolPoint(int32_t x, int32_t y);
