/*
 * Passes search and history requests on to the main frame, and through it to the application,
 * result view, tree, tabs or document. Nothing is cached here, so a getter reads the state of that
 * moment. Recording a search is the exception: it goes to the shared search history list and not
 * through the frame.
 */
#include "ui/frame/frame_search_host.h"

#include "ui/frame/main_frame.h"
#include "ui/history/history_list.h"
#include "ui/search/search_condition.h"

CSearchCondition& CFrameSearchHost::GetSearchCondition() { return m_frame.App().GetSearchCondition(); }

const CUiTexts& CFrameSearchHost::GetUiTexts() const { return m_frame.App().GetUiTexts(); }

QWidget* CFrameSearchHost::DialogParent() { return &m_frame; }

int CFrameSearchHost::GetCurrentClassId() const { return m_frame.App().GetCurrentClassId(); }

int CFrameSearchHost::GetResultStart() const { return m_frame.App().GetResultStart(); }

void CFrameSearchHost::SetResultScope(int classId, int resultStart) {
  m_frame.App().SetResultScope(classId, resultStart);
}

void CFrameSearchHost::SetStatusText(const CString& text) { m_frame.SetStatusPaneText(text); }

void CFrameSearchHost::AddSearchHistory(HistoryType type, const CString& condition, const CString& title) {
  CHistoryList::GetInstance(kSearchHistory)->Add(type, condition, title);
}

void CFrameSearchHost::ShowSearchResult(int classId, const CString& expr, const CString& expr2) {
  // The result view's host hands out this same list, so it is emptied before the view is asked to
  // show the new results.
  m_frame.SelectedDois().clear();
  m_frame.SetResultExpressions(expr, expr2);
  m_frame.GetResultView()->ShowSearchResult(classId, expr, expr2);
}

void CFrameSearchHost::RebuildTree(int mode) { m_frame.GetLeftView()->RebuildTree(mode); }

void CFrameSearchHost::ActivateResultTab() { m_frame.ActivateTab(TabChoice::kResults); }

// The free function gets this object as its host, so the repeated search comes back through the
// methods of this class.
void CFrameSearchHost::ShowSearchAgain(const CString& conditionXml) { ShowStoredSearch(*this, conditionXml); }

void CFrameSearchHost::ActivateTab(int index) { m_frame.GetTabView()->SetActiveIndex(index); }

void CFrameSearchHost::PostReapplyView() { m_frame.PostReapplyView(); }

int CFrameSearchHost::OpenLocation(const CString& title, const CString& location, ScrollRequest scrollRequest,
                                   MatchOperation hitChoice) {
  return m_frame.GetReaderDoc()->OpenLocation(title, location, scrollRequest, hitChoice);
}
