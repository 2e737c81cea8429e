/*
 * Takes the reader from login to its maximised main window and down again. CReaderFrameApp passes
 * the frame's questions on to the application object; the shell keeps it in m_frameApp, and it has
 * to outlive the frame, which holds a reference to it. CreateMainWindow loads the pictures, builds
 * the frame, installs the application event filter, shows the window and, offline, puts up the
 * splash. A step that fails shows its reason and gives false or null, while a cancelled login
 * gives false without a message.
 */
#include "ui/frame/reader_shell.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include "page/page_holder.h"
#include "ui/app/network_connections.h"
#include "ui/dialogs/login_dialog.h"
#include "ui/dialogs/splash_window.h"
#include "ui/frame/frame_results_host.h"
#include "ui/frame/frame_tree_host.h"
#include "ui/frame/image_toolbar.h"
#include "ui/frame/main_frame.h"
#include "ui/frame/reader_view_pane.h"
#include "ui/history/history_list.h"
#include "ui/platform/app_event_filter.h"
#include "ui/platform/idle_marker.h"
#include "ui/platform/message_sink.h"

namespace {

constexpr int kTreeCaption = 1200013;
// The library tree hides the splash when its first fill is done; until it exists, a timer does.
constexpr int kSplashTimeMs = 2000;

// Treats zero and negative values as not set: PositiveOr(0, 50) gives 50, PositiveOr(5, 50) gives
// 5.
int PositiveOr(int value, int fallback) { return value > 0 ? value : fallback; }

// The frame's view of the application object.
class CReaderFrameApp : public CFrameApp {
 public:
  // Keeps a reference only, so the application object must live longer than this one.
  explicit CReaderFrameApp(COrviReaderApp& app) : m_app(app) {}

  // Every start mode other than kOffline counts as network mode for the frame.
  bool IsOffline() const override { return m_app.GetStartMode() == StartMode::kOffline; }
  int GetCodePage() const override { return m_app.GetCodePage(); }
  void SetCodePage(int codePage) override { m_app.SetCodePage(codePage); }
  const CUiTexts& GetUiTexts() const override { return m_app.GetUiTexts(); }
  bool IsTestAccount() const override { return m_app.IsTestAccount(); }
  int GetImageMode() const override { return m_app.GetImageMode(); }
  void SetImageMode(int mode) override { m_app.SetImageMode(mode); }
  int GetVariantMask() const override { return m_app.GetVariantMask(); }
  void SetVariantMask(int mask) override { m_app.SetVariantMask(mask); }
  CDataSource* GetDataSource() const override { return m_app.GetDataSource(); }
  CString GetProgramFolder() const override { return m_app.GetProgramFolder(); }
  CString GetContextPath() const override { return m_app.GetContextPath(); }
  CString GetProductText() const override { return m_app.GetProductText(); }
  CString GetCopyrightText() const override { return m_app.GetCopyrightText(); }
  CString GetAccountStart() const override { return m_app.GetAccountValues().accountStart; }
  CString GetAccountEnd() const override { return m_app.GetAccountValues().accountEnd; }
  int GetCurrentClassId() const override { return m_app.GetCurrentClassId(); }
  // The first row shown only has meaning within its class, so both are set in one call.
  void SetResultScope(int classId, int resultStart) override {
    m_app.SetCurrentClassId(classId);
    m_app.SetResultStart(resultStart);
  }
  int GetResultStart() const override { return m_app.GetResultStart(); }
  const CSearchCondition& GetSearchCondition() const override { return m_app.GetSearchCondition(); }
  CSearchCondition& GetSearchCondition() override { return m_app.GetSearchCondition(); }
  CString GetHtmlFolder() const override { return m_app.GetHtmlFolder(); }
  CString GetMatchOptions() const override { return m_app.GetMatchOptions(); }
  CString GetDefaultVersion() const override { return m_app.GetDefaultVersion(); }
  // An account that never read its values copies with the defaults, not with a limit of 0.
  int GetCopyLimit() const override { return PositiveOr(m_app.GetAccountValues().copyLimit, kDefaultCopyLimit); }
  int GetCopyTimeLimit() const override {
    return PositiveOr(m_app.GetAccountValues().copyTimeLimit, kDefaultCopyTimeLimit);
  }
  void ClearSearchTexts() override { m_app.GetSearchCondition().Clear(); }
  // Empties both histories, the searches and the reading places.
  void ClearHistories() override {
    CHistoryList::GetInstance(kSearchHistory)->Clear();
    CHistoryList::GetInstance(kReadingHistory)->Clear();
  }

 private:
  COrviReaderApp& m_app;
};

// Names the missing file with its full path below res/. The result is always false, so a caller
// can report and fail in one statement.
bool FailMissing(const COrviReaderApp& app, const CString& file) {
  AfxMessageBox(app.GetUiText(u"frame_resource_missing") + u"\n" + app.GetProgramFolder() + u"res/" + file,
                MB_OK | MB_ICONERROR);
  return false;
}

}  // namespace

