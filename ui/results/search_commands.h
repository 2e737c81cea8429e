// The frame's side of searching: the catalogue, full-text and selection searches, each running
// its condition dialog on a copy of the current condition, and the paging of the result list.
// On OK a search replaces the current condition, starts at the first record of class 1, records
// itself in the search history and shows its first page with the tree rebuilt for it. The frame
// answers through CSearchCommandHost. User-interface thread.
#pragma once

#include "platform/cstring.h"
#include "ui/history/history_type.h"
#include "ui/search/condition_editing.h"

class CSearchCondition;
class CUiTexts;

class CSearchCommandHost {
 public:
  virtual ~CSearchCommandHost() = default;
  virtual CSearchCondition& GetSearchCondition() = 0;
  virtual const CUiTexts& GetUiTexts() const = 0;
  virtual QWidget* DialogParent() = 0;
  virtual int GetCurrentClassId() const = 0;
  virtual int GetResultStart() const = 0;
  virtual void SetResultScope(int classId, int resultStart) = 0;
  virtual void SetStatusText(const CString& text) = 0;
  // The search history's Add on list 0.
  virtual void AddSearchHistory(HistoryType type, const CString& condition, const CString& title) = 0;
  // Empties the ticked list, keeps the expressions and lets the result view show the page.
  virtual void ShowSearchResult(int classId, const CString& expr, const CString& expr2) = 0;
  virtual void RebuildTree(int mode) = 0;
  // Activates tab 0 and posts 1042.
  virtual void ActivateResultTab() = 0;
};

// The class a new search starts in.
inline constexpr int kSearchStartClass = 1;
// Characters of the page selection that become the keyword.
inline constexpr int kSelectionKeywordLength = 20;

// Each true when the dialog ended with OK and the search ran.
bool RunBibliographicSearch(CSearchCommandHost& host, const DialogRunner& run = {});
bool RunFulltextSearch(CSearchCommandHost& host, const DialogRunner& run = {});
// The full-text search of the page's selection (its first 20 code points, line breaks left out)
// on the current condition with its texts emptied.
bool RunSelectionSearch(CSearchCommandHost& host, const CString& pageSelection, const DialogRunner& run = {});

// A search of the history again: conditionXml (a condition's XML form) becomes the current
// condition and its first page is shown from the class a new search starts in, so the result
// heading names the classification as it did; a text that is not a condition changes nothing.
// The caller rebuilds the tree and activates the tab.
void ShowStoredSearch(CSearchCommandHost& host, const CString& conditionXml);

// A NAVIGATE link's argument: the result start moves and the page is shown again from the
// current condition.
void NavigateResults(CSearchCommandHost& host, const CString& argument);
