// What the markers store needs of the page on screen: its sheets by page number (to show
// bookmarks and put emendations on glyphs), its title, its selection, the sheets and markers
// under a point, and the change notification. The page root and its sheets are bound to it;
// tests use a double. User-interface thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/cstring.h"
#include "platform/gui/gdi_types.h"

class CPageView;

// The two kinds of emendation a glyph can carry at once: a replacement of the character,
// and a reading punctuation mark added beside it.
enum class EmendationKind { kReplacement, kReadingMark };

// The stored targets of an added reading mark; every other target is a replacement.
inline constexpr char16_t kReadingMarkComma[] = u"<，>";
inline constexpr char16_t kReadingMarkStop[] = u"<。>";

inline EmendationKind EmendationKindOf(const CString& target) {
  return target == kReadingMarkComma || target == kReadingMarkStop ? EmendationKind::kReadingMark
                                                                   : EmendationKind::kReplacement;
}

class CMarkerSheet {
 public:
  virtual ~CMarkerSheet() = default;

  // Adds a bookmark marker at (x, y) with its number (the entry's id in decimal), note and
  // creation time as the sheet's last child. select makes it the only selected element (a
  // bookmark the reader has just placed, not one shown again when a page loads).
  virtual void AddMarker(int32_t x, int32_t y, const CString& no, const CString& note, int64_t time, bool select) = 0;
  // Removes the marker of that number; nothing when there is none.
  virtual void RemoveMarker(const CString& no) = 0;
  virtual void SetMarkerContent(const CString& no, const CString& note) = 0;
  // Puts the emendation on the glyph of that row (1-based within its block) and source
  // position: a reading-mark target becomes the glyph's mark, any other its replacement
  // text. Nothing when no such glyph.
  virtual void SetEmendation(int32_t row, int32_t position, const CString& source, const CString& target) = 0;
  // Clears that kind of emendation on the glyph; the other kind stays.
  virtual void ClearEmendation(int32_t row, int32_t position, EmendationKind kind) = 0;
  // Makes that glyph the selection; false when there is no such glyph.
  virtual bool SelectGlyph(int32_t row, int32_t position) = 0;
};

// One selected element as GetSelectionInfo reads it: for a glyph, its sheet's page number,
// its row number, its source position and its "rst" text.
struct CMarkerSelectionItem {
  bool isGlyph = false;
  CString pageNo;
  int32_t rowNo = 0;
  int32_t position = 0;
  CString text;
};

class CMarkerPage {
 public:
  virtual ~CMarkerPage() = default;

  // The first sheet whose page number equals the text (case-sensitive), or null. The sheet
  // belongs to the page.
  virtual CMarkerSheet* FindSheetByPageNo(const CString& pageNo) = 0;
  virtual CString GetTitle() const = 0;
  // The selected elements in document order (reading order).
  virtual std::vector<CMarkerSelectionItem> GetSelection() = 0;
  // The page numbers of the sheets whose rectangle in that arrangement holds the page point.
  virtual std::vector<CString> GetSheetPageNosAt(int32_t x, int32_t y, bool useA) = 0;
  // Makes the bookmark markers at the page point the selection; false when there are none.
  virtual bool SelectMarkersAt(int32_t x, int32_t y, bool useA) = 0;
  // A client point of the view in page units.
  virtual POINT ViewToPage(int32_t x, int32_t y, const CPageView& view) const = 0;
  // Passes the event (with no element and the value -1) to the page's observers.
  virtual void Notify(int32_t event) = 0;
};
