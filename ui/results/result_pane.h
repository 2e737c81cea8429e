// The result view as the frame's pane of tab 0: the frame makes it with a host (its adapter over
// the application and its link handler) and reaches the view's further operations (ShowToc,
// RefreshSelection, PrintPage) through View(). The pane owns the view; the shell is loaded at
// once. User-interface thread.
#pragma once

#include <QPrinter>

#include "ui/results/result_view_pane.h"
#include "ui/results/search_result_view.h"

class CResultPane : public CResultViewPane {
 public:
  CResultPane(CResultViewHost& host, QWidget* parent);
  ~CResultPane() override;
  CResultPane(const CResultPane&) = delete;
  CResultPane& operator=(const CResultPane&) = delete;

  QWidget* Widget() override { return m_view; }
  void ShowSearchResult(int classId, const CString& expression, const CString& fulltextExpression) override {
    m_view->ShowSearchResults(classId, expression, fulltextExpression);
  }
  void ShowMessages() override { m_view->ShowMessages(); }
  CString GetSelectedText() const override { return m_view->GetSelectedText(); }
  void PrintPage(QPrinter* printer) override { m_view->PrintPage(printer); }

  CSearchResultView3& View() { return *m_view; }

 private:
  CSearchResultView3* m_view;
};
