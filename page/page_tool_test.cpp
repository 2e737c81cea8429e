/*
 * Drives the tools through their message and key handlers and checks what comes out: page points,
 * release codes, results, posted messages and raised events. A recording subclass notes the
 * page-unit calls and passes them on to the base, so the state machine runs as it does in use. The
 * chord and scrolling-key tables build a new fixture for each case, so no button state carries
 * over. The Delete key tests work on a real markers store, with the test class itself acting as
 * the tool's host.
 */
#include "page/page_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "common/number_text.h"
#include "page/magnifier_tool.h"
#include "page/marker_store.h"
#include "page/page_tool_host.h"
#include "page/pick_tool.h"
#include "page/select_tool.h"
#include "page/test_tool_page.h"
#include "page/window_messages.h"
#include "tests/support/fault_file_system_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

using tool_test::At;
using tool_test::ToolPage;

// Keeps what the page handlers receive.
class RecordingTool : public CPageTool {
 public:
  using CPageTool::CPageTool;
  // The overrides have to go on to the base, which sets and clears the pressed flag. Without it
  // ButtonUp would take each up as one without a press, and no release or move would be recorded.
  int32_t OnPagePress(UINT keys, int32_t x, int32_t y) override {
    presses.push_back(POINT{x, y});
    return CPageTool::OnPagePress(keys, x, y);
  }
  int32_t OnPageRelease(UINT keys, int32_t x, int32_t y, ReleaseButton button) override {
    releases.push_back(button);
    return CPageTool::OnPageRelease(keys, x, y, button);
  }
  int32_t OnPageMove(UINT keys, int32_t x, int32_t y) override {
    moves.push_back(POINT{x, y});
    return CPageTool::OnPageMove(keys, x, y);
  }
  std::vector<POINT> presses;
  std::vector<int32_t> releases;
  std::vector<POINT> moves;
};

// The order of the members matters: the tool takes the page's root when it is built, so the page
// comes first. Destruction runs in reverse, so the tool goes before the page and view it points
// to.
struct ToolFixture {
  ToolPage page;
  page_test::RecordingView view;
  RecordingTool tool{page.root.get(), kToolSelect, true};
  ToolFixture() { tool.SetView(&view); }
};

// For right, left, right up, left up the state goes 2, 3, 5, 0. The right button's up finds 3 and
// reports nothing; the left button's up finds 5, its rule's otherUpFirst, and reports
// kReleaseBoth.
TEST(PageToolTest, AChordOfBothButtonsReleasesOnceWithButtonThree) {
  struct Case {
    const char* name;
    std::vector<UINT> messages;
    std::vector<int32_t> releases;
  };
  const Case cases[] = {
      {"left, right, left up, right up", {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONUP}, {kReleaseBoth}},
      {"left, right, right up, left up", {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_LBUTTONUP}, {kReleaseBoth}},
      {"right, left, left up, right up", {WM_RBUTTONDOWN, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONUP}, {kReleaseBoth}},
      {"right, left, right up, left up", {WM_RBUTTONDOWN, WM_LBUTTONDOWN, WM_RBUTTONUP, WM_LBUTTONUP}, {kReleaseBoth}},
      {"left click", {WM_LBUTTONDOWN, WM_LBUTTONUP}, {kReleaseLeft}},
      {"right click", {WM_RBUTTONDOWN, WM_RBUTTONUP}, {kReleaseRight}},
      {"ups with nothing pressed", {WM_LBUTTONUP, WM_RBUTTONUP}, {}},
  };
  for (const Case& c : cases) {
    ToolFixture f;
    for (UINT message : c.messages) {
      // The key flags can be 0 because the state machine goes by the order of the messages and
      // only hands the flags on.
      f.tool.OnMessage(message, 0, At(345, 45));
    }
    EXPECT_EQ(f.tool.releases, c.releases) << c.name;
    // A chord counts as one press, that of the button that went down first; ups alone give none.
    EXPECT_EQ(f.tool.presses.size(), c.releases.empty() ? 0u : 1u) << c.name;
    EXPECT_EQ(f.tool.GetButtonState(), kButtonsUp) << c.name;
    EXPECT_FALSE(f.tool.IsPressed()) << c.name;
  }
}

