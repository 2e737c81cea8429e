/*
 * Turns a command id and the state record into an enabled and checked pair. Zoom ids are caught by
 * range first; the others go through a switch, which passes the longer rules to small helpers.
 * Each helper tests the active tab first, and an empty result means disabled and unchecked.
 * IsCheckableCommand keeps its own list of ids, so a new command with a check mark has to be added
 * there as well as to the switch.
 */
#include "ui/platform/command_state.h"

#include "ui/platform/command_ids.h"

namespace {

// kNone is excluded too, so the default record, which has no tab, disables both kinds of paging.
bool OnPageTab(const CCommandState& state) {
  return state.activeTabKind != TabKind::kResult && state.activeTabKind != TabKind::kNone;
}

bool OnVerticalTextView(const CCommandState& state) {
  return state.activeTabKind == TabKind::kVerticalText && state.activeViewExists;
}

// Paging needs a page table: a failed table read clears it, and then both commands wait for
// the next open. A page missing from the table leaves both enabled.
CCommandUi Paging(const CCommandState& state, bool next) {
  if (!OnPageTab(state) || state.pageCount <= 0) return {};
  // In a table of 5 pages the end is index 4 for next and 0 for previous. Index -1 equals neither,
  // so a page missing from the table passes both tests.
  const int end = next ? state.pageCount - 1 : 0;
  return {state.pageIndex != end, false};
}

CCommandUi MatchPaging(const CCommandState& state, bool targetExists) {
  return {OnPageTab(state) && state.hasFulltextKeyword && state.hasPage && targetExists, false};
}

// The page tabs read the page's selection and the result tab its own, so text selected in one
// never enables copying in the other. The account is tested on the page tabs only.
CCommandUi Copy(const CCommandState& state) {
  switch (state.activeTabKind) {
    case TabKind::kVerticalText:
    case TabKind::kFlowedText: return {!state.testAccount && state.hasPage && state.hasPageSelectedText, false};
    case TabKind::kResult: return {state.hasResultSelectedText, false};
    default: return {};
  }
}

// Both bookmark commands share this rule, so both show the check mark while the tool is on.
CCommandUi AddBookmark(const CCommandState& state) {
  if (!OnVerticalTextView(state)) return {};
  return {state.hasPage, state.activeToolMode == kToolPlaceBookmark};
}

CCommandUi Magnifier(const CCommandState& state) {
  if (state.activeTabKind == TabKind::kResult) return {};
  return {true, state.activeToolMode == kToolMagnifier};
}

}  // namespace

CCommandUi UpdateCommandUi(int id, const CCommandState& state) {
  // This relies on the zoom ids being contiguous: an unrelated id numbered between the two ends
  // would get this rule and never reach the switch.
  if (id >= ID_ZOOM_FIRST && id <= ID_ZOOM_LAST) return {state.activeTabKind != TabKind::kResult, false};
  switch (id) {
    case ID_DELETE_SELECTED_BOOKS:
      return {state.activeTabKind == TabKind::kResult && state.selectedDoiCount > 0, false};
    case ID_PRINT_PAGE:
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
    case ID_FILE_PRINT_PREVIEW: return {!state.testAccount, false};
    case ID_COPY:
    case ID_COPY_SELECTION: return Copy(state);
    case ID_COPY_LOCATION: return {state.hasStatusText, false};
    case ID_PREV_PAGE: return Paging(state, false);
    case ID_NEXT_PAGE: return Paging(state, true);
    case ID_PREV_MATCH_PAGE: return MatchPaging(state, state.prevMatchTargetExists);
    case ID_NEXT_MATCH_PAGE: return MatchPaging(state, state.nextMatchTargetExists);
    case ID_ADD_BOOKMARK:
    case ID_ADD_BOOKMARK_WITH_NOTE: return AddBookmark(state);
    case ID_ADD_EMENDATION:
      return {OnVerticalTextView(state) && !state.testAccount && state.selectionRecordNamesSelection, false};
    case ID_DELETE_EMENDATION: return {OnVerticalTextView(state) && state.emendationAtSelection, false};
    case ID_MAGNIFIER: return Magnifier(state);
    // Above 0 shuts out both the default of -1 and class 0, the whole library.
    case ID_WORD_FREQUENCY: return {!state.hasFulltextKeyword && state.currentClassId > 0 && !state.testAccount, false};
    case ID_LANGUAGE_936: return {true, state.codePage == 936};
    case ID_LANGUAGE_950: return {true, state.codePage == 950};
    case ID_LANGUAGE_932: return {true, state.codePage == 932};
    case ID_VIEW_TOOLBAR: return {true, state.toolbarVisible};
    case ID_VIEW_STATUS_BAR: return {true, state.statusBarVisible};
    default: return {true, false};
  }
}

bool IsCheckableCommand(int id) {
  switch (id) {
    case ID_ADD_BOOKMARK:
    case ID_ADD_BOOKMARK_WITH_NOTE:
    case ID_MAGNIFIER:
    case ID_LANGUAGE_936:
    case ID_LANGUAGE_950:
    case ID_LANGUAGE_932:
    case ID_VIEW_TOOLBAR:
    case ID_VIEW_STATUS_BAR: return true;
    default: return false;
  }
}
