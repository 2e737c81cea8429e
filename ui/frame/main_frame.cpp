/*
 * Assembles the main window from factory-made panes, a toolbar, a status bar and the menu of the
 * current code page, and passes requests between them, the document and the application. Once
 * Create has succeeded, a timer drives UpdateFrame, which refreshes the command states, the
 * location pane and the lock keys. Tab changes, ActivateTab and PostReapplyView all meet in
 * QueueTabActivated, which answers them together in a later turn of the event loop.
 */
#include "ui/frame/main_frame.h"

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>

#include "common/number_text.h"
#include "page/marker_store.h"
#include "page/xml_attribute_file.h"
#include "ui/app/reader_app.h"
#include "ui/frame/frame_search_host.h"
#include "ui/frame/image_toolbar.h"
#include "ui/frame/location_text.h"
#include "ui/history/history_list.h"
#include "ui/platform/book_package_fault_text.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/menu_builder.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"
#include "ui/platform/shown_error_text.h"
#include "ui/results/copy_quota.h"

namespace {

// The tab captions, tab 0 to 3.
constexpr int kTabCaptionIds[] = {1200006, 1200007, 1200008, 1200009};
// How often the items, the location pane and the lock keys are brought up to date.
constexpr int kUpdateIntervalMs = 250;
constexpr int kMessagePaneWidth = 20;
constexpr int kPanePadding = 8;
constexpr int kTreeWidth = 200;

// The values index m_panes. The three lock panes must stay together in the order caps, num,
// scroll, because StatusPane and UpdateFrame count on from kCapsPane.
enum PaneIndex { kMessagePane, kLocationPane, kStatusTextPane, kCapsPane, kNumPane, kScrollPane, kPaneCount };

// Goes down into submenus by recursion. Actions with command id 0 get no tip of their own.
void SetStatusTips(QWidget* menu, const CUiTexts& texts) {
  for (QAction* action : menu->actions()) {
    if (QMenu* popup = action->menu()) SetStatusTips(popup, texts);
    if (const int command = CommandIdOf(action)) action->setStatusTip(ToQString(texts.GetUiTextById(command)));
  }
}

// Searches depth first and returns the first match. An empty result means not found, so a nested
// item with an empty text does not end the search.
CString FindMenuText(const std::vector<CMenuEntry>& entries, int command) {
  for (const CMenuEntry& entry : entries) {
    if (entry.kind == CMenuEntry::Kind::kItem && entry.command == command) return entry.text;
    const CString inner = FindMenuText(entry.children, command);
    if (!inner.IsEmpty()) return inner;
  }
  return CString();
}

}  // namespace

CMainFrame::CMainFrame(CFrameApp& app, CFramePaneFactory panes, QWidget* parent)
    : QMainWindow(parent),
      m_app(app),
      m_factory(std::move(panes)),
      m_searchHost(std::make_unique<CFrameSearchHost>(*this)),
      m_copyAccount(std::make_unique<CCopyAccount>(
          CCopyAccount{app.GetCopyLimit(), app.GetCopyTimeLimit(), app.IsTestAccount(), {}})),
      m_markers(CMarkerStore::GetInstance()) {}

CMainFrame::~CMainFrame() {
  // The result view lives in the reader view's tabs and the page views read the document.
  m_updateTimer.stop();
  // The explicit resets fix this order whatever the order of the members, and all of them run
  // before the QMainWindow base deletes its remaining child widgets.
  m_results.reset();
  m_reader.reset();
  m_tree.reset();
  m_doc.reset();
}

