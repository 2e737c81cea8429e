/*
 * Lets the library tree view work inside the main frame. The host answers the view from the
 * application and turns its requests into calls on the frame, its result view and its document. It
 * stores just the pane it was given and looks the frame up through that pane's window at each
 * call. The factory function makes the host first and hands it to the view, which keeps it.
 */
#include "ui/frame/frame_tree_host.h"

#include "ui/doc/document.h"
#include "ui/frame/frame_app.h"
#include "ui/frame/frame_search_host.h"
#include "ui/frame/main_frame.h"
#include "ui/search/search_condition.h"
#include "ui/tree/library_tree_host.h"
#include "ui/tree/library_tree_view.h"

namespace {

class CFrameTreeHost : public CLibraryTreeHost {
 public:
  explicit CFrameTreeHost(QWidget* pane) : m_pane(pane) {}

  const CSearchCondition& GetSearchCondition() const override { return App().GetSearchCondition(); }
  CString GetClassifyScheme() const override { return App().GetClassifyScheme(); }
  const CUiTexts& GetUiTexts() const override { return App().GetUiTexts(); }
  int GetCodePage() const override { return App().GetCodePage(); }
  // Each changes its half of the application's scope and keeps the other, which the search
  // commands and the result links may have moved since.
  void SetCurrentClassId(int classId) override { App().SetResultScope(classId, App().GetResultStart()); }
  // With the scope at class 7 and start 20, a new start of 30 writes (7, 30).
  void SetResultStart(int start) override { App().SetResultScope(App().GetCurrentClassId(), start); }
  void ShowSearchResult(int classId, const CString& expression, const CString& fulltextExpression) override {
    // Unlike ShowSearchResult of CFrameSearchHost, this makes no call to empty the ticked list.
    Frame().SetResultExpressions(expression, fulltextExpression);
    Frame().GetResultView()->ShowSearchResult(classId, expression, fulltextExpression);
  }
  void ShowTocPage(const CString& doi) override { Frame().GetResultView()->ShowTocPage(doi); }
  void ActivateTab(TabChoice which) override { Frame().ActivateTab(which); }
  void SetClassPath(const CString& path) override { Frame().GetReaderDoc()->SetClassPath(path); }
  CString GetClassPath() const override { return Frame().GetReaderDoc()->GetClassPath(); }
  void OpenLocation(const CString& title, const CString& location, ScrollRequest scroll,
                    MatchOperation hitChoice) override {
    // The document's int result is dropped, as this interface returns nothing.
    Frame().GetReaderDoc()->OpenLocation(title, location, scroll, hitChoice);
  }
  void SetEmendationId(int id) override { Frame().GetReaderDoc()->SetEmendationId(id); }
  CHistoryFrame* GetHistoryFrame() override { return &Frame().SearchHost(); }
  // The frame's own one-shot hides the splash at the same time.
  void HideSplash() override {}
  void ShowMessages() override { Frame().GetResultView()->ShowMessages(); }

 private:
  // Works once the pane stands inside the frame: window() climbs to the top-level widget, and the
  // cast gives null if that is not a CMainFrame.
  CMainFrame& Frame() const { return *dynamic_cast<CMainFrame*>(m_pane->window()); }
  CFrameApp& App() const { return Frame().App(); }

  QWidget* m_pane;
};

// The view owns its host, so the pair lives and dies as one pane.
class CFrameLibraryTree : public CLeftView2 {
 public:
  // The base is built before the member, so *host is read while the parameter still owns the
  // object; the move that follows changes the owner, not the address.
  CFrameLibraryTree(std::unique_ptr<CFrameTreeHost> host, QWidget* parent)
      : CLeftView2(*host, parent), m_host(std::move(host)) {}

 private:
  std::unique_ptr<CFrameTreeHost> m_host;
};

}  // namespace

std::unique_ptr<CLibraryTreePane> MakeFrameLibraryTree(QWidget* parent) {
  return std::make_unique<CFrameLibraryTree>(std::make_unique<CFrameTreeHost>(parent), parent);
}
