/*
 * Holds one page tree together with the mouse tool and the marker binding that keep pointers into
 * it, so most of the care here goes into the order in which these are made and dropped. Loading
 * tears the old set down, builds the tree, binds it to the marker store and then selects a match.
 * Drawing and printing hand the tree a clip in page units. Scrolling starts from a rectangle in
 * page units, scales it, and works out a new position for the view that the current tool is bound
 * to, so without a tool nothing scrolls. Coordinates are widened to 64 bits for the arithmetic and
 * saturated on the way back.
 */
#include "page/page_holder.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/punctuation.h"
#include "common/text_split.h"
#include "page/display_settings.h"
#include "page/draw_support.h"
#include "page/element_visitor.h"
#include "page/marker_store.h"
#include "page/mem_dc.h"
#include "page/page_builder.h"
#include "page/page_geometry.h"
#include "page/page_marker_binding.h"
#include "page/page_observer.h"
#include "page/page_root.h"
#include "page/page_tool.h"
#include "platform/gui/device_context.h"
#include "platform/gui/printer_dc.h"

namespace {

// The page is drawn a little beyond the clip box, so that elements reaching into it from
// outside are drawn whole.
constexpr int32_t kClipMargin = 20;
// How far inside the visible area a target must lie for centring to leave the view alone.
constexpr int32_t kCentreMargin = 50;
// Printing draws everything up to five printer pages' extent.
constexpr int32_t kPrintClipScale = 5;

// The loader is a local static, built on first use, so it can be set or read at any time without
// depending on the start-up order of other globals.
ToolPictureLoader& PictureLoader() {
  static ToolPictureLoader loader;
  return loader;
}

// The clip starts at the printer's origin and is passed on unscaled, unlike the clip box in Draw,
// which is first converted to page units.
RECT PrintClip(const CDC& dc) {
  return RECT{0, 0, dc.GetDeviceCaps(HORZRES) * kPrintClipScale, dc.GetDeviceCaps(VERTRES) * kPrintClipScale};
}

// Widening before the subtraction keeps rectangles with extreme edges from overflowing 32 bits.
int64_t Width(const RECT& rect) { return int64_t{rect.right} - rect.left; }
int64_t Height(const RECT& rect) { return int64_t{rect.bottom} - rect.top; }

// The new vertical position that brings [top, bottom) (relative to the client area of the
// height) into view by the least scroll, from y.
int64_t ScrollVertically(int64_t y, int64_t top, int64_t bottom, int64_t height) {
  // The target sticks out above. With y 1000, a target at 900 to 1050 and height 300, top is -100
  // and bottom 50, so min(100, 250) moves the view up to 900.
  if (top <= 0 && bottom <= height) {
    return y - std::min(-top, height - bottom);
  }
  // The target sticks out below. A target at 1250 to 1400 gives top 250 and bottom 400, and
  // min(250, 100) moves the view from 1000 down to 1100.
  if (bottom >= height && top > 0) {
    return y + std::min(top, bottom - height);
  }
  // Reached when the target is wholly inside, or when it is taller than the view and covers it at
  // both ends; moving could not show more of it.
  return y;
}

// The same for [left, right) across the client area's width.
int64_t ScrollHorizontally(int64_t x, int64_t left, int64_t right, int64_t width) {
  // The shorter of two moves: aligning the left edges or aligning the right edges. For a target at
  // -100 to 100 in a width of 400 that is min(100, 300), so the view moves 100 to the left.
  const int64_t distance = std::min(std::abs(left), std::abs(right - width));
  if (left < 0 && right < width) {
    return x - distance;
  }
  if (left >= 0 && right > width) {
    return x + distance;
  }
  return x;
}

// The position kept within the page: the view never passes the end, nor the start.
int32_t Limited(int64_t position, int64_t client, int64_t total) {
  // The maximum with 0 is applied last, so a page smaller than the client area, where total -
  // client is negative, stays at 0.
  return SaturateToInt32(std::max<int64_t>(0, std::min(position, total - client)));
}

// All four edges count as inside, so a target that exactly touches the narrowed area needs no
// scroll.
bool Holds(const RECT& area, int64_t x, int64_t y) {
  return x >= area.left && x <= area.right && y >= area.top && y <= area.bottom;
}

// Puts the target's middle at the client's middle. A target from 2000 to 2100 in a client 400 wide
// gives 2050 - 200 = 1850, which Limited then keeps on the page.
POINT ScrolledToCentre(const RECT& target, const RECT& client, SIZE total) {
  const int64_t x = (int64_t{target.left} + target.right) / 2 - Width(client) / 2;
  const int64_t y = (int64_t{target.top} + target.bottom) / 2 - Height(client) / 2;
  return POINT{Limited(x, Width(client), total.cx), Limited(y, Height(client), total.cy)};
}

// The visible area less the centring margin on each side that is not at the page's edge.
RECT NarrowedVisibleArea(POINT scroll, const RECT& client, SIZE total) {
  RECT area{scroll.x, scroll.y, SaturateToInt32(int64_t{scroll.x} + Width(client)),
            SaturateToInt32(int64_t{scroll.y} + Height(client))};
  RECT narrowed = area;
  // No margin is taken at a page edge, because the view cannot scroll further there and a target
  // close to that edge would otherwise be centred in vain. A 400 wide view at 1000 narrows to 1050
  // to 1350; at 0 its left side stays 0.
  if (area.left != 0) narrowed.left += kCentreMargin;
  if (area.top != 0) narrowed.top += kCentreMargin;
  if (area.right != total.cx) narrowed.right -= kCentreMargin;
  if (area.bottom != total.cy) narrowed.bottom -= kCentreMargin;
  return narrowed;
}

// The corner of the element's rectangle in the other arrangement that the text starts at.
POINT StartInOtherArrangement(const CPageElement* element, bool fromA) {
  if (fromA) {
    const RECT& b = element->GetRect(false);
    return POINT{b.right, b.top};
  }
  const RECT& a = element->GetRect(true);
  return POINT{a.left, a.top};
}

// Every child of every segment of the row.
std::vector<CPageElement*> CharactersOfRow(CPageElement* row) {
  std::vector<CPageElement*> characters;
  // A null row, or one that is no container, leaves this null and the result empty.
  auto* container = dynamic_cast<CElementContainer*>(row);
  for (int32_t i = 0; container != nullptr && i < container->GetChildCount(); ++i) {
    auto* segment = dynamic_cast<CElementContainer*>(container->GetChild(i));
    if (segment == nullptr || segment->GetType() != kElementSegment) continue;
    for (int32_t j = 0; j < segment->GetChildCount(); ++j) characters.push_back(segment->GetChild(j));
  }
  return characters;
}

// The entry's element and the count - 1 siblings after it.
std::vector<CPageElement*> MatchRun(const CMatchEntry& entry) {
  std::vector<CPageElement*> run{entry.element};
  auto* parent = dynamic_cast<CElementContainer*>(entry.element->GetParent());
  if (parent == nullptr) return run;
  const int32_t first = parent->IndexOfChild(entry.element);
  // The run is cut at the parent's last child if the count reaches beyond it; the 64-bit sum keeps
  // a huge count from wrapping.
  for (int32_t i = first + 1; i < int64_t{first} + entry.count && i < parent->GetChildCount(); ++i) {
    run.push_back(parent->GetChild(i));
  }
  return run;
}

}  // namespace

