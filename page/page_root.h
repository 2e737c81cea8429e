// The root of a page tree: owns the whole tree and keeps what belongs to the page as a whole
// (the zoom, the observers, the cached selection, the match list and the texts the page was
// loaded with). User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "page/match_operation.h"
#include "page/page_element.h"
#include "page/page_observer.h"
#include "page/picture_cache.h"

class CBitmap;
class CDataSource;
class CPageSheet;
class CPrinterDC;

// One run of a full-text hit: its first element and the number of consecutive siblings it covers.
struct CMatchEntry {
  CPageElement* element = nullptr;
  int32_t count = 0;
};

// Gap in page units between sheets, and under the last of them.
constexpr int32_t kSheetGap = 20;

// What the screen shows around the sheets (a COLORREF: dark cyan).
constexpr COLORREF kPageSurroundColor = 0x8B8B00;

// What the loader tells the root about the page.
struct CPageSource {
  CString doi;                        // the book identifier of the location
  CString title;                      // the location title, for printed captions and the markers store
  CString contentType;                // the reply's content type, as the service sent it
  CDataSource* connection = nullptr;  // fetches the page pictures; not owned
  int32_t pageCount = 0;
  bool plainMode = false;  // printing: sheets all at the origin, no markers
};

class CPageRoot : public CElementContainer {
 public:
  CPageRoot() = default;
  // Keeps the source's texts; the content type only up to its first ";", " " when it has none.
  explicit CPageRoot(const CPageSource& source);

  // A drag from (x1, y1) to (x2, y2): clears the selection, then highlights the element under
  // both points, or everything between the two elements hit, in document order.
  int32_t SelectInRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const CSelectionCriteria& criteria) override;
  // On the screen the area from the window origin as large as the screen is filled with the
  // surround colour, then the sheets draw; printing (kDrawPrinting) draws the sheets only.
  int32_t Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) override;
  int32_t Accept(CElementVisitor& visitor) override;
  ElementType GetType() const override { return kElementRoot; }
  // kArrangePageLayout places the sheets right to left from the last one (all at x = 0 in mode 1), kArrangeFlowed
  // stacks them top to bottom; the root's rectangle then encloses them with a 20-unit margin.
  bool Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) override;
  double GetZoom() const override { return m_zoom; }
  // Values outside 0.05 to 30 are ignored.
  void SetZoom(double zoom) override;

  CObserverList& GetObservers() { return m_observers; }
  // Passes the event with the element and value to every observer.
  void Notify(int32_t event, CPageElement* element, int32_t value);
  void MarkSelectionDirty() { m_selectionStale = true; }
  // The highlighted elements (in walk order), collected again after any change.
  const std::vector<CPageElement*>& GetSelection();
  // The selected element when exactly one is selected, else null.
  CPageElement* GetSingleSelected();

  const CString& GetDoi() const { return m_doi; }
  const CString& GetTitle() const { return m_title; }
  const CString& GetContentType() const { return m_contentType; }
  CDataSource* GetConnection() const { return m_connection; }
  int32_t GetPageCount() const { return m_pageCount; }
  bool IsPlainMode() const { return m_plainMode; }

  // Appends a match run. A run without an element or of no length is dropped, and so is a run
  // whose first element already starts one ("match" elements and hits can name the same run).
  void AddMatch(CPageElement* element, int32_t count);
  int32_t GetMatchCount() const { return static_cast<int32_t>(m_matches.size()); }
  bool HasMatches() const { return !m_matches.empty(); }
  // Moves through the match list; null when the list is empty, the move is impossible or the
  // operation is none of MatchOperation's, and then the current index stays.
  const CMatchEntry* GetMatch(MatchOperation operation);
  // The first sheet whose page number text equals the text exactly; null when none.
  CPageSheet* FindSheetByPageNo(const CString& pageNo) const;
  // The cursor code of the mouse tools at (x, y) for elements of the type: an edge code of the
  // single selected element, 9 inside it, 10 over another element of the type, 12 otherwise.
  HandleCode GetHandleCodeAt(int32_t x, int32_t y, ElementType type, bool useA);

  // The picture of the name from the page's cache, fetched on first use; null when it cannot be
  // loaded.
  CPageImage* FindImage(const CString& name) { return m_images.GetImage(name); }
  // The zoom handed to pictures loaded from now on.
  void SetImageZoom(double zoom) { m_images.SetZoom(zoom); }
  CPageImageCache& GetImageCache() { return m_images; }
  // The picture the bookmark markers show (not owned); null: they show a small square.
  CBitmap* GetBookmarkPicture() const { return m_bookmarkPicture; }
  void SetBookmarkPicture(CBitmap* picture) { m_bookmarkPicture = picture; }

  // Prints sheets first to last (1-based; first raised to 1, last lowered to the sheet count),
  // each on a printer page of its own, at the current zoom and kDrawPrinting added to flags: the
  // printer is drawn on directly, not through a reduced raster. The sheet's top-left corner goes
  // to (HORZRES / 90, HORZRES / 90) of the page. 1; nothing is printed when first > last.
  int32_t Print(CPrinterDC* dc, const RECT& clip, int32_t pass, int32_t flags, int32_t first, int32_t last);

 private:
  CPageImageCache m_images;
  CBitmap* m_bookmarkPicture = nullptr;
  CObserverList m_observers;
  std::vector<CPageElement*> m_selection;
  std::vector<CMatchEntry> m_matches;
  CString m_doi;
  CString m_title;
  CString m_contentType;
  CDataSource* m_connection = nullptr;
  double m_zoom = 1.0;
  int32_t m_pageCount = 0;
  int32_t m_currentMatch = 0;
  bool m_selectionStale = true;
  bool m_plainMode = false;
};
