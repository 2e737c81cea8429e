// CMainFrame: the reader's one top-level window. A splitter with the library tree on the left
// and the reader view on the right, the image toolbar, the status bar with the location and
// lock-key panes, and the menus and keys of the user-interface language. It routes every menu,
// toolbar and key command, keeps the reading place across tab changes and switches the
// language. It is also the document's host: the document reaches the windows through it.
// User-interface thread only.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "ui/doc/document.h"
#include "ui/frame/frame_app.h"
#include "ui/frame/frame_panes.h"
#include "ui/frame/frame_pictures.h"
#include "ui/frame/lock_keys.h"
#include "ui/platform/accelerator_keys.h"
#include "ui/platform/command_router.h"
#include "ui/platform/menu_resource.h"

class CFrameSearchHost;
class CImageToolBar;
class CMarkerStore;
struct CCopyAccount;
class QLabel;
class QPrinter;

// Runs the print dialog on the printer (for a book page the range is fixed to 1..1); true when
// it ended with OK. Tests put in one that picks a PDF output without a modal dialog.
using PrintDialogRunner = std::function<bool(QPrinter* printer)>;

// How a print command reaches its printer: through the print dialog (32881 and the views'
// print, 57607), straight to the default printer (57608), or shown in the print preview (57609).
enum class PrintChoice { kAsk, kDefaultPrinter, kPreview };

// The dialogs of the marker and tool commands; tests answer them without a modal loop.
struct CMarkerDialogs {
  // The note of a new bookmark; true with it on OK.
  std::function<bool(CString* note)> askNote;
  // The correction of the source character; true with it on OK.
  std::function<bool(const CString& source, CString* correction)> askEmendation;
  std::function<void(const CString& word)> showDictionary;
};
class QSplitter;

// The status bar's panes after the message pane, by indicator id.
inline constexpr int kLocationPaneId = 129;
inline constexpr int kStatusTextPaneId = 131;

// The help page of the program folder, opened by the help command.
inline constexpr char16_t kHelpPage[] = u"etc/orvi_reader_help.html";

class CMainFrame : public QMainWindow, public CDocumentHost {
 public:
  CMainFrame(CFrameApp& app, CFramePaneFactory panes, QWidget* parent = nullptr);
  ~CMainFrame() override;

  // Builds the window: panes, toolbar with the pictures, status bar, menus and keys of the code
  // page. False when the menus or keys cannot be read; the reason has been shown and the window
  // must not be shown.
  bool Create(const CFramePictures& pictures);

  CFrameApp& App() const { return m_app; }
  // The panes and the document.
  CLibraryTreePane* GetLeftView() const { return m_tree.get(); }
  COrviReaderDoc* GetReaderDoc() const { return m_doc.get(); }
  CReaderPane* GetTabView() const { return m_reader.get(); }
  CResultViewPane* GetResultView() const { return m_results.get(); }
  // The kind of the active tab's view (11, 5, 3 or 13).
  TabKind GetActiveTabKind() const;
  // 0 activates the result tab, 1 the reading tab used last; then the reading place is kept
  // once the change is done. 0.
  int ActivateTab(TabChoice which);
  // Shows the current result list again. 1.
  int RefreshResults();

  // The result page's state that its links and commands keep.
  std::vector<CString>& SelectedDois() { return m_selectedDois; }
  const std::vector<CString>& SelectedDois() const { return m_selectedDois; }
  // What the search commands, the result links and the history items act through.
  CFrameSearchHost& SearchHost() { return *m_searchHost; }
  void SetResultExpressions(const CString& expression, const CString& fulltextExpression);

  CCommandRouter& Router() { return m_router; }
  // The state the update rules read now.
  CCommandState CommandState() const;
  // The window menu resource attached now (148, 150, 152 offline; 155, 156, 154 network).
  int GetMenuResourceId() const { return m_menu.id; }
  CImageToolBar* ToolBar() const { return m_toolBar; }
  // The status pane of the indicator id: 129, 131, or the lock keys' panes 1, 2, 3 (caps, num,
  // scroll); 0 is the message pane.
  QLabel* StatusPane(int id) const;
  int GetLastTabIndex() const { return m_lastTabIndex; }

