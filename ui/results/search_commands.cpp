/*
 * Turns the frame's search commands into calls on the host. A search first has its dialog edit the
 * condition; once that is accepted, StartSearch resets the scope, records the entry and shows the
 * first page. Showing builds both expressions from the condition and class the host holds at that
 * moment, so both must be in place before it. Replaying a stored search and paging reuse just the
 * showing step and add no history entry.
 */
#include "ui/results/search_commands.h"

#include <vector>

#include "common/code_points.h"
#include "ui/platform/ui_text.h"
#include "ui/results/result_links.h"
#include "ui/search/search_condition.h"

namespace {

constexpr char16_t kLibraryStatusText[] = u"棲文古籍庫";
// The system's head of a catalogue search's history title, the key of its interface texts.
constexpr char16_t kBibliographicTitle[] = u"书目检索：";
constexpr int kFulltextTitleId = 1000001;

void ShowCurrentResults(CSearchCommandHost& host) {
  const CSearchCondition& condition = host.GetSearchCondition();
  host.ShowSearchResult(host.GetCurrentClassId(), condition.BuildBibliographicExpression(),
                        condition.BuildFulltextExpression());
}

// What every search does once its dialog has replaced the condition.
void StartSearch(CSearchCommandHost& host, HistoryType entryType, const CString& titleHead) {
  // Must come before ShowCurrentResults, which reads the class back from the host; otherwise the
  // new search would run in the class browsed last.
  host.SetResultScope(kSearchStartClass, 0);
  host.SetStatusText(kLibraryStatusText);
  const CSearchCondition& condition = host.GetSearchCondition();
  host.AddSearchHistory(entryType, condition.ToXml(), titleHead + condition.GetDisplayText(host.GetUiTexts()));
  ShowCurrentResults(host);
  host.SetResultScope(host.GetCurrentClassId(), 0);
  host.RebuildTree(0);
  host.ActivateResultTab();
}

CString FulltextTitleHead(const CSearchCommandHost& host) {
  // The full-width colon is appended here, while the catalogue title's key already ends in one.
  return host.GetUiTexts().GetUiTextById(kFulltextTitleId) + u"：";
}

}  // namespace

bool RunBibliographicSearch(CSearchCommandHost& host, const DialogRunner& run) {
  if (!EditBibliographicCondition(host.GetUiTexts(), host.DialogParent(), &host.GetSearchCondition(), run)) {
    return false;
  }
  StartSearch(host, HISTORY_BIBLIOGRAPHIC, host.GetUiTexts().GetShownText(kBibliographicTitle));
  return true;
}

bool RunFulltextSearch(CSearchCommandHost& host, const DialogRunner& run) {
  if (!EditFulltextCondition(host.GetUiTexts(), host.DialogParent(), &host.GetSearchCondition(), run)) return false;
  StartSearch(host, HISTORY_FULLTEXT, FulltextTitleHead(host));
  return true;
}

bool RunSelectionSearch(CSearchCommandHost& host, const CString& pageSelection, const DialogRunner& run) {
  CString flat = pageSelection;
  flat.Remove(u'\r');
  flat.Remove(u'\n');
  // Cut by code points rather than UTF-16 units, so that the limit cannot split a surrogate pair.
  std::vector<int32_t> points = TextToCodePoints(flat);
  if (points.size() > static_cast<size_t>(kSelectionKeywordLength)) points.resize(kSelectionKeywordLength);
  CSearchCondition copy = host.GetSearchCondition();
  copy.Clear();
  copy.m_keyword = CodePointsToText(points);
  if (!EditFulltextCondition(host.GetUiTexts(), host.DialogParent(), &copy, run)) return false;
  // Assigned only after OK, so a cancelled dialog leaves the host's condition as it was;
  // StartSearch then reads it from the host.
  host.GetSearchCondition() = copy;
  StartSearch(host, HISTORY_FULLTEXT, FulltextTitleHead(host));
  return true;
}

void ShowStoredSearch(CSearchCommandHost& host, const CString& conditionXml) {
  if (!host.GetSearchCondition().FromXml(conditionXml)) return;
  host.SetResultScope(kSearchStartClass, 0);
  ShowCurrentResults(host);
}

void NavigateResults(CSearchCommandHost& host, const CString& argument) {
  // The old start is read before the scope is overwritten, and the class is handed back unchanged.
  // From start 30, "GOTO[25,9]" gives 20 and a following "PREV" gives 10.
  host.SetResultScope(host.GetCurrentClassId(), NavigateResultStart(argument, host.GetResultStart()));
  ShowCurrentResults(host);
  host.ActivateResultTab();
}