TEST(PageToolTest, MessagesToAToolWithoutARootReturnOneAndDoNothing) {
  page_test::RecordingView view;
  CSelectTool tool(nullptr, kToolSelect, true);
  tool.SetView(&view);
  for (UINT message : {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                       WM_RBUTTONDOWN, WM_RBUTTONUP, WM_VSCROLL}) {
    // The values stand for no key or button, a key that acts on its way up, one that acts on its
    // way down, and a held button. Every message meets each of them, whether or not the pair makes
    // sense.
    for (WPARAM wParam : {WPARAM{0}, WPARAM(VK_DELETE), WPARAM(VK_PRIOR), WPARAM(MK_LBUTTON)}) {
      EXPECT_EQ(tool.OnMessage(message, wParam, At(10, 10)), 1) << message;
    }
  }
  EXPECT_EQ(tool.GetButtonState(), kButtonsUp);
  EXPECT_FALSE(tool.IsPressed());
  EXPECT_TRUE(view.posted.empty());
  EXPECT_TRUE(view.invalidated.empty());
  // The base's OnMouseMove would set the cursor without testing the root, so an empty list shows
  // that the message was stopped before it.
  EXPECT_TRUE(view.cursors.empty());
}

// The client point is sign-extended from its words and mapped through the scroll position and
// zoom; the action ends (event 14) after ups, characters and double clicks only.
TEST(PageToolTest, MessagesReachTheirHandlersInPageUnitsAndEndActionsWithEventFourteen) {
  ToolFixture f;
  f.page.root->SetZoom(2.0);
  f.view.scroll = POINT{100, 40};
  struct Step {
    UINT message;
    WPARAM wParam;
    int32_t result;
    // A running total over the steps so far, not the count of one step, since a single fixture
    // serves them all.
    int32_t actionsDone;
  };
  // The order counts: the second move reaches the page handler only because the press came before
  // it.
  const Step steps[] = {
      {WM_MOUSEMOVE, 0, 0, 0},  // no button: the tool cursor
      {WM_LBUTTONDOWN, MK_LBUTTON, 1, 0},
      {WM_MOUSEMOVE, MK_LBUTTON, 1, 0},
      {WM_LBUTTONUP, 0, 1, 1},
      {WM_LBUTTONDBLCLK, MK_LBUTTON, 0, 2},
      {WM_KEYDOWN, VK_INSERT, 0, 2},
      {WM_KEYUP, VK_INSERT, 0, 3},
      {WM_CHAR, 31, 0, 4},
      {WM_CHAR, u'字', 1, 5},
      {0x0400, 0, 1, 5},  // not a tool's message
  };
  for (const Step& step : steps) {
    // The negative x tests the sign extension: read as unsigned, -20 would be 65516 and the page x
    // would come out as 32808.
    EXPECT_EQ(f.tool.OnMessage(step.message, step.wParam, At(-20, 60)), step.result) << step.message;
    EXPECT_EQ(f.page.CountEvents(kEventActionDone), step.actionsDone) << step.message;
  }
  // (-20 + 100, 60 + 40) / 2.
  ASSERT_EQ(f.tool.presses.size(), 1u);
  EXPECT_EQ(f.tool.presses[0], (POINT{40, 50}));
  ASSERT_EQ(f.tool.moves.size(), 1u);
  EXPECT_EQ(f.tool.moves[0], (POINT{40, 50}));
  // Only the first move came with no button down; the second belonged to the drag and left the
  // cursor alone.
  EXPECT_EQ(f.view.cursors.size(), 1u);
}