// The order matters: the tree must exist before it gets its images, AttachMenu sets tips on the
// toolbar, and UpdateFrame writes to the status panes. When the menu cannot be loaded the result
// is false and the timer is never started.
bool CMainFrame::Create(const CFramePictures& pictures) {
  setWindowTitle(ToQString(COrviReaderApp::GetWindowTitle()));
  setWindowIcon(QIcon(KeyedPixmap(pictures.icon)));
  CreatePanes();
  m_tree->SetItemImages(CutStrip(pictures.treeItems, kTreeImageSize, kTreeImageCount));
  m_toolBar = new CImageToolBar(m_router, this);
  m_toolBar->LoadImages(pictures, kToolbarImageSize);
  addToolBar(m_toolBar);
  CreateStatusBar();
  RegisterCommands();
  m_router.SetStateSource([this] { return CommandState(); });
  if (!AttachMenu(m_app.GetCodePage())) return false;
  connect(&m_updateTimer, &QTimer::timeout, this, [this] { UpdateFrame(); });
  m_updateTimer.start(kUpdateIntervalMs);
  UpdateFrame();
  return true;
}

void CMainFrame::CreatePanes() {
  m_doc = std::make_unique<COrviReaderDoc>(this, m_factory.makePage);
  m_splitter = new QSplitter(Qt::Horizontal, this);
  m_tree = m_factory.makeTree(m_splitter);
  m_results = m_factory.makeResults(m_splitter);
  // The reader view is handed plain pointers to the result view, the document and the tree, so
  // those three are made first.
  m_reader = m_factory.makeReader({m_splitter, m_results.get(), m_doc.get(), &m_app, &m_router, m_tree.get()});
  m_splitter->addWidget(m_tree->Widget());
  m_splitter->addWidget(m_reader->Widget());
  // Index 1 is the reader view: it takes the extra width when the window grows, and the tree keeps
  // its own.
  m_splitter->setStretchFactor(1, 1);
  m_splitter->setSizes({kTreeWidth, width() - kTreeWidth});
  setCentralWidget(m_splitter);
  SetTabCaptions();
  m_reader->SetActiveIndex(0);
  // Installed after tab 0 is chosen, so that first choice does not queue an activation through the
  // handler.
  m_reader->SetTabChangedHandler([this] { QueueTabActivated(); });
}

void CMainFrame::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  for (int i = 0; i < kPaneCount; ++i) {
    auto* pane = new QLabel(bar);
    pane->setFrameShape(QFrame::Panel);
    pane->setFrameShadow(QFrame::Sunken);
    m_panes.push_back(pane);
  }
  m_panes[kMessagePane]->setMinimumWidth(kMessagePaneWidth);
  bar->addWidget(m_panes[kMessagePane]);
  bar->addWidget(m_panes[kLocationPane], 1);
  // The narrow panes on the right are wide enough for the longest lock-key text.
  for (size_t i = kStatusTextPane; i < kPaneCount; ++i) {
    QLabel* pane = m_panes[i];
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + kPanePadding);
    bar->addPermanentWidget(pane);
  }
  // QLabel has no click signal, so eventFilter watches this pane for the mouse button.
  m_panes[kStatusTextPane]->installEventFilter(this);
}

QLabel* CMainFrame::StatusPane(int id) const {
  switch (id) {
    case 0: return m_panes[kMessagePane];
    case kLocationPaneId: return m_panes[kLocationPane];
    case kStatusTextPaneId: return m_panes[kStatusTextPane];
    case 1:
    case 2:
    // Ids 1 to 3 are the lock panes: id 2 gives kCapsPane + 1, which is kNumPane.
    case 3: return m_panes[static_cast<size_t>(kCapsPane + id - 1)];
    default: return nullptr;
  }
}

