// The update rules of the reader's commands: whether a menu item, toolbar button or
// accelerator is enabled and checked, as a pure function of one state record. The frame fills
// the record from its panes, the document and the application; nothing here reads a window.
#pragma once

#include "page/tool_mode.h"
#include "ui/platform/tab_kind.h"

// What the update rules depend on. The defaults describe a frame with no page loaded.
struct CCommandState {
  TabKind activeTabKind = TabKind::kNone;
  bool activeViewExists = false;        // the active tab has a view
  ToolMode activeToolMode = kToolNone;  // the active view's tool mode
  bool hasPage = false;                 // the document holds a page
  int pageCount = 0;                    // entries of the document's page table
  int pageIndex = -1;                   // index of the shown page in the table; -1 when it is not there
  bool hasFulltextKeyword = false;      // the current search condition has a full-text keyword
  bool prevMatchTargetExists = false;   // the previous match page, in the chapter or the tree
  bool nextMatchTargetExists = false;   // the next match page, in the chapter or the tree
  bool testAccount = false;
  int currentClassId = -1;
  int selectedDoiCount = 0;                    // DOIs ticked in the result page
  bool hasStatusText = false;                  // the document's status text is not empty
  bool hasPageSelectedText = false;            // the page's selected text without line breaks is not empty
  bool hasResultSelectedText = false;          // the result view's selected text is not empty
  bool selectionRecordNamesSelection = false;  // the markers store's selection record
  bool emendationAtSelection = false;          // the markers store finds an emendation there
  int codePage = 936;
  bool toolbarVisible = true;
  bool statusBarVisible = true;
};

struct CCommandUi {
  bool enabled = false;
  bool checked = false;
  friend bool operator==(const CCommandUi&, const CCommandUi&) = default;
};

// The update rule of the command id in state. A command without a rule of its own is enabled
// and unchecked; whether it has a handler at all is the router's matter (an unhandled command is
// disabled whatever this says).
CCommandUi UpdateCommandUi(int id, const CCommandState& state);

// True for the commands whose items carry a check mark.
bool IsCheckableCommand(int id);
