// The host of tree_bench's library tree: a catalogue condition with no keyword, the scheme
// "PMWT" and the texts of code page 936; the actions a selection asks for do nothing.
#pragma once

#include "ui/platform/ui_text.h"
#include "ui/search/search_condition.h"
#include "ui/tree/library_tree_host.h"

class CBenchTreeHost : public CLibraryTreeHost {
 public:
  const CSearchCondition& GetSearchCondition() const override { return m_condition; }
  CString GetClassifyScheme() const override { return u"PMWT"; }
  const CUiTexts& GetUiTexts() const override { return m_texts; }
  int GetCodePage() const override { return 936; }
  void SetCurrentClassId(int) override {}
  void SetResultStart(int) override {}
  void ShowSearchResult(int, const CString&, const CString&) override {}
  void ShowTocPage(const CString&) override {}
  void ActivateTab(TabChoice) override {}
  void SetClassPath(const CString& path) override { m_classPath = path; }
  CString GetClassPath() const override { return m_classPath; }
  void OpenLocation(const CString&, const CString&, ScrollRequest, MatchOperation) override {}
  void SetEmendationId(int) override {}
  CHistoryFrame* GetHistoryFrame() override { return nullptr; }
  void HideSplash() override {}
  void ShowMessages() override {}

 private:
  CSearchCondition m_condition;
  CUiTexts m_texts{CString::FromUtf8(ORVI_SOURCE_DIR "/"), 936};
  CString m_classPath;
};