void SetToolPictureLoader(ToolPictureLoader loader) { PictureLoader() = std::move(loader); }

CPageHolder::CPageHolder() : CPageHolder(CMarkerStore::GetInstance()) {}

CPageHolder::CPageHolder(CMarkerStore* store) : m_store(store) {}

CPageHolder::~CPageHolder() { DestroyPage(); }

void CPageHolder::DestroyPage() {
  // The tool was created on the page and has this holder as its host, so it goes while both are
  // still whole.
  m_tool.reset();
  if (m_binding != nullptr && m_store != nullptr) {
    // The store is told which binding to let go before that binding is destroyed. Passing the
    // binding matters when another holder has since put its own page in the store.
    m_store->DetachPage(m_binding.get());
  }
  m_binding.reset();
  m_page.reset();
  m_location.Empty();
}

int32_t CPageHolder::Clear() {
  DestroyPage();
  return 1;
}

int32_t CPageHolder::LoadPage(const CString& xml, const CString& contentType, const CHitList& hits,
                              MatchOperation matchOperation, const CString& title, const CString& location,
                              CDataSource* connection, int32_t pageNumber, int32_t pageCount, bool plainMode,
                              CBitmap* bookmarkPicture) {
  // Done before anything is built, so the store is detached from the old page first and a failed
  // build cannot leave a mixture of old and new.
  DestroyPage();
  CString doi;
  CString rest;
  // For "BK01/chap:5" the DOI is "BK01"; the whole location, not the rest, is what the store gets
  // as key.
  SplitAtFirst(location, u"/", &doi, &rest);
  CPageSource source;
  source.doi = doi;
  source.title = title;
  source.contentType = contentType;
  source.connection = connection;
  source.pageCount = pageCount;
  source.plainMode = plainMode;
  m_page = BuildPageTree(xml.view(), hits, source, pageNumber);
  if (m_page == nullptr) {
    return 0;
  }
  // Set only after a successful build, so the key stays empty whenever there is no page.
  m_location = location;
  if (!plainMode) {
    m_page->SetBookmarkPicture(bookmarkPicture);
    // The existence of the binding is also what GetMarkerStore tests, so skipping it in plain mode
    // hides the store from the tools.
    m_binding = std::make_unique<CPageMarkerBinding>(m_page.get());
    if (m_store != nullptr) {
      m_store->ApplyToPage(m_binding.get(), location);
    }
  }
  // Without an entry for the operation the selection is left as it is.
  if (const CMatchEntry* entry = m_page->GetMatch(matchOperation)) {
    SetSelection(m_page.get(), MatchRun(*entry));
  }
  return 1;
}

