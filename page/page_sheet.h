// One printed page of a book: the sheet made from the page XML's document element, holding its
// blocks, its ruled frame lines and, as its last children, the bookmark markers of the page.
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "page/page_element.h"
#include "platform/xml_document.h"
#include "storage/fulltext/hit_list.h"

class CMarkerElement;

// A ruled line of the page picture's frame: a rectangle outlined with a pen of the width (at
// zoom 1).
struct CFrameLine {
  RECT rect;
  int32_t width = 0;
};

// What a bookmark marker is made of (the markers store keeps these).
struct CMarkerValues {
  int32_t x = 0;
  int32_t y = 0;
  CString no;
  CString content;
  int64_t time = 0;
};

class CPageSheet : public CElementContainer {
 public:
  explicit CPageSheet(int32_t pageNumber) : m_pageNumber(pageNumber) {}

  // "pageno" gives the page number text, other names as the base.
  CString GetAttribute(const CString& name) const override;
  // Turns the view pass (1 the page picture, 3 text with picture blocks, other values text) into
  // the children's passes: the picture or the background, frames, characters, picture blocks,
  // marks, and the caption. A picture page draws nothing in the flowed arrangement (0).
  int32_t Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) override;
  int32_t Accept(CElementVisitor& visitor) override;
  ElementType GetType() const override { return kElementSheet; }
  // kArrangePageLayout moves the frame lines with the sheet; kArrangeFlowed stacks the blocks inside a 50-unit margin.
  bool Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) override;
  // Null for an empty key, and when page is given and is not this sheet's page number text
  // (ignoring case); otherwise the first row whose number text is the key.
  CPageElement* FindByKey(const CString& page, const CString& key) override;

  int32_t GetPageNumber() const { return m_pageNumber; }
  const CString& GetPageNoText() const { return m_pageNoText; }
  void SetPageNoText(const CString& text) { m_pageNoText = text; }
  bool IsPicturePage() const { return m_picturePage; }
  void SetPicturePage(bool picturePage) { m_picturePage = picturePage; }
  const std::vector<CFrameLine>& GetFrameLines() const { return m_frameLines; }
  void AddFrameLine(const CFrameLine& line) { m_frameLines.push_back(line); }
  // The name of the page picture: the page number text when it holds "/", else the root's DOI,
  // "/" and the page number text.
  CString GetImageName();
  // Outlines every frame line in the colour, with a pen of the line's width times the zoom (at
  // least 1).
  void DrawFrameLines(CDC* dc, COLORREF color);
  // The caption under the text: "第%d页/共%d页" on the screen; printed, the book and page parts
  // of the title with "共%d页".
  CString GetCaption(bool printing);

  // Appends a marker and raises event 2. `select` makes it the only selected element: a
  // bookmark the user just added, not one put back when a page loads.
  CMarkerElement* AddMarker(const CMarkerValues& values, bool select);
  // The first marker whose number text is no; null when none.
  CMarkerElement* FindMarker(const CString& no) const;
  // Takes the marker out, raises event 3 and destroys it; a missing marker does nothing.
  int32_t RemoveMarker(const CString& no);
  int32_t SetMarkerContent(const CString& no, const CString& text);

 private:
  // The caption with its top-left corner at the point (display units).
  void DrawCaption(CDC* dc, const POINT& at, bool printing);

  std::vector<CFrameLine> m_frameLines;
  CString m_pageNoText;
  int32_t m_pageNumber;
  bool m_picturePage = false;
};

// The sheet of the document element with its blocks and frame lines; pageNumber is 1-based.
std::unique_ptr<CPageSheet> CreatePageSheet(const CXmlNode& documentElement, int32_t pageNumber, const CHitList& hits);
