/*
 * Checks what a CViewObserver does with each event by reading what a recording view collected: the
 * areas invalidated and the messages posted. Most tests attach the observer to a small page and
 * either change glyphs, so that the page raises the events, or call OnNotify directly. The last
 * test uses the observer list alone, to check ownership, duplicates and null.
 */
#include "page/page_observer.h"

#include <gtest/gtest.h>

#include "page/test_page_tree.h"

using namespace page_test;

namespace {

// A page with one view observer attached, as the page holder attaches them.
struct ObservedPage {
  FourRowPage page;
  RecordingView view;
  CViewObserver* observer = nullptr;

  // The root's list takes ownership, so the raw pointer is fetched before the move and stays valid
  // only as long as the list keeps the observer.
  explicit ObservedPage(bool useA = true) {
    auto made = std::make_unique<CViewObserver>(&view, page.root.get(), useA);
    observer = made.get();
    page.root->GetObservers().Add(std::move(made));
  }
  size_t SelectionMessages() const {
    size_t count = 0;
    for (const PostedMessage& m : view.posted) {
      count += m.message == kMsgSelectionChanged ? 1 : 0;
    }
    return count;
  }
};

}  // namespace

TEST(PageObserverTest, AHighlightRepaintsItsSegmentAndTheActionEndTellsTheViewOnce) {
  ObservedPage observed;
  observed.page.root->SetZoom(2);
  // Zoom 2 turns the segment into (420, 0, 600, 800). Less this scroll position it is (-180, -100,
  // 0, 700), and 20 more on each side gives the area expected below.
  observed.view.scroll = POINT{600, 100};
  // The first action end reports: a new observer starts as changed.
  observed.page.root->Notify(kEventActionDone, observed.page.root.get(), 7);
  ASSERT_EQ(observed.view.posted.size(), 1u);
  EXPECT_EQ(observed.view.posted[0].wParam, 7u);  // the tool's id
  EXPECT_EQ(observed.view.posted[0].lParam, 0);

  CGlyphElement* glyph = observed.page.glyphs[0][1][2];
  glyph->SetHighlight(1);
  glyph->SetHighlight(1);  // unchanged: no event
  ASSERT_EQ(observed.view.invalidated.size(), 1u);
  // The segment (210, 0, 300, 400) at zoom 2, less the scroll position, grown by 20.
  EXPECT_EQ(observed.view.invalidated[0].area, (RECT{-200, -120, 20, 720}));
  EXPECT_FALSE(observed.view.invalidated[0].erase);

  observed.page.root->Notify(kEventActionDone, observed.page.root.get(), 8);
  // The action end before this one has cleared the changed flag, so this one posts nothing: one
  // message from the first action end and one after the highlight make two.
  observed.page.root->Notify(kEventActionDone, observed.page.root.get(), 8);
  EXPECT_EQ(observed.SelectionMessages(), 2u);
  EXPECT_FALSE(observed.observer->IsDirty());
}

TEST(PageObserverTest, AHiddenViewIsNotRepaintedButStillTold) {
  ObservedPage observed;
  // Uses up the changed state a new observer starts with, so that the second message can come only
  // from the highlight.
  observed.page.root->Notify(kEventActionDone, nullptr, -1);
  observed.view.visible = false;
  observed.page.glyphs[1][0][0]->SetHighlight(1);
  EXPECT_TRUE(observed.view.invalidated.empty());
  // Mark sets the changed flag before the visibility check in InvalidateElement, so the hidden
  // view still gets its message.
  observed.page.root->Notify(kEventActionDone, nullptr, -1);
  EXPECT_EQ(observed.SelectionMessages(), 2u);
}

TEST(PageObserverTest, EventsSetTheirFlagsAndRepaintAsListed) {
  struct Case {
    int32_t event;
    bool dirty;
    bool repaints;
  };
  // Events 7 and 6 set the changed flag instead of the dirty one, hence false in their dirty
  // column. 99 has no case of its own and ends in OnOtherEvent.
  const Case cases[] = {
      {kEventMarkerAdded, true, true},
      {kEventMarkerRemoved, true, false},  // the marker is gone: nothing of it to repaint
      {8, true, true},
      {12, true, true},
      {7, false, true},
      {kEventHighlightChanged, false, true},
      {15, false, false},
      {99, false, false},
  };
  for (const Case& c : cases) {
    // A new page and observer for each case, since flags and recorded areas would otherwise carry
    // over.
    ObservedPage observed;
    // This glyph still has its parent, so the missing repaint for a removed marker comes from the
    // event and not from the element.
    const CPageEvent record{observed.page.glyphs[0][0][0], 0, -1};
    EXPECT_EQ(observed.observer->OnNotify(c.event, record), 1) << c.event;
    EXPECT_EQ(observed.observer->IsDirty(), c.dirty) << c.event;
    EXPECT_EQ(observed.view.invalidated.size(), c.repaints ? 1u : 0u) << c.event;
    EXPECT_TRUE(observed.view.posted.empty()) << c.event;
  }

  ObservedPage observed;
  // Events 0 and 1 repaint the whole view; 13 keeps its value.
  observed.observer->OnNotify(1, CPageEvent{});
  ASSERT_EQ(observed.view.invalidated.size(), 1u);
  EXPECT_TRUE(observed.view.invalidated[0].whole);
  EXPECT_FALSE(observed.view.invalidated[0].erase);
  EXPECT_EQ(observed.observer->GetLastValue(), -1);
  observed.observer->OnNotify(kEventValue, CPageEvent{nullptr, 0, 42});
  EXPECT_EQ(observed.observer->GetLastValue(), 42);
  // An element without a parent has no area to repaint.
  observed.observer->OnNotify(kEventHighlightChanged, CPageEvent{observed.page.root.get(), 0, -1});
  EXPECT_EQ(observed.view.invalidated.size(), 1u);
}

TEST(PageObserverTest, AnObserverWithoutAViewAnswersZeroAndDoesNothing) {
  FourRowPage page;
  CViewObserver observer(nullptr, page.root.get(), true);
  // With a view, 0, 2 and 3 would set the dirty flag and 13 would store the 5, so the checks after
  // the loop show that nothing got through.
  for (int32_t event : {0, 2, 3, 6, 13, 14, 99}) {
    EXPECT_EQ(observer.OnNotify(event, CPageEvent{page.glyphs[0][0][0], 0, 5}), 0) << event;
  }
  EXPECT_FALSE(observer.IsDirty());
  EXPECT_EQ(observer.GetLastValue(), -1);
}

TEST(PageObserverTest, TheListKeepsAnObserverOnceAndNotifiesInOrder) {
  CObserverList list;
  RecordingView first;
  RecordingView second;
  auto made = std::make_unique<CViewObserver>(&first, nullptr, true);
  CViewObserver* observer = made.get();
  EXPECT_EQ(list.Add(std::move(made)), 1);
  // A second owner for the same object is allowed here only because Add releases a pointer it
  // already holds.
  EXPECT_EQ(list.Add(std::unique_ptr<CPageObserver>(observer)), 1);  // the same pointer again
  EXPECT_EQ(list.Add(nullptr), 1);
  list.Add(std::make_unique<CViewObserver>(&second, nullptr, true));
  EXPECT_EQ(list.GetCount(), 2);
  list.Notify(kEventActionDone, CPageEvent{nullptr, 0, 3});
  EXPECT_EQ(first.posted.size(), 1u);  // once, although added twice
  EXPECT_EQ(second.posted.size(), 1u);
  EXPECT_EQ(list.Clear(), 1);
  EXPECT_EQ(list.GetCount(), 0);
}
