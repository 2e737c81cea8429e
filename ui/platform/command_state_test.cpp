/*
 * Checks the update rules with one table of cases and one loop. Each case takes a new copy of the
 * same reading state, applies its own change, and compares the whole enabled and checked pair with
 * the expected one. A row therefore reads as a difference from that starting state, and altering
 * Reading or a default of CCommandState can change what many rows test.
 */
#include "ui/platform/command_state.h"

#include <gtest/gtest.h>

#include <functional>

#include "ui/platform/command_ids.h"

namespace {

// A page shown in the vertical text tab, page 2 of 5, by an ordinary account.
CCommandState Reading() {
  // Fields not set below keep the defaults of the struct, and some rows depend on them: the status
  // bar row expects a check mark because statusBarVisible starts true, and the word frequency rows
  // set a class because -1 would disable the command.
  CCommandState state;
  state.activeTabKind = TabKind::kVerticalText;
  // The bookmark and emendation rules need a view as well as the vertical text tab. Without this
  // line their enabled rows would fail.
  state.activeViewExists = true;
  // The select tool belongs to neither the bookmark nor the magnifier command, so both stay
  // unchecked until a row switches the tool.
  state.activeToolMode = kToolSelect;
  state.hasPage = true;
  state.pageCount = 5;
  // The index counts from 0, so 1 is the second page. It differs from both ends, 0 and 4, which
  // leaves paging enabled in both directions until a row moves it.
  state.pageIndex = 1;
  // Set here so that copying the location is enabled at the start, and its second row can clear
  // the flag to see it disabled.
  state.hasStatusText = true;
  return state;
}

// Rows fill this by position, so reordering the fields means reordering every row of the table.
struct Case {
  const char* name;
  int id;
  // Edits the state in place. An empty lambda tests the starting state as it is; a row must not
  // leave the function itself empty, since calling an empty std::function throws.
  std::function<void(CCommandState&)> change;
  CCommandUi expected;
};

// Disabled and unchecked, the same value that the rules return as an empty pair.
constexpr CCommandUi kOff{false, false};
constexpr CCommandUi kOn{true, false};
// For rows where the check mark matters. A command that is enabled but has lost its mark compares
// unequal to this.
constexpr CCommandUi kChecked{true, true};

// The numbers follow from the 5 pages of the starting state. For "last page" the end is 5 - 1 = 4,
// equal to the index, so next is disabled. For "one page" it is 1 - 1 = 0, again equal to the
// index. With index -1 nothing is equal and both directions stay enabled.
TEST(CommandState, UpdateRules) {
  // An enabled row is usually followed by rows that break one condition at a time, which shows
  // that each condition counts. Deleting books is enabled with 2 ticked on the result tab, then
  // disabled with none ticked, then disabled with 2 ticked on a page tab. A new condition in a
  // rule needs a row of its own here.
  const Case cases[] = {
      // Paging: both ends, a page missing from the table, no table, the result tab.
      {"middle page", ID_PREV_PAGE, [](CCommandState&) {}, kOn},
      {"first page", ID_PREV_PAGE, [](CCommandState& s) { s.pageIndex = 0; }, kOff},
      {"first page, next", ID_NEXT_PAGE, [](CCommandState& s) { s.pageIndex = 0; }, kOn},
      {"last page", ID_NEXT_PAGE, [](CCommandState& s) { s.pageIndex = 4; }, kOff},
      {"last page, previous", ID_PREV_PAGE, [](CCommandState& s) { s.pageIndex = 4; }, kOn},
      {"one page", ID_NEXT_PAGE, [](CCommandState& s) { s.pageCount = 1, s.pageIndex = 0; }, kOff},
      {"page not in table", ID_PREV_PAGE, [](CCommandState& s) { s.pageIndex = -1; }, kOn},
      {"page not in table, next", ID_NEXT_PAGE, [](CCommandState& s) { s.pageIndex = -1; }, kOn},
      {"no page table", ID_NEXT_PAGE, [](CCommandState& s) { s.pageCount = 0, s.pageIndex = -1; }, kOff},
      {"paging on result tab", ID_NEXT_PAGE, [](CCommandState& s) { s.activeTabKind = TabKind::kResult; }, kOff},
      // Match paging.
      {"next match", ID_NEXT_MATCH_PAGE,
       [](CCommandState& s) { s.hasFulltextKeyword = true, s.nextMatchTargetExists = true; }, kOn},
      {"next match, no target", ID_NEXT_MATCH_PAGE,
       [](CCommandState& s) { s.hasFulltextKeyword = true, s.prevMatchTargetExists = true; }, kOff},
      {"previous match, no keyword", ID_PREV_MATCH_PAGE, [](CCommandState& s) { s.prevMatchTargetExists = true; },
       kOff},
      {"previous match, no page", ID_PREV_MATCH_PAGE,
       [](CCommandState& s) { s.hasFulltextKeyword = true, s.prevMatchTargetExists = true, s.hasPage = false; }, kOff},
      // Zoom is grey on the result tab only.
      {"zoom in", ID_ZOOM_IN, [](CCommandState&) {}, kOn},
      {"zoom 300% on result tab", ID_ZOOM_300, [](CCommandState& s) { s.activeTabKind = TabKind::kResult; }, kOff},
      {"fit on flowed tab", ID_ZOOM_FIT, [](CCommandState& s) { s.activeTabKind = TabKind::kFlowedText; }, kOn},
      // Deleting books needs the result tab and a ticked book.
      {"delete, ticked, result tab", ID_DELETE_SELECTED_BOOKS,
       [](CCommandState& s) { s.activeTabKind = TabKind::kResult, s.selectedDoiCount = 2; }, kOn},
      {"delete, none ticked", ID_DELETE_SELECTED_BOOKS, [](CCommandState& s) { s.activeTabKind = TabKind::kResult; },
       kOff},
      {"delete, page tab", ID_DELETE_SELECTED_BOOKS, [](CCommandState& s) { s.selectedDoiCount = 2; }, kOff},
      // Word frequency.
      {"word frequency", ID_WORD_FREQUENCY, [](CCommandState& s) { s.currentClassId = 3; }, kOn},
      {"word frequency, keyword", ID_WORD_FREQUENCY,
       [](CCommandState& s) { s.currentClassId = 3, s.hasFulltextKeyword = true; }, kOff},
      {"word frequency, whole library", ID_WORD_FREQUENCY, [](CCommandState& s) { s.currentClassId = 0; }, kOff},
      {"word frequency, test account", ID_WORD_FREQUENCY,
       [](CCommandState& s) { s.currentClassId = 3, s.testAccount = true; }, kOff},
      // Copy, by tab.
      {"copy page selection", ID_COPY, [](CCommandState& s) { s.hasPageSelectedText = true; }, kOn},
      {"copy, nothing selected", ID_COPY, [](CCommandState&) {}, kOff},
      {"copy, test account", ID_COPY_SELECTION,
       [](CCommandState& s) { s.hasPageSelectedText = true, s.testAccount = true; }, kOff},
      {"copy on flowed tab", ID_COPY_SELECTION,
       [](CCommandState& s) { s.activeTabKind = TabKind::kFlowedText, s.hasPageSelectedText = true; }, kOn},
      {"copy on picture tab", ID_COPY,
       [](CCommandState& s) { s.activeTabKind = TabKind::kPagePicture, s.hasPageSelectedText = true; }, kOff},
      {"copy result selection", ID_COPY,
       [](CCommandState& s) { s.activeTabKind = TabKind::kResult, s.hasResultSelectedText = true; }, kOn},
      {"copy result, page selection only", ID_COPY,
       [](CCommandState& s) { s.activeTabKind = TabKind::kResult, s.hasPageSelectedText = true; }, kOff},
      {"copy location", ID_COPY_LOCATION, [](CCommandState&) {}, kOn},
      {"copy location, no status text", ID_COPY_LOCATION, [](CCommandState& s) { s.hasStatusText = false; }, kOff},
      {"print, test account", ID_PRINT_PAGE, [](CCommandState& s) { s.testAccount = true; }, kOff},
      // Marker tools live in the vertical text tab.
      {"bookmark tool on", ID_ADD_BOOKMARK, [](CCommandState& s) { s.activeToolMode = kToolPlaceBookmark; }, kChecked},
      {"bookmark with note", ID_ADD_BOOKMARK_WITH_NOTE, [](CCommandState&) {}, kOn},
      {"bookmark, no page", ID_ADD_BOOKMARK, [](CCommandState& s) { s.hasPage = false; }, kOff},
      {"bookmark, picture tab", ID_ADD_BOOKMARK,
       [](CCommandState& s) { s.activeTabKind = TabKind::kPagePicture, s.activeToolMode = kToolPlaceBookmark; }, kOff},
      {"bookmark, no view", ID_ADD_BOOKMARK, [](CCommandState& s) { s.activeViewExists = false; }, kOff},
      {"emendation", ID_ADD_EMENDATION, [](CCommandState& s) { s.selectionRecordNamesSelection = true; }, kOn},
      {"emendation, test account", ID_ADD_EMENDATION,
       [](CCommandState& s) { s.selectionRecordNamesSelection = true, s.testAccount = true; }, kOff},
      {"bookmark, test account", ID_ADD_BOOKMARK, [](CCommandState& s) { s.testAccount = true; }, kOn},
      {"delete emendation", ID_DELETE_EMENDATION, [](CCommandState& s) { s.emendationAtSelection = true; }, kOn},
      {"delete emendation, none there", ID_DELETE_EMENDATION,
       [](CCommandState& s) { s.selectionRecordNamesSelection = true; }, kOff},
      {"magnifier on, flowed tab", ID_MAGNIFIER,
       [](CCommandState& s) { s.activeTabKind = TabKind::kFlowedText, s.activeToolMode = kToolMagnifier; }, kChecked},
      {"magnifier on result tab", ID_MAGNIFIER,
       [](CCommandState& s) { s.activeTabKind = TabKind::kResult, s.activeToolMode = kToolMagnifier; }, kOff},
      // Check marks.
      {"language 950", ID_LANGUAGE_950, [](CCommandState& s) { s.codePage = 950; }, kChecked},
      {"language 936 under 950", ID_LANGUAGE_936, [](CCommandState& s) { s.codePage = 950; }, kOn},
      {"toolbar hidden", ID_VIEW_TOOLBAR, [](CCommandState& s) { s.toolbarVisible = false; }, kOn},
      {"status bar shown", ID_VIEW_STATUS_BAR, [](CCommandState&) {}, kChecked},
      // Commands without a rule of their own.
      {"browse on result tab", ID_BROWSE, [](CCommandState& s) { s.activeTabKind = TabKind::kResult; }, kOn},
      {"clear store", ID_CLEAR_STORE, [](CCommandState& s) { s = CCommandState(); }, kOn},
  };
  for (const Case& c : cases) {
    // Built anew for each row, so no change reaches the next one. The last row relies on this
    // freedom and replaces the whole record with the defaults.
    CCommandState state = Reading();
    c.change(state);
    // EXPECT lets the remaining rows run after a failure. All rows fail at this same line, so the
    // name is what tells them apart.
    EXPECT_EQ(UpdateCommandUi(c.id, state), c.expected) << c.name;
  }
}

}  // namespace