TEST(PageToolTest, ScrollingKeysPostTheirScrollMessageThenTheEndOfScrolling) {
  struct Case {
    int key;
    std::vector<int> held;
    int32_t result;
    std::vector<std::pair<UINT, WPARAM>> posted;
  };
  // Shared by the horizontal keys as well, because OnKeyDown closes with the vertical message for
  // each key in its table.
  const std::pair<UINT, WPARAM> end{WM_VSCROLL, SB_ENDSCROLL};
  const Case cases[] = {
      {VK_PRIOR, {}, 1, {{WM_VSCROLL, SB_PAGEUP}, end}},
      {VK_NEXT, {}, 1, {{WM_VSCROLL, SB_PAGEDOWN}, end}},
      {VK_END, {}, 1, {{WM_VSCROLL, SB_BOTTOM}, end}},
      {VK_HOME, {}, 1, {{WM_VSCROLL, SB_TOP}, end}},
      {VK_LEFT, {}, 1, {{WM_HSCROLL, SB_LINELEFT}, end}},
      {VK_UP, {}, 1, {{WM_VSCROLL, SB_LINEUP}, end}},
      {VK_RIGHT, {}, 1, {{WM_HSCROLL, SB_LINERIGHT}, end}},
      {VK_DOWN, {}, 1, {{WM_VSCROLL, SB_LINEDOWN}, end}},
      {VK_INSERT, {}, 0, {}},
      {0x20, {}, 0, {}},
      {VK_PRIOR, {VK_CONTROL}, 1, {}},
      {VK_DOWN, {VK_MENU}, 1, {}},
      {VK_INSERT, {VK_CONTROL}, 1, {}},
  };
  for (const Case& c : cases) {
    ToolFixture f;
    f.view.keysDown = c.held;
    EXPECT_EQ(f.tool.OnMessage(WM_KEYDOWN, static_cast<WPARAM>(c.key), 0), c.result) << c.key;
    std::vector<std::pair<UINT, WPARAM>> posted;
    for (const page_test::PostedMessage& m : f.view.posted) {
      posted.push_back({m.message, m.wParam});
    }
    EXPECT_EQ(posted, c.posted) << c.key;
    // A key going down does not end an action; the event belongs to the key coming up.
    EXPECT_EQ(f.page.CountEvents(kEventActionDone), 0) << c.key;
  }
}

TEST(PageToolTest, TheFactoryMakesTheToolOfTheModeWithIdsCountingUp) {
  ToolPage page;
  struct Case {
    ToolMode mode;
    // Held by reference because std::type_info cannot be copied.
    const std::type_info& type;
  };
  const Case cases[] = {
      {kToolSelect, typeid(CSelectTool)},
      {kToolSelectAlso, typeid(CSelectTool)},
      {kToolMagnifier, typeid(CMagnifierTool)},
      {kToolPickGlyph, typeid(CGlyphPickTool)},
      {kToolPlaceBookmark, typeid(CMarkerPickTool)},
      {kToolNone, typeid(CMarkerPickTool)},
  };
  // A temporary tool reads the counter, because tests that ran earlier in this process may have
  // taken ids already. The next tool made gets the number after it.
  int32_t lastId = CPageTool(page.root.get(), kToolNone, false).GetId();
  for (const Case& c : cases) {
    const std::unique_ptr<CPageTool> tool = CreatePageTool(page.root.get(), c.mode, true, 0);
    // Applied to a reference of a polymorphic class, typeid gives the dynamic type; applied to the
    // pointer variable it would name std::unique_ptr.
    const CPageTool& made = *tool;
    EXPECT_EQ(typeid(made), c.type) << c.mode;
    EXPECT_EQ(tool->GetMode(), c.mode);
    EXPECT_EQ(tool->GetTargetType(), kElementGlyph);
    // This also fails if making one tool used up more than one id.
    EXPECT_EQ(tool->GetId(), ++lastId);
  }
}