int32_t CPageHolder::Draw(CDC* dc, int32_t pass, int32_t flags) {
  // Decided before the clip box is read, since a printing pass uses the printer's extent instead.
  if (IsPrintingPass(flags)) {
    if (m_page != nullptr) {
      m_page->Draw(dc, PrintClip(*dc), pass, flags);
    }
    return 1;
  }
  RECT box;
  if (dc->GetClipBox(&box) == ERROR) {
    return 0;
  }
  // A printer is drawn on directly: a buffer of a whole printer page would be huge. A widget's
  // surface is buffered by Qt, so the page goes straight to it unless the tool reads it back.
  std::optional<CMemDC> buffer;
  // The buffer is made even without a page, because it is what fills the box with the background
  // colour. It lives until the function returns, and its contents reach the target when it is
  // destroyed, so page and overlay arrive together.
  if (!dc->IsPrinting()) {
    const bool readBack = m_tool != nullptr && m_tool->ReadsBackTheDrawing();
    buffer.emplace(dc, box, dc->IsWidgetSurface() && !readBack ? MemDCSurface::kTarget : MemDCSurface::kBuffer);
  }
  CDC* canvas = buffer ? &*buffer : dc;
  if (m_page != nullptr) {
    // The box is in the context's scaled units while the tree is clipped in page units, so the
    // margin is added after unscaling and means the same at any zoom.
    const RECT clip = InflatedRect(m_page->UnscaleRect(box), kClipMargin);
    m_page->Draw(canvas, clip, pass, flags);
    if (m_tool != nullptr) {
      m_tool->DrawOverlay(canvas, clip, pass, flags);
    }
  }
  return 1;
}

int32_t CPageHolder::Print(CPrinterDC* dc, int32_t pass, int32_t flags, int32_t first, int32_t last) {
  if (m_page == nullptr) {
    return 1;
  }
  return m_page->Print(dc, PrintClip(*dc), pass, flags, first, last);
}

SIZE CPageHolder::GetPageSize(bool useA) const {
  if (m_page == nullptr) {
    return SIZE{};
  }
  const RECT& rect = m_page->GetRect(useA);
  return SIZE{SaturateToInt32(Width(rect)), SaturateToInt32(Height(rect))};
}

