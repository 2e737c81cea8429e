/*
 * Clicks the tools made by CreatePageTool on a small two-sheet page and checks which requests
 * reach a recording view. Click sends one press and release through OnMessage to a new tool and
 * returns the requests of that click alone. The bookmark test covers where the click lands and
 * what the add and edit requests carry; the glyph test covers how many glyphs lie under the point.
 * The page outlives each click, so a cell added to it affects the clicks after it.
 */
#include "page/pick_tool.h"

#include <gtest/gtest.h>

#include <vector>

#include "page/test_tool_page.h"
#include "page/window_messages.h"

namespace {

using tool_test::At;
using tool_test::ToolPage;

// Sheet "1" at (0, 0, 400, 400) with a marker at (100, 100); sheet "2" overlaps it from x = 350.
struct PickFixture {
  ToolPage page;
  page_test::RecordingView view;

  PickFixture() {
    page.AddMarker(100, 100, u"4", u"注");
    page.AddSheet(u"2", {350, 0, 750, 400});
  }
  std::vector<page_test::PostedRequest> Click(ToolMode mode, int32_t x, int32_t y, bool bound = true) {
    const std::unique_ptr<CPageTool> tool = CreatePageTool(page.root.get(), mode, true, 0);
    tool->SetView(bound ? &view : nullptr);
    // The view serves every click of a fixture, so requests left from an earlier click would break
    // the size checks.
    view.requests.clear();
    tool->OnMessage(WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
    EXPECT_EQ(tool->OnMessage(WM_LBUTTONUP, 0, At(x, y)), 1);
    EXPECT_FALSE(tool->IsPressed());
    return view.requests;
  }
};

TEST(PickToolTest, TheBookmarkToolAsksToPlaceOrEditABookmarkOnOneSheetOnly) {
  struct Case {
    const char* name;
    int32_t x;
    int32_t y;
    bool bound;
    std::vector<UINT> messages;
  };
  // Sheet "1" spans x from 0 to 400 and sheet "2" from 350 to 750, so x = 370 hits both and x =
  // 800 neither.
  const Case cases[] = {
      {"empty place", 50, 300, true, {kMsgAddBookmark}},
      {"on the marker", 110, 110, true, {kMsgEditBookmark}},
      {"where the sheets overlap", 370, 50, true, {}},
      {"off every sheet", 800, 50, true, {}},
      {"no view", 50, 300, false, {}},
  };
  for (const Case& c : cases) {
    // A fresh page for each case keeps the highlight set by an edit out of the next one.
    PickFixture f;
    std::vector<UINT> messages;
    for (const page_test::PostedRequest& r : f.Click(kToolPlaceBookmark, c.x, c.y, c.bound)) {
      messages.push_back(r.message);
    }
    EXPECT_EQ(messages, c.messages) << c.name;
  }

  PickFixture f;
  const std::vector<page_test::PostedRequest> add = f.Click(kToolPlaceBookmark, 50, 300);
  ASSERT_EQ(add.size(), 1u);
  EXPECT_EQ(add[0].request.page, u"1");
  EXPECT_EQ(add[0].request.x, 50);
  EXPECT_EQ(add[0].request.y, 300);

  const std::vector<page_test::PostedRequest> edit = f.Click(kToolPlaceBookmark, 110, 110);
  ASSERT_EQ(edit.size(), 1u);
  EXPECT_EQ(edit[0].request.page, u"1");
  EXPECT_EQ(edit[0].request.note, u"注");
  EXPECT_EQ(edit[0].request.number, 4);
  EXPECT_EQ(f.page.sheet->FindMarker(u"4")->GetHighlight(), 1);
}

TEST(PickToolTest, TheGlyphToolEditsOnlyWhenExactlyOneGlyphIsUnderTheClick) {
  PickFixture f;
  // x = 345 is left of sheet "2", which starts at 350, so the one-sheet rule holds and the glyph
  // count decides.
  const std::vector<page_test::PostedRequest> one = f.Click(kToolPickGlyph, 345, 145);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].message, kMsgEditBookmark);
  EXPECT_EQ(one[0].request.note, u"");
  EXPECT_EQ(one[0].request.number, 0);
  EXPECT_EQ(f.page.glyphs[1]->GetHighlight(), 1);

  const std::vector<page_test::PostedRequest> none = f.Click(kToolPickGlyph, 345, 95);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].message, kMsgAddBookmark);

  // A cell laid over glyphs 1 and 2: three under the point.
  f.page.segment->AddChild(std::make_unique<CGlyphElement>(CString(u"字"), 1, RECT{300, 150, 390, 240}, 9));
  // The added cell spans y from 150 to 240, so y = 170 falls inside it where y = 145 would not.
  const std::vector<page_test::PostedRequest> three = f.Click(kToolPickGlyph, 345, 170);
  ASSERT_EQ(three.size(), 1u);
  EXPECT_EQ(three[0].message, kMsgAddBookmark);
}

}  // namespace