// Loads both the menu and the accelerator table before changing anything, so a failure leaves the
// current menu and keys in place. OnLanguage relies on this.
bool CMainFrame::AttachMenu(int codePage) {
  const int id = WindowMenuId(codePage, m_app.IsOffline());
  const CString menus = m_app.GetProgramFolder() + u"res/" + kMenusFileName;
  const CString keys = m_app.GetProgramFolder() + u"res/" + kAcceleratorsFileName;
  CMenuResource menu;
  std::vector<CAccelerator> table;
  int status = LoadMenuResource(menus, id, &menu);
  // Chosen between the two loads: a bad status here means the menu file failed, and otherwise only
  // the accelerator file still can.
  const CString& failed = status != 0 ? menus : keys;
  if (status == 0) status = LoadAcceleratorTable(keys, id, &table);
  if (status != 0) {
    AfxMessageBox(GetShownErrorText(m_app.GetUiTexts(), status) + u"\n" + failed, MB_OK | MB_ICONERROR);
    return false;
  }
  m_menu = std::move(menu);
  FillMenuBar(menuBar(), m_menu, table, m_router);
  m_keys.Install(this, table, m_router);
  SetStatusTips(menuBar(), m_app.GetUiTexts());
  m_toolBar->SetToolTips(m_app.GetUiTexts(), [this](int command) { return MenuTextOf(command); });
  SetStatusTips(m_toolBar, m_app.GetUiTexts());
  return true;
}

CString CMainFrame::MenuTextOf(int command) const {
  CString text = FindMenuText(m_menu.popups, command);
  // The "&" marks the mnemonic letter in a menu and would show as a plain character in a tool tip.
  text.Remove(u'&');
  return text;
}

void CMainFrame::SetTabCaptions() {
  for (int i = 0; i < static_cast<int>(std::size(kTabCaptionIds)); ++i) {
    m_reader->SetTabText(i, UiText(kTabCaptionIds[i]));
  }
}

TabKind CMainFrame::GetActiveTabKind() const {
  return m_reader ? m_reader->GetTabKind(m_reader->GetActiveIndex()) : TabKind::kNone;
}

// Gathers a fresh snapshot for the router on each call. The document must exist by then, while the
// reader view, the result view and the toolbar may still be null.
CCommandState CMainFrame::CommandState() const {
  CCommandState state;
  state.activeTabKind = GetActiveTabKind();
  state.activeViewExists = state.activeTabKind != TabKind::kNone;
  m_doc->FillCommandState(&state);
  state.testAccount = m_app.IsTestAccount();
  FillMarkerState(&state);
  state.currentClassId = m_app.GetCurrentClassId();
  state.selectedDoiCount = static_cast<int>(m_selectedDois.size());
  state.hasStatusText = !m_doc->GetStatusText().IsEmpty();
  state.hasPageSelectedText = m_reader && !m_reader->GetPageSelectedText(false).IsEmpty();
  state.hasResultSelectedText = m_results && !m_results->GetSelectedText().IsEmpty();
  state.codePage = m_app.GetCodePage();
  // isHidden tells whether the bar itself was hidden; isVisible would also be false while the
  // frame is not yet on screen.
  state.toolbarVisible = m_toolBar && !m_toolBar->isHidden();
  state.statusBarVisible = !statusBar()->isHidden();
  return state;
}

void CMainFrame::UpdateFrame() {
  m_router.UpdateActions();
  m_panes[kLocationPane]->setText(ToQString(ShortenLocationText(m_doc->GetStatusText())));
  const std::array<CString, 3> locks = LockKeyPaneTexts(m_lockKeys.Read());
  for (size_t i = 0; i < locks.size(); ++i) m_panes[kCapsPane + i]->setText(ToQString(locks[i]));
}

int CMainFrame::ActivateTab(TabChoice which) {
  m_reader->SetActiveIndex(which == TabChoice::kResults ? 0 : m_lastTabIndex);
  // Queued here as well, so the activation is answered even when the chosen tab was already
  // active; a second request from the tab handler is absorbed by the flag.
  QueueTabActivated();
  return 0;
}

void CMainFrame::QueueTabActivated() {
  // One answer for all the activations of one turn of the event loop (a load activates the
  // reading tab and asks for the re-application too).
  if (m_tabActivationQueued) return;
  m_tabActivationQueued = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before the call, so an activation raised inside OnTabActivated queues a new turn
    // instead of being lost.
    m_tabActivationQueued = false;
    OnTabActivated();
  });
}

