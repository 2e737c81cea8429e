// CTextSegment: a run of text inside a row that shares one layout: a rectangle of the page XML
// into which its characters are fitted, a kind ("B" body text, anything else a note) and the
// positions of its characters on the page picture. Its children are glyphs and emphasis marks,
// made by the segment layout (segment_layout.h); it also keeps the runs that full-text hits
// cover and the mark lines beside marked runs. User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "page/page_element.h"
#include "page/page_root.h"
#include "storage/fulltext/hit_list.h"

// A line beside a marked run of vertical text: its value, its line kind ("single" for a straight
// line) and its rectangle.
struct CMarkLine {
  CString value;
  CString kind;
  RECT rect;
};

// The texts a segment keeps from its "segment" element.
struct CSegmentTexts {
  CString kind;      // "type"
  CString imagePos;  // "image_pos"
  CString charPos;   // "char_pos"
  CString pageMark;  // "page"
};

class CTextSegment : public CElementContainer {
 public:
  // Both rectangles are set to rect, normalised; the start position is -1 until SetStartPosition.
  explicit CTextSegment(const RECT& rect = RECT{}, int32_t maxHeight = 0, CSegmentTexts texts = {});

  // The children's texts; a note's text is put in "〖" "〗", and an empty note gives nothing.
  CString GetText(bool selectedOnly) const override;
  // "type", "char_pos", "image_pos" and "page" give those texts; other names as the base.
  CString GetAttribute(const CString& name) const override;
  // Over a page picture (pass 23) the outlines of the match runs; in other passes the glyphs in
  // the segment's font, the page-start mark and the mark lines (page/segment_draw.cpp).
  int32_t Draw(CDC* dc, const RECT& clip, int32_t pass, int32_t flags) override;
  int32_t Accept(CElementVisitor& visitor) override;
  ElementType GetType() const override { return kElementSegment; }
  // Kind 1: the container rule. Kind 2: the children side by side from dx, each standing on the
  // baseline dy; the segment's rectangle B then spans them and reaches up 5 above the tallest.
  // Kind 3: the mark lines move by the top-left corner of the sheet's rectangle A, and the match
  // entries are handed to the root's match list in order.
  bool Arrange(ArrangeKind kind, int32_t dx, int32_t dy, int32_t mode) override;
  // The child nearest along the line: by y in a column of arrangement A, by x otherwise (lines of
  // "htext" blocks, and the flowed arrangement); the segment itself without children or between
  // cells.
  CPageElement* HitTest(int32_t x, int32_t y, bool useA) override;
  // The source positions of the highlighted glyphs, in index order.
  std::vector<int32_t> CollectSelectedPositions() override;

  // The character cell size in page units.
  int32_t GetCellSize() const { return m_cellSize; }
  void SetCellSize(int32_t size) { m_cellSize = size; }
  // "max_height": the upper bound of the drawn font size when above 0.
  int32_t GetMaxHeight() const { return m_maxHeight; }
  // Source position of the first character (in UTF-16 units of the book's text); -1 when the page
  // XML gave none.
  int32_t GetStartPosition() const { return m_startPosition; }
  // Only the first value counts.
  void SetStartPosition(int32_t position);
  // "type": "B" for body text, anything else a note.
  const CString& GetKind() const { return m_texts.kind; }
  bool IsNote() const { return m_texts.kind != u"B"; }

  // Appends the run of count children from first unless it is empty or a run starting at the same
  // child is kept already (then the longer of the two is kept): "match" elements and hits can
  // cover the same characters.
  void AddMatchEntry(CPageElement* first, int32_t count);
  const std::vector<CMatchEntry>& GetMatchEntries() const { return m_matches; }
  // Turns the hits (positions and lengths in UTF-16 units of the book's text) into match entries
  // through the length of each child's source text, and gives every glyph of a run the match
  // flag. Needs a known start position; hits outside the segment add nothing.
  void ApplyHits(const CHitList& hits);

  // A marked run starts: the open mark takes the value, kind and rectangle.
  void OpenMark(const CString& value, const CString& kind, const RECT& rect);
  // The open mark ends at bottom and is appended to the mark lines; nothing without an open mark.
  void CloseMark(int32_t bottom);
  const std::vector<CMarkLine>& GetMarkLines() const { return m_markLines; }

 private:
  // The child that the hit boundary `offset` (in units from the segment's start) begins or ends;
  // -1 when it lies past the children.
  int32_t ChildAtOffset(const std::vector<int32_t>& sums, int32_t offset, bool end) const;
  CPageElement* HitAlong(int32_t coordinate, bool vertical, bool useA);

  int32_t m_cellSize = 0;
  int32_t m_maxHeight;
  int32_t m_startPosition = -1;
  CSegmentTexts m_texts;
  std::vector<CMatchEntry> m_matches;
  std::vector<CMarkLine> m_markLines;
  CMarkLine m_openMark;
  bool m_markOpen = false;
};
