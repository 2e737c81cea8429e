// CPageHolder: the page object the user interface keeps. It owns the page tree and the current
// mouse tool, and offers every page operation the views, the frame and the document need:
// loading a page reply, painting it through a buffer, printing, zooming, switching the tool,
// scrolling a view to an element, locating a row, mapping the visible area from one arrangement
// to the other and copying the selected text. A holder without a page answers every call with
// its neutral value. User-interface thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "page/match_operation.h"
#include "page/page_tool_host.h"
#include "page/page_view.h"
#include "page/scroll_mode.h"
#include "page/tool_mode.h"
#include "platform/cstring.h"
#include "platform/gui/gdi_types.h"
#include "storage/fulltext/hit_list.h"

class CBitmap;
class CDC;
class CDataSource;
class CMarkerStore;
class CPageMarkerBinding;
class CPageRoot;
class CPageTool;
class CPrinterDC;

// Where the magnifier's pictures come from: the program's picture store, set once at start-up.
// Without one the magnifier draws nothing.
using ToolPictureLoader = std::function<bool(ToolPicture which, CBitmap* bitmap)>;
void SetToolPictureLoader(ToolPictureLoader loader);

class CPageHolder : public CPageToolHost {
 public:
  // The page's bookmarks are kept in the process-wide markers store.
  CPageHolder();
  // store (not owned, may be null: no page of this holder keeps bookmarks).
  explicit CPageHolder(CMarkerStore* store);
  CPageHolder(const CPageHolder&) = delete;
  CPageHolder& operator=(const CPageHolder&) = delete;
  // Destroys the tool and the page (detached from the markers store first).
  ~CPageHolder() override;

  bool HasPage() const { return m_page != nullptr; }
  // Destroys the page and the tool; 1.
  int32_t Clear();
  // Replaces the page with the one built from the reply's page XML: the old page and tool go
  // first, so a failed build leaves no page and no tool, and returns 0. location is the book's
  // DOI, then "/" and the rest; it is the key of the page's bookmarks. Unless plainMode (a
  // printed page), the markers store then shows the page's bookmarks and emendations. The
  // match entry of matchOperation is selected with count - 1 siblings after
  // it. 1 when a page was built.
  int32_t LoadPage(const CString& xml, const CString& contentType, const CHitList& hits, MatchOperation matchOperation,
                   const CString& title, const CString& location, CDataSource* connection, int32_t pageNumber,
                   int32_t pageCount, bool plainMode, CBitmap* bookmarkPicture = nullptr);

  // Paints the page into the view's context through a buffer over its clip box (CMemDC), then
  // the tool's overlay; without a page the box is painted in the context's background colour. 0
  // when the clip box cannot be read. A printer context, and any context with kDrawPrinting, is
  // drawn on directly; a widget's, straight through the buffer's clip unless the tool reads back.
  int32_t Draw(CDC* dc, int32_t pass, int32_t flags);
  // Prints sheets first to last (1-based) at the current zoom, one printer page each; 1, also
  // without a page.
  int32_t Print(CPrinterDC* dc, int32_t pass, int32_t flags, int32_t first, int32_t last);

  // The size of the root's rectangle of the arrangement; (0, 0) without a page.
  SIZE GetPageSize(bool useA) const;
  // The page's zoom (0.05 to 30; other values are ignored); nothing without a page.
  void SetZoom(double zoom);
  // The zoom of the page's pictures; nothing without a page.
  void SetImageZoom(double zoom);
  // Destroys the current tool; with a page makes the tool of the mode (CreatePageTool) for the
  // arrangement (useA non-zero: A) and binds it to the view. 1.
  int32_t SetTool(ToolMode mode, CPageView* view, int32_t useA, int32_t value2);
  // The tool's answer to the window message; 0 without a tool.
  int32_t RouteToolMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // Lets the view observe the page in the arrangement (useA non-zero: A); observerId plays no
  // part. 1, also without a page (nothing is attached then).
  int32_t AttachView(int32_t observerId, CPageView* view, int32_t useA);
  bool HasMatches() const;
  // Recolours the page's pictures after the display settings changed; false without a page.
  bool RefreshImages();

  // Scrolls the tool's view so that the rectangle (page units) shows, by the mode. 0 without a
  // page, tool or view, or for the unset rectangle; else 1.
  int32_t ScrollToRect(const RECT& rect, int32_t mode);
  // ScrollToRect with the bounds of the selection; 1 without a page.
  int32_t ScrollToSelection(int32_t mode, bool useA);
  // Selects the markers store's bookmark or emendation of the id on this page and centres it.
  // 1 when shown or when the store has no such entry; 0 without a page, tool or view.
  int32_t ShowEmendation(int32_t id, bool useA);
  // The position, in the other arrangement, of the text shown at the top-left of the view
  // scrolled to (scrollX, scrollY) at the zoom: from A, the top-right corner of the first row's
  // rectangle B; from B, the top-left corner of its rectangle A (sheets when no row shows).
  // (-1, -1) without a page or tool, or when nothing shows.
  POINT PointToTextPos(const CPageView& view, double zoom, int32_t scrollX, int32_t scrollY, bool fromA);
  // Selects the characters of the row the locator names ("[PAGE]=p[ROW]=r[ID]=i", or the row's
  // number text alone) and scrolls to it. False without a page, tool or view, or when no row.
  bool Locate(const CString& locator, bool useA);
  // The page's text (only the selected characters with selectedOnly), "\r\n" after each row but
  // the selection's last, in the horizontal forms of the punctuation (the display settings'
  // vertical-to-horizontal table). With keepMarks a note that runs on into the next row becomes
  // one bracketed note; without it the note brackets are dropped. Empty without a page.
  CString GetSelectedText(bool selectedOnly, bool keepMarks) const;

  // The page tree (owned by the holder) and the tool; null when none.
  CPageRoot* GetPage() const { return m_page.get(); }
  CPageTool* GetTool() const { return m_tool.get(); }

  // The seam of the tools: the store of the page's bookmarks (null for a printed page or
  // without a page), the location key of the page and the magnifier's pictures.
  CMarkerStore* GetMarkerStore() override;
  CString GetLocationKey() const override { return m_location; }
  bool LoadToolPicture(ToolPicture which, CBitmap* bitmap) override;

 private:
  // Destroys the tool, then the page, after the markers store let go of it; forgets the location.
  void DestroyPage();

  CMarkerStore* m_store;
  std::unique_ptr<CPageRoot> m_page;
  std::unique_ptr<CPageMarkerBinding> m_binding;  // the page as the markers store sees it
  std::unique_ptr<CPageTool> m_tool;
  CString m_location;
};