// The page's markers store over the golden markers file: the bookmark of id 1 sits on page "1"
// of "B0001/2", that of id 2 on page "2".
class DeleteKeyTest : public orvi::test::WithFaultFileSystem, public CPageToolHost {
 protected:
  void SetUp() override {
    m_fs.PutFolder("/user");
    // The store loads a copy placed under /user, not the golden file in the source tree.
    m_fs.PutFile(
        "/user/reader_mark.xml",
        orvi::test::ReadAll(orvi::GetPosixFileSystem(), orvi::test::SourceDir() + "/page/testdata/reader_mark.xml"));
    // Without a loaded document GetMarkerStore returns null and the checks on the store would have
    // nothing to read, so a failed load ends the test here.
    ASSERT_EQ(m_store.Load(u"/user/reader_mark.xml"), 1);
    m_tool.SetView(&m_view);
    m_tool.SetHost(this);
  }
  CMarkerStore* GetMarkerStore() override { return m_store.GetDocument() ? &m_store : nullptr; }
  CString GetLocationKey() const override { return u"B0001/2"; }
  bool LoadToolPicture(ToolPicture, CBitmap*) override { return false; }

  // Reads the ids from the document itself, so the result does not lean on the store's own
  // deleting code.
  std::vector<CString> StoredMarkerIds() {
    std::vector<CString> ids;
    for (const CXmlNode& marker : m_store.GetDocument()->SelectNodes(u"//marker")) {
      ids.push_back(marker.GetAttribute(u"id"));
    }
    return ids;
  }

  CMarkerStore m_store;
  ToolPage m_page;
  page_test::RecordingView m_view;
  CSelectTool m_tool{m_page.root.get(), kToolSelect, true};
};

TEST_F(DeleteKeyTest, RemovesTheSelectedMarkersFromThePageAndTheirBookmarksFromTheStore) {
  CMarkerElement* stored = m_page.AddMarker(50, 50, u"1", u"學而");
  m_page.AddMarker(50, 150, u"2", u"");
  // A glyph joins the selection to show that OnKeyUp passes over elements that are not markers;
  // its highlight has to survive.
  m_page.glyphs[0]->SetHighlight(1);
  stored->SetHighlight(1);

  EXPECT_EQ(m_tool.OnMessage(WM_KEYUP, VK_DELETE, 0), 1);
  EXPECT_EQ(m_page.sheet->FindMarker(u"1"), nullptr);
  EXPECT_NE(m_page.sheet->FindMarker(u"2"), nullptr);
  EXPECT_EQ(m_page.glyphs[0]->GetHighlight(), 1);
  // One marker removed means one message; the selected glyph adds none.
  ASSERT_EQ(m_view.posted.size(), 1u);
  EXPECT_EQ(m_view.posted[0].message, kMsgRefreshMarkers);
  EXPECT_EQ(StoredMarkerIds(), std::vector<CString>{u"2"});

  // Saved and read again, the bookmark does not come back.
  ASSERT_TRUE(m_store.Save());
  ASSERT_EQ(m_store.Load(u"/user/reader_mark.xml"), 1);
  EXPECT_EQ(StoredMarkerIds(), std::vector<CString>{u"2"});
}

// Delete with only a glyph selected still answers 1, because the key was taken even though nothing
// went. Another key answers 0 and leaves the selected marker in place.
TEST_F(DeleteKeyTest, WithoutASelectedMarkerOrWithAnotherKeyNothingIsRemoved) {
  m_page.AddMarker(50, 50, u"1", u"");
  m_page.glyphs[1]->SetHighlight(1);
  EXPECT_EQ(m_tool.OnKeyUp(VK_DELETE, 0, 0), 1);
  m_page.sheet->FindMarker(u"1")->SetHighlight(1);
  EXPECT_EQ(m_tool.OnKeyUp(VK_INSERT, 0, 0), 0);
  // A marker whose number is no bookmark id leaves the store alone.
  m_page.sheet->FindMarker(u"1")->SetHighlight(0);
  m_page.AddMarker(60, 60, u"1x", u"")->SetHighlight(1);
  EXPECT_EQ(m_tool.OnKeyUp(VK_DELETE, 0, 0), 1);

  EXPECT_NE(m_page.sheet->FindMarker(u"1"), nullptr);
  // The page does not care what the number looks like, so the marker goes from its sheet; the
  // range check in DeleteStoredBookmark keeps "1x" from reaching the store.
  EXPECT_EQ(m_page.sheet->FindMarker(u"1x"), nullptr);
  EXPECT_EQ(StoredMarkerIds(), (std::vector<CString>{u"1", u"2"}));
}

}  // namespace
