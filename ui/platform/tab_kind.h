// The kinds of the reader view's tabs and of the page views in them, with the numbers the views
// have always carried as their kind, and the choice of the tab to bring forward. Pure values;
// any thread may use them.
#pragma once

enum class TabKind {
  kNone = 0,          // no tab view
  kPagePicture = 3,   // tab 3, the page pictures, over the page as printed
  kVerticalText = 5,  // tab 1, where markers are placed and emended
  kUnassigned = 6,    // a page view whose kind the reader view has not set yet
  kResult = 11,       // tab 0, the HTML result view
  kFlowedText = 13,   // tab 2, the text flowed horizontally
};

// What CMainFrame::ActivateTab brings forward, by the numbers its callers have always passed.
enum class TabChoice {
  kResults = 0,      // tab 0, the result page
  kLastReading = 1,  // the reading tab used last
};

// The tabs that show the page as printed (arrangement A, view group 1): the vertical text and
// the page pictures.
constexpr bool IsPrintedTabKind(TabKind kind) {
  return kind == TabKind::kVerticalText || kind == TabKind::kPagePicture;
}
