// The frame's side of the search commands and of the histories: the current condition and
// result scope of the application, the ticked list, the result view, the tree and the tabs, as
// CSearchCommandHost asks for them; running a history item again as CHistoryFrame asks for it.
// User-interface thread only.
#pragma once

#include "ui/history/history_targets.h"
#include "ui/results/search_commands.h"

class CMainFrame;

class CFrameSearchHost : public CSearchCommandHost, public CHistoryFrame, public CHistoryDocument {
 public:
  explicit CFrameSearchHost(CMainFrame& frame) : m_frame(frame) {}

  // CSearchCommandHost.
  CSearchCondition& GetSearchCondition() override;
  const CUiTexts& GetUiTexts() const override;
  QWidget* DialogParent() override;
  int GetCurrentClassId() const override;
  int GetResultStart() const override;
  void SetResultScope(int classId, int resultStart) override;
  void SetStatusText(const CString& text) override;
  void AddSearchHistory(HistoryType type, const CString& condition, const CString& title) override;
  void ShowSearchResult(int classId, const CString& expr, const CString& expr2) override;
  void RebuildTree(int mode) override;
  void ActivateResultTab() override;

  // CHistoryFrame.
  void ShowSearchAgain(const CString& conditionXml) override;
  void ActivateTab(int index) override;
  CHistoryDocument* GetReaderDoc() override { return this; }
  void PostReapplyView() override;

  // CHistoryDocument: the frame's document.
  int OpenLocation(const CString& title, const CString& location, ScrollRequest scrollRequest,
                   MatchOperation hitChoice) override;

 private:
  CMainFrame& m_frame;
};
