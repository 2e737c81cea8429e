// Test fixtures of the page tree: containers of each kind with the visitor operation of their
// class, a segment that hit-tests its glyphs, a small vertical page, and a view that records
// what the page model asks of it.
#pragma once

#include <algorithm>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "page/element_visitor.h"
#include "page/glyph_element.h"
#include "page/page_geometry.h"
#include "page/page_root.h"
#include "page/page_view.h"

inline void PrintTo(const RECT& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(const POINT& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace page_test {

template <ElementType Type, int32_t (CElementVisitor::*Visit)(CPageElement*)>
class TestContainer : public CElementContainer {
 public:
  ElementType GetType() const override { return Type; }
  int32_t Accept(CElementVisitor& visitor) override { return AcceptVisited((visitor.*Visit)(this), visitor); }
};

using TestSheet = TestContainer<kElementSheet, &CElementVisitor::VisitSheet>;
using TestRow = TestContainer<kElementRow, &CElementVisitor::VisitRow>;

class TestBlock : public TestContainer<kElementBlock, &CElementVisitor::VisitBlock> {
 public:
  explicit TestBlock(const char16_t* blockType = u"vtext") : m_blockType(blockType) {}
  CString GetAttribute(const CString& name) const override {
    return name == u"type" ? m_blockType : CElementContainer::GetAttribute(name);
  }

 private:
  CString m_blockType;
};

// Answers the glyph under the point, else itself.
class TestSegment : public TestContainer<kElementSegment, &CElementVisitor::VisitSegment> {
 public:
  CPageElement* HitTest(int32_t x, int32_t y, bool useA) override {
    for (int32_t i = 0; i < GetChildCount(); ++i) {
      if (RectContainsPoint(GetChild(i)->GetRect(useA), x, y)) {
        return GetChild(i);
      }
    }
    return this;
  }
};

// A leaf of no particular kind, e.g. a marker on a sheet.
class TestLeaf : public CPageElement {
 public:
  explicit TestLeaf(ElementType type) : m_type(type) {}
  ElementType GetType() const override { return m_type; }

 private:
  ElementType m_type;
};

template <typename T>
T* Add(CElementContainer* parent, const RECT& rect, std::unique_ptr<T> child = std::make_unique<T>()) {
  child->SetBothRects(rect.left, rect.top, rect.right, rect.bottom);
  return parent->AddChild(std::move(child));
}

// A vertical page of two blocks of two rows each (rows run right to left), one segment per row
// and four glyphs per segment, stacked top to bottom. Glyph source positions run 0..15 in
// reading order: block 0 row 0 holds 0-3, block 0 row 1 4-7, block 1 row 0 8-11, block 1 row 1
// 12-15. Both arrangements are the same.
struct FourRowPage {
  std::unique_ptr<CPageRoot> root = std::make_unique<CPageRoot>();
  CElementContainer* sheet = nullptr;
  TestBlock* blocks[2] = {};
  TestRow* rows[2][2] = {};
  TestSegment* segments[2][2] = {};
  CGlyphElement* glyphs[2][2][4] = {};

  FourRowPage() {
    root->SetBothRects(0, 0, 420, 420);
    sheet = Add<TestSheet>(root.get(), {0, 0, 400, 400});
    for (int32_t b = 0; b < 2; ++b) {
      const int32_t blockRight = 400 - 200 * b;
      blocks[b] = Add<TestBlock>(sheet, {blockRight - 200, 0, blockRight, 400});
      for (int32_t r = 0; r < 2; ++r) {
        const int32_t rowRight = blockRight - 100 * r;
        const RECT rowRect{rowRight - 90, 0, rowRight, 400};
        rows[b][r] = Add<TestRow>(blocks[b], rowRect);
        segments[b][r] = Add<TestSegment>(rows[b][r], rowRect);
        for (int32_t g = 0; g < 4; ++g) {
          const RECT cell{rowRect.left, 100 * g, rowRect.right, 100 * g + 90};
          glyphs[b][r][g] =
              segments[b][r]->AddChild(std::make_unique<CGlyphElement>(CString(u"字"), 1, cell, 8 * b + 4 * r + g));
        }
      }
    }
  }
};

struct Invalidation {
  RECT area;
  bool erase;
  bool whole;
};

struct PostedMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

struct PostedRequest {
  UINT message;
  CMarkerRequest request;
};

struct SentText {
  UINT message;
  CString text;
  LPARAM lParam;
};

class RecordingView : public CPageView {
 public:
  POINT GetScrollPosition() const override { return scroll; }
  void ScrollToPosition(POINT position) override {
    scroll = position;
    scrolledTo.push_back(position);
  }
  RECT GetClientRect() const override { return client; }
  SIZE GetTotalSize() const override { return total; }
  bool IsWindowVisible() const override { return visible; }
  void InvalidateRect(const RECT& area, bool erase) override { invalidated.push_back({area, erase, false}); }
  void InvalidateAll(bool erase) override { invalidated.push_back({RECT{}, erase, true}); }
  void PostMessage(UINT message, WPARAM wParam, LPARAM lParam) override { posted.push_back({message, wParam, lParam}); }
  void PostMarkerRequest(UINT message, const CMarkerRequest& request) override {
    requests.push_back({message, request});
  }
  void SendTextMessage(UINT message, const CString& text, LPARAM lParam) override {
    sent.push_back({message, text, lParam});
  }
  void SetCursor(const QCursor* cursor) override { cursors.push_back(cursor); }
  bool IsKeyDown(int virtualKey) const override {
    return std::find(keysDown.begin(), keysDown.end(), virtualKey) != keysDown.end();
  }

  POINT scroll;
  RECT client = RECT{0, 0, 400, 300};
  SIZE total = SIZE{4000, 3000};
  std::vector<POINT> scrolledTo;
  bool visible = true;
  std::vector<Invalidation> invalidated;
  std::vector<PostedMessage> posted;
  std::vector<PostedRequest> requests;
  std::vector<SentText> sent;
  std::vector<const QCursor*> cursors;
  std::vector<int> keysDown;
};

}  // namespace page_test