void CPageHolder::SetZoom(double zoom) {
  if (m_page != nullptr) m_page->SetZoom(zoom);
}

void CPageHolder::SetImageZoom(double zoom) {
  if (m_page != nullptr) m_page->SetImageZoom(zoom);
}

int32_t CPageHolder::SetTool(ToolMode mode, CPageView* view, int32_t useA, int32_t value2) {
  // The old tool goes even when there is no page to make a new one for.
  m_tool.reset();
  if (m_page != nullptr) {
    m_tool = CreatePageTool(m_page.get(), mode, useA != 0, value2);
    m_tool->SetView(view);
    m_tool->SetHost(this);
  }
  return 1;
}

int32_t CPageHolder::RouteToolMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return m_tool != nullptr ? m_tool->OnMessage(message, wParam, lParam) : 0;
}

int32_t CPageHolder::AttachView(int32_t, CPageView* view, int32_t useA) {
  if (m_page != nullptr) {
    // The page takes ownership of the observer, so the attachment ends with the page and a view
    // has to be attached again after a load.
    m_page->GetObservers().Add(std::make_unique<CViewObserver>(view, m_page.get(), useA != 0));
  }
  return 1;
}

bool CPageHolder::HasMatches() const { return m_page != nullptr && m_page->HasMatches(); }

bool CPageHolder::RefreshImages() { return m_page != nullptr && m_page->GetImageCache().RefreshColours(); }

int32_t CPageHolder::ScrollToRect(const RECT& rect, int32_t mode) {
  CPageView* view = m_tool != nullptr ? m_tool->GetView() : nullptr;
  if (rect == kUnsetRect || m_page == nullptr || view == nullptr) {
    return 0;
  }
  const RECT client = view->GetClientRect();
  const POINT scroll = view->GetScrollPosition();
  const SIZE total = view->GetTotalSize();
  // The scroll position, client and total size are in scaled units, so the page-unit rectangle is
  // brought to the zoom before any comparison.
  const RECT target = m_page->ScaleRect(rect);
  POINT next = scroll;
  if (mode == kScrollCentre) {
    const RECT inner = NarrowedVisibleArea(scroll, client, total);
    if (Holds(inner, target.left, target.top) && Holds(inner, target.right, target.bottom)) {
      return 1;
    }
    next = ScrolledToCentre(target, client, total);
  } else {
    const int64_t y =
        ScrollVertically(scroll.y, int64_t{target.top} - scroll.y, int64_t{target.bottom} - scroll.y, Height(client));
    // Modes 0 and kScrollRightEdge align right edges without asking whether the target already
    // shows: a right edge at 1200 and a width of 400 give 800. The remaining modes scroll by the
    // least distance. The vertical move is the least one in both cases.
    const int64_t x = mode == 0 || mode == kScrollRightEdge
                          ? int64_t{target.right} - Width(client)
                          : ScrollHorizontally(scroll.x, int64_t{target.left} - scroll.x,
                                               int64_t{target.right} - scroll.x, Width(client));
    next = POINT{Limited(x, Width(client), total.cx), Limited(y, Height(client), total.cy)};
  }
  if (next != scroll) {
    view->ScrollToPosition(next);
  }
  return 1;
}

int32_t CPageHolder::ScrollToSelection(int32_t mode, bool useA) {
  if (m_page == nullptr) {
    return 1;
  }
  // With a page but no tool the answer is ScrollToRect's 0, not the 1 given without a page.
  return ScrollToRect(GetSelectionBounds(m_page.get(), useA), mode);
}

int32_t CPageHolder::ShowEmendation(int32_t id, bool useA) {
  if (m_page == nullptr || m_tool == nullptr || m_tool->GetView() == nullptr) {
    return 0;
  }
  CMarkerStore* store = GetMarkerStore();
  // The store makes the selection, and a non-zero answer means there is something to scroll to.
  if (store != nullptr && store->ShowEmendation(id, useA) != 0) {
    ScrollToSelection(kScrollCentre, useA);
  }
  return 1;
}