// Starts from the factory of the reader view and replaces its makers for the tree and the result
// view with the frame's own.
CFramePaneFactory ReaderPaneFactory(const CUiTexts& texts) {
  CFramePaneFactory factory = ReaderViewPaneFactory(texts.GetUiTextById(kTreeCaption));
  factory.makeTree = MakeFrameLibraryTree;
  factory.makeResults = MakeFrameResultView;
  return factory;
}

// Keeps only the maker. It is called in CreateMainWindow, where the application's texts are
// available for the pane captions.
CReaderShell::CReaderShell(PaneFactoryMaker panes) : m_panes(std::move(panes)) {}

// The idle marker was armed on the frame, so it goes first. The picture loader is set through a
// free function and would outlive the shell, so it is replaced by an empty one at the end.
CReaderShell::~CReaderShell() {
  m_idleMarker.reset();
  // The frame reads the application through m_frameApp.
  DestroyMainWindow();
  SetToolPictureLoader({});
}

// Can be called when no window was created, or twice: resetting an empty pointer does nothing, and
// the filter is tested before it is removed. m_frameApp is left in place.
void CReaderShell::DestroyMainWindow() {
  m_frame.reset();
  if (m_filter) qApp->removeEventFilter(m_filter.get());
  m_filter.reset();
}

// Registers the network connections before the dialog opens. The outcome is a reference into the
// dialog and is read only after it was accepted; the connection is moved out of it to the
// application while the dialog still exists.
bool CReaderShell::RunLoginDialog(COrviReaderApp& app) {
  CString problem;
  if (!RegisterNetworkConnections(app.GetProfileFolder(), app.GetUiTexts(), &problem)) {
    AfxMessageBox(problem, MB_OK | MB_ICONERROR);
    return false;
  }
  CLoginDialog dialog({app.GetProgramFolder(), app.GetConfigPath(), app.GetUiTexts(), {}});
  if (dialog.Run() != QDialog::Accepted) return false;
  CLoginOutcome& outcome = dialog.Outcome();
  app.AdoptLogin(std::move(outcome.connection), outcome.userId, outcome.userGroup);
  return true;
}

// The returned array belongs to the shell and its entries point into m_cursors, so it can be used
// only as long as the shell lives. Null when a cursor file is missing, after the message.
const HCURSOR* CReaderShell::LoadCursors(COrviReaderApp& app) {
  CString missing;
  if (!LoadToolCursors(app.GetProgramFolder(), &m_cursors, &missing)) {
    FailMissing(app, missing);
    return nullptr;
  }
  for (size_t i = 0; i < m_cursors.size(); ++i) m_cursorHandles[i] = &m_cursors[i];
  return m_cursorHandles.data();
}

bool CReaderShell::CreateMainWindow(COrviReaderApp& app) {
  CFramePictures pictures;
  CString missing;
  // Comes before anything is created or installed, so a missing picture leaves nothing to undo.
  if (!LoadFramePictures(app.GetProgramFolder(), kToolbarButtonCount, &pictures, &missing)) {
    return FailMissing(app, missing);
  }
  // The magnifier reads its pictures when first drawn.
  SetToolPictureLoader([folder = app.GetProgramFolder()](ToolPicture which, CBitmap* bitmap) {
    // Holds its own copy of the folder, because it runs long after this function has returned.
    return LoadMagnifierPicture(folder, which, bitmap);
  });
  // Made before the frame, which takes it by reference.
  m_frameApp = std::make_unique<CReaderFrameApp>(app);
  m_frame = std::make_unique<CMainFrame>(*m_frameApp, m_panes(app.GetUiTexts()));
  if (!m_frame->Create(pictures)) {
    // Create has already shown the reason, and a frame that failed must not be shown, so it is
    // dropped without another message.
    m_frame.reset();
    return false;
  }
  // F5 reaches no window; any press closes the splash.
  m_filter = std::make_unique<CAppEventFilter>();
  m_filter->SetPressHandler(&CSplashWnd::PreTranslateAppMessage);
  qApp->installEventFilter(m_filter.get());

  const bool offline = app.GetStartMode() == StartMode::kOffline;
  // In network mode the splash is switched off here and the block below is skipped.
  CSplashWnd::EnableSplashScreen(offline);
  // Where no window manager maximises it (a bare X server), the window still fills the screen.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) m_frame->resize(screen->availableGeometry().size());
  m_frame->showMaximized();
  m_idleMarker = ArmIdleMarker(m_frame.get());
  if (offline) {
    const CPictureTexts texts{app.GetProgramFolder(), app.GetUiTexts(), app.GetProductText(), app.GetCopyrightText()};
    CSplashWnd::ShowSplashScreen(m_frame.get(), texts);
    // The frame is the timer's context object: if it is destroyed within the 2000 ms, Qt drops the
    // call.
    QTimer::singleShot(kSplashTimeMs, m_frame.get(), [] { CSplashWnd::PreTranslateAppMessage(); });
  }
  return true;
}
