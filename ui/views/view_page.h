// What a page view needs of the document's loaded page. The page holder's adapter implements
// it beside the document's own seam (CDocumentPage), so a view finds it in the page the
// document keeps; tests put a recording page there. A group-1 view (vertical text, the page
// pictures) works on arrangement A of the page, a group-0 view (the flowed text) on
// arrangement B.
// User-interface thread only.
#pragma once

#include "page/page_view.h"
#include "page/scroll_mode.h"
#include "page/tool_mode.h"
#include "platform/gui/gdi_types.h"

class CDC;
class COrviReaderDoc;

class CViewPage {
 public:
  virtual ~CViewPage() = default;

  virtual bool HasPage() const = 0;
  // The page's size in page units in the arrangement; (0, 0) without a page.
  virtual SIZE GetPageSize(bool useA) const = 0;
  virtual void SetZoom(double zoom) = 0;
  virtual void SetImageZoom(double zoom) = 0;
  // Paints the page into dc (its clip box, in display units); false when nothing was painted.
  virtual bool Draw(CDC* dc, int pass, int flags) = 0;
  // Replaces the mouse tool by one of the mode, bound to view.
  virtual void SetTool(ToolMode mode, CPageView* view, bool useA) = 0;
  // True when the page's mouse tool is bound to view.
  virtual bool ToolServes(const CPageView* view) const = 0;
  // The tool's answer to a window message; 0 without a tool.
  virtual int RouteToolMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // Lets the view follow the page's changes.
  virtual void AttachView(CPageView* view, bool useA) = 0;
  virtual bool HasMatches() const = 0;
  // True when a sheet of the page has its picture (or the prompt of a picture on a disc).
  virtual bool HasPicture() const = 0;
  // Scrolls the tool's view to the selection; kScrollCentre centres it.
  virtual void ScrollToSelection(int mode, bool useA) = 0;
  // Selects and shows the emendation or bookmark of the key; false when it could not act (no
  // tool bound to a view yet), and the view then tries again at its next placement.
  virtual bool ShowEmendation(int key, bool useA) = 0;
  // Selects and shows the row of the locator; false when there is none.
  virtual bool Locate(const CString& locator, bool useA) = 0;
};

// The document's page as a view sees it; null before the first page and when the document's
// page is of another kind.
CViewPage* ViewPageOf(const COrviReaderDoc& doc);