POINT CPageHolder::PointToTextPos(const CPageView& view, double zoom, int32_t scrollX, int32_t scrollY, bool fromA) {
  constexpr POINT kNone{-1, -1};
  // Written as a negated comparison so that NaN is turned away together with zero and negative
  // zooms.
  if (m_page == nullptr || m_tool == nullptr || !(zoom > 0)) {
    return kNone;
  }
  const RECT client = view.GetClientRect();
  // Adding 0.5 before truncating rounds to the nearest page unit for positions from 0 up: 300 at
  // zoom 4 gives 75.5 and so 75.
  const auto unscale = [zoom](int64_t value) { return TruncatedScale(static_cast<double>(value) / zoom + 0.5, 1.0); };
  const RECT area{unscale(int64_t{client.left} + scrollX), unscale(int64_t{client.top} + scrollY),
                  unscale(int64_t{client.right} + scrollX), unscale(int64_t{client.bottom} + scrollY)};
  for (const ElementType type : {kElementRow, kElementSheet}) {
    const std::vector<CPageElement*> shown =
        CollectElementsInRect(m_page.get(), area.left, area.top, area.right, area.bottom, type, fromA);
    // The walk runs against reading order: the last one collected comes first on the page.
    if (!shown.empty()) {
      return StartInOtherArrangement(shown.back(), fromA);
    }
  }
  return kNone;
}

bool CPageHolder::Locate(const CString& locator, bool useA) {
  if (m_page == nullptr || m_tool == nullptr || m_tool->GetView() == nullptr) {
    return false;
  }
  constexpr std::u16string_view kPagePrefix = u"[PAGE]=";
  CString page;
  CString row = locator;
  // "[PAGE]=12[ROW]=3[ID]=x7" yields page "12" and row "3"; the id is cut off and not used.
  // Without the prefix the page stays empty and the whole locator is the row.
  if (locator.StartsWith(kPagePrefix)) {
    CString remainder;
    CString id;
    SplitAtFirst(locator.Mid(static_cast<int>(kPagePrefix.size())), u"[ROW]=", &page, &remainder);
    SplitAtFirst(remainder, u"[ID]=", &row, &id);
  }
  CPageElement* found = m_page->FindByKey(page, row);
  if (found == nullptr) {
    return false;
  }
  SetSelection(m_page.get(), CharactersOfRow(found));
  ScrollToRect(found->GetRect(useA), useA ? kScrollRightEdge : kScrollCentre);
  return true;
}

CString CPageHolder::GetSelectedText(bool selectedOnly, bool keepMarks) const {
  if (m_page == nullptr) {
    return CString();
  }
  // The characters of the book: vertical presentation forms as the horizontal text shows them.
  CString text = MapCharsThroughTable(
      CDisplaySettings::GetInstance()->GetPunctuationTable(CDisplaySettings::kVerticalToHorizontal),
      m_page->GetText(selectedOnly));
  if (keepMarks) {
    // Adjacent bracket pairs are dissolved first, then one closing and one opening bracket around
    // a row break. "〖〖注一〗〗\r\n〖〖注二〗〗" becomes "〖〖注一〗\r\n〖注二〗〗": one pair of the doubled brackets
    // goes.
    text.Replace(u"〖〗", u"");
    text.Replace(u"〗〖", u"");
    text.Replace(u"〗\r\n〖", u"\r\n");
  } else {
    text.Remove(u'〖');
    text.Remove(u'〗');
  }
  // The selection's rows are separated, the last one not closed.
  if (selectedOnly && text.EndsWith(u"\r\n")) text = text.Left(text.GetLength() - 2);
  return text;
}

CMarkerStore* CPageHolder::GetMarkerStore() { return m_binding != nullptr ? m_store : nullptr; }

bool CPageHolder::LoadToolPicture(ToolPicture which, CBitmap* bitmap) {
  const ToolPictureLoader& loader = PictureLoader();
  // An empty function tests as false, so without a loader the answer is false and the bitmap is
  // not touched.
  return loader && loader(which, bitmap);
}