  // Message 1042: the active tab changed (or was activated again); keeps the reading place.
  void OnTabActivated();
  // The language commands 32877, 32878, 32879.
  void OnLanguage(int command);
  void OnBrowse();
  void OnViewMessages();
  void OnClearStore();
  void OnDeleteSelectedBooks();
  void OnPageJump();
  void OnCopyLocation();
  // The copy command: the page's selection on a text or image tab, the result view's on the
  // result tab, within the account's quota of this run.
  void OnCopy();
  void OnHelp();
  void OnViewToolbar();
  // The options command 32797: runs the options sheet, saves what OK changed and redraws with
  // the display settings of the user's "context.xml".
  void OnOptions();
  // F6 and Shift+F6: the focus to the pane that lacks it, the library tree or the reader view.
  void OnNextPane();
  void OnZoom(int command);
  // Prints the active tab: the result page through the result view, else the document's page
  // requested again and laid out apart from the screen.
  void OnPrintPage(PrintChoice choice = PrintChoice::kAsk);
  void SetPrintDialog(PrintDialogRunner runner) { m_printDialog = std::move(runner); }
  // Where the direct print goes instead of the default printer (tests: a PDF file).
  void SetDefaultPrinter(std::function<void(QPrinter* printer)> setUp) { m_defaultPrinter = std::move(setUp); }
  // True when the printer can take a job: a file output with a name, or an existing queue.
  static bool ProbePrinter(const QPrinter& printer);
  // The marker and tool commands 32843, 32854, 32844, 32846, 32863 and 32816.
  void OnAddBookmark();
  void OnAddBookmarkWithNote();
  void OnAddEmendation();
  void OnDeleteEmendation();
  void OnMagnifier();
  void OnDictionary();
  void SetMarkerDialogs(CMarkerDialogs dialogs) { m_markerDialogs = std::move(dialogs); }
  // The markers store the commands change; the process's store unless a test gives its own.
  void SetMarkerStore(CMarkerStore* store) { m_markers = store; }
  // The word frequency command 32890: counts the characters of the current search's books and
  // saves the counts; a test account is refused.
  void OnWordFrequency();

  // CDocumentHost.
  bool IsNetworkMode() const override { return !m_app.IsOffline(); }
  CString FulltextExpression() const override;
  CString DefaultVersion() const override { return m_app.GetDefaultVersion(); }
  void SetStatusPaneText(const CString& text) override;
  CString TreeTitleOf(const CString& location) override;
  CString AdjacentMatchPage(const CString& matchKey, bool next) const override;
  void SelectOrOpenPage(const CString& location, MatchOperation hitChoice) override;
  void RecordReading(const CString& location, const CString& title, int pageNumber) override;
  CString GetUiText(const CString& key) const override { return m_app.GetUiTexts().GetUiText(key); }
  bool ShowBookPackageFault() const override;
  void UpdateAllViews(UpdateHint hint) override;
  void ActivateReadingTab() override { ActivateTab(TabChoice::kLastReading); }
  void PostReapplyView() override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreatePanes();
  void CreateStatusBar();
  void RegisterCommands();
  void RegisterMarkerCommands();
  // The marker side of the update rules: the active view's tool and the selection record.
  void FillMarkerState(CCommandState* state) const;
  // Reads the window menu and keys of the code page and start mode and attaches them. False
  // with the reason shown when either cannot be read.
  bool AttachMenu(int codePage);
  void SetTabCaptions();
  // Runs OnTabActivated from the event loop, once however often it is asked before then.
  void QueueTabActivated();
  // Brings the items, the location pane and the lock-key panes up to date.
  void UpdateFrame();
  CString MenuTextOf(int command) const;
  CString UiText(int id) const { return m_app.GetUiTexts().GetUiTextById(id); }
  // Saves the sheet's confirmed values that differ from the current ones.
  void SaveOptions(int variantMask, bool hideImages, const CString& fontName, const CString& cjkbFontName);
  // Reloads the display settings from the user's "context.xml" and redraws with them.
  void ReloadDisplaySettings();

  CFrameApp& m_app;
  CFramePaneFactory m_factory;
  std::unique_ptr<CFrameSearchHost> m_searchHost;
  std::unique_ptr<CCopyAccount> m_copyAccount;
  CCommandRouter m_router;
  CAcceleratorKeys m_keys;
  CMenuResource m_menu;
  std::unique_ptr<COrviReaderDoc> m_doc;
  std::unique_ptr<CLibraryTreePane> m_tree;
  std::unique_ptr<CResultViewPane> m_results;
  std::unique_ptr<CReaderPane> m_reader;
  QSplitter* m_splitter = nullptr;
  CImageToolBar* m_toolBar = nullptr;
  std::vector<QLabel*> m_panes;  // message, location, status text, caps, num, scroll
  CLockKeyReader m_lockKeys;
  QTimer m_updateTimer;
  std::vector<CString> m_selectedDois;
  CString m_resultExpr;
  CString m_resultExpr2;
  int m_lastTabIndex = 1;
  bool m_tabActivationQueued = false;
  // Readies the printer by the choice and has draw print on it; false when the user cancelled
  // or the printer cannot take a job (the message shown).
  bool RunPrint(PrintChoice choice, bool onePage, QPrinter* printer, const std::function<void(QPrinter*)>& draw);

  PrintDialogRunner m_printDialog;
  std::function<void(QPrinter* printer)> m_defaultPrinter;
  CMarkerDialogs m_markerDialogs;
  CMarkerStore* m_markers;                     // not owned
  ToolMode m_toolBeforeMagnifier = kToolNone;  // the tool mode the magnifier was switched on from
};
