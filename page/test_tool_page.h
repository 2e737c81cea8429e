// Test fixtures of the mouse tools: a page of one sheet ("1") with one vertical row of four
// glyphs, bookmark markers put on the sheet as the markers store puts them, a log of the root's
// events, and the window messages a view hands to a tool.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include "page/glyph_element.h"
#include "page/marker_element.h"
#include "page/page_root.h"
#include "page/page_sheet.h"
#include "page/page_tool.h"
#include "page/test_page_tree.h"

namespace tool_test {

// The lParam of a mouse message at the client point: x in the low word, y in the high word.
inline LPARAM At(int32_t x, int32_t y) {
  return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) | static_cast<uint16_t>(x));
}

// Records the events the root raises.
class EventLog : public CPageObserver {
 public:
  explicit EventLog(std::vector<int32_t>* events) : CPageObserver(nullptr, nullptr, true), m_events(events) {}
  int32_t OnNotify(int32_t event, const CPageEvent&) override {
    m_events->push_back(event);
    return 1;
  }

 protected:
  int32_t InvalidateElement(const CPageEvent&) override { return 1; }

 private:
  std::vector<int32_t>* m_events;
};

// Root (0, 0, 420, 420) > sheet "1" (0, 0, 400, 400) > block (200, 0, 400, 400) > row and
// segment (300, 0, 390, 400) > glyphs g = 0..3 at (300, 100g, 390, 100g + 90), source
// positions 0..3. Markers are the sheet's last children; the area left of x = 200 holds only
// them. Both arrangements are the same.
struct ToolPage {
  std::unique_ptr<CPageRoot> root = std::make_unique<CPageRoot>();
  CPageSheet* sheet = nullptr;
  page_test::TestSegment* segment = nullptr;
  CGlyphElement* glyphs[4] = {};
  std::vector<int32_t> events;

  ToolPage() {
    root->SetBothRects(0, 0, 420, 420);
    root->GetObservers().Add(std::make_unique<EventLog>(&events));
    sheet = AddSheet(u"1", {0, 0, 400, 400});
    auto* block = page_test::Add<page_test::TestBlock>(sheet, {200, 0, 400, 400});
    auto* row = page_test::Add<page_test::TestRow>(block, {300, 0, 390, 400});
    segment = page_test::Add<page_test::TestSegment>(row, {300, 0, 390, 400});
    for (int32_t g = 0; g < 4; ++g) {
      glyphs[g] = segment->AddChild(
          std::make_unique<CGlyphElement>(CString(u"字"), 1, RECT{300, 100 * g, 390, 100 * g + 90}, g));
    }
  }

  CPageSheet* AddSheet(const char16_t* pageNo, const RECT& rect) {
    auto added = std::make_unique<CPageSheet>(root->GetChildCount() + 1);
    added->SetPageNoText(pageNo);
    return page_test::Add<CPageSheet>(root.get(), rect, std::move(added));
  }
  // A 20 x 20 marker at (x, y), not selected.
  CMarkerElement* AddMarker(int32_t x, int32_t y, const char16_t* no, const char16_t* note) {
    return sheet->AddMarker(CMarkerValues{x, y, no, note, 0}, false);
  }
  // The indexes of the highlighted glyphs.
  std::vector<int32_t> Highlighted() const {
    std::vector<int32_t> indexes;
    for (int32_t g = 0; g < 4; ++g) {
      if (glyphs[g]->GetHighlight() != 0) {
        indexes.push_back(g);
      }
    }
    return indexes;
  }
  int32_t CountEvents(int32_t event) const {
    return static_cast<int32_t>(std::count(events.begin(), events.end(), event));
  }
};

}  // namespace tool_test
