#include "ui/frame/frame_results_host.h"

#include "page/display_settings.h"
#include "ui/frame/frame_app.h"
#include "ui/frame/frame_search_host.h"
#include "ui/frame/main_frame.h"
#include "ui/platform/book_package_fault_text.h"
#include "ui/results/result_links.h"
#include "ui/results/result_pane.h"
#include "ui/results/search_commands.h"

namespace {

class CFrameResultHost : public CResultViewHost, public CResultLinkTarget {
 public:
  explicit CFrameResultHost(QWidget* parent) : m_parent(parent) {}
  void SetPane(CResultPane* pane) { m_pane = pane; }

  // CResultViewHost.
  int GetCodePage() const override { return App().GetCodePage(); }
  CString GetProgramFolder() const override { return App().GetProgramFolder(); }
  CString GetHtmlFolder() const override { return App().GetHtmlFolder(); }
  CString GetFontName() const override { return CDisplaySettings::GetInstance()->GetFontName(); }
  CString GetMatchOptions() const override { return App().GetMatchOptions(); }
  CString GetClassifyScheme() const override { return App().GetClassifyScheme(); }
  CString GetDefaultVersion() const override { return App().GetDefaultVersion(); }
  int GetResultStart() const override { return App().GetResultStart(); }
  const std::vector<CString>& GetSelectedDois() const override { return Frame().SelectedDois(); }
  bool OnResultLink(const CString& href) override { return DispatchResultLink(href, *this); }

  // CResultLinkTarget.
  void LocateDocument(const CString& path) override { Frame().GetLeftView()->LocateDocument(path); }
  void NavigateResults(const CString& argument) override { ::NavigateResults(Frame().SearchHost(), argument); }
  void AddSelectedDoi(const CString& doi) override {
    ::AddSelectedDoi(Frame().SelectedDois(), doi);
    m_pane->View().RefreshSelection();
  }
  void RemoveSelectedDoi(const CString& doi) override {
    ::RemoveSelectedDoi(Frame().SelectedDois(), doi);
    m_pane->View().RefreshSelection();
  }

  CMainFrame& Frame() const { return *dynamic_cast<CMainFrame*>(m_parent->window()); }
  CFrameApp& App() const { return Frame().App(); }

 private:
  QWidget* m_parent;
  CResultPane* m_pane = nullptr;
};

// The pane owns its host, so the pair lives and dies as one; the host is made first, as the
// view reads it while it is built.
class CFrameResultPane : public CResultPane {
 public:
  CFrameResultPane(std::unique_ptr<CFrameResultHost> host, QWidget* parent)
      : CResultPane(*host, parent), m_host(std::move(host)) {
    m_host->SetPane(this);
  }

  // A book's table of contents for the whole library, with nothing ticked, on the result tab.
  void ShowTocPage(const CString& doi) override {
    CMainFrame& frame = m_host->Frame();
    frame.App().SetResultScope(-1, frame.App().GetResultStart());
    frame.SelectedDois().clear();
    View().ShowToc(doi);
    // A book whose package cannot be read shows its record alone: say which file is at fault.
    ShowBookPackageFault(frame.App().GetUiTexts());
    frame.ActivateTab(TabChoice::kResults);
  }

 private:
  std::unique_ptr<CFrameResultHost> m_host;
};

}  // namespace

std::unique_ptr<CResultViewPane> MakeFrameResultView(QWidget* parent) {
  return std::make_unique<CFrameResultPane>(std::make_unique<CFrameResultHost>(parent), parent);
}