int CMainFrame::RefreshResults() {
  m_results->ShowSearchResult(m_app.GetCurrentClassId(), m_resultExpr, m_resultExpr2);
  return 1;
}

// Only stores the two expressions; they take effect at the next RefreshResults, together with the
// class current at that time.
void CMainFrame::SetResultExpressions(const CString& expression, const CString& fulltextExpression) {
  m_resultExpr = expression;
  m_resultExpr2 = fulltextExpression;
}

void CMainFrame::OnLanguage(int command) {
  // Any command other than the 936 and 950 ones selects 932.
  const int codePage = command == ID_LANGUAGE_936 ? 936 : command == ID_LANGUAGE_950 ? 950 : 932;
  const int previous = m_app.GetCodePage();
  // Set before AttachMenu, which takes its tips and error text from the application, and put back
  // if the menus cannot be loaded.
  m_app.SetCodePage(codePage);
  if (!AttachMenu(codePage)) {
    m_app.SetCodePage(previous);  // the menus of the old language stay
    return;
  }
  // Written only after the menus have loaded, so a language that failed is not stored as the
  // setting.
  WriteXmlFileAttribute(m_app.GetContextPath(), u"//reader/reader_setting", u"codepage", IntToText(codePage));
  SetTabCaptions();
  m_tree->RebuildTree(CLibraryTreePane::kKeepSelection);
  RefreshResults();
  UpdateFrame();
}

void CMainFrame::SetStatusPaneText(const CString& text) { m_panes[kMessagePane]->setText(ToQString(text)); }

CString CMainFrame::TreeTitleOf(const CString& location) { return m_tree->GetItemLocation(location); }

CString CMainFrame::FulltextExpression() const { return m_app.GetSearchCondition().BuildFulltextExpression(); }

CString CMainFrame::AdjacentMatchPage(const CString& matchKey, bool next) const {
  // The tree's flag runs the other way: next = true is passed on as false.
  return m_tree->GetAdjacentMatchPage(matchKey, !next);
}

// The leading :: reaches the free function; the plain name would find this member, which takes no
// argument.
bool CMainFrame::ShowBookPackageFault() const { return ::ShowBookPackageFault(m_app.GetUiTexts()); }

void CMainFrame::SelectOrOpenPage(const CString& location, MatchOperation hitChoice) {
  m_tree->SelectOrOpenPage(location, hitChoice);
}

void CMainFrame::RecordReading(const CString& location, const CString& title, int pageNumber) {
  CHistoryList* reading = CHistoryList::GetInstance(kReadingHistory);
  // A location already in the history is left as it stands, with its old title and page number,
  // and the tree is not refreshed.
  if (reading->FindByCondition(location) >= 0) return;
  reading->Add(HISTORY_LOCATION, location, title, pageNumber);
  m_tree->RefreshHistoryNodes();
}

void CMainFrame::UpdateAllViews(UpdateHint hint) {
  m_reader->UpdateViews(hint);
  // Refreshes at once, so the commands and the location pane do not wait up to 250 ms for the
  // timer.
  UpdateFrame();
}

void CMainFrame::PostReapplyView() { QueueTabActivated(); }

bool CMainFrame::event(QEvent* event) {
  // Prompts go to the message pane, which keeps the other panes in place.
  if (event->type() == QEvent::StatusTip) {
    m_panes[kMessagePane]->setText(static_cast<QStatusTipEvent*>(event)->tip());
    return true;
  }
  return QMainWindow::event(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_panes[kStatusTextPane] && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // Shows the document's full text, with neither the cut nor the single slash of the location
    // pane. An empty text opens no box, but the click is still consumed.
    if (!m_doc->GetStatusText().IsEmpty()) AfxMessageBox(m_doc->GetStatusText(), MB_OK | MB_ICONINFORMATION);
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}
