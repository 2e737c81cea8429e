// The main frame's own commands and the message that keeps the reading place across tabs.
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QStatusBar>
#include <QUrl>

#include "common/file_util.h"
#include "common/number_text.h"
#include "service/client/data_source.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/log_dialog.h"
#include "ui/dialogs/page_dialog.h"
#include "ui/doc/location.h"
#include "ui/frame/frame_search_host.h"
#include "ui/frame/image_toolbar.h"
#include "ui/frame/main_frame.h"
#include "ui/frame/scroll_mapping.h"
#include "ui/jobs/compress_store.h"
#include "ui/jobs/import_ebooks.h"
#include "ui/jobs/store_change_check.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"
#include "ui/platform/shown_error_text.h"
#include "ui/results/copy_quota.h"
#include "ui/views/view_messages.h"

namespace {

constexpr int kDeleteQuestion = 1100007;
constexpr int kDropFailed = 1100008;
constexpr int kClearQuestion = 1100009;
constexpr int kAllDatabases = 1;

bool IsPageKind(TabKind kind) {
  return kind == TabKind::kVerticalText || kind == TabKind::kPagePicture || kind == TabKind::kFlowedText;
}

}  // namespace

// m_doc is called here and must already exist. The handlers capture only this and look up the
// reader, the tree and the search host when a command runs, so those may be set or replaced after
// registration.
void CMainFrame::RegisterCommands() {
  m_doc->RegisterCommands(&m_router);
  m_router.SetHandler(ID_LANGUAGE_936, ID_LANGUAGE_932, [this](int id) { OnLanguage(id); });
  m_router.SetHandler(ID_ZOOM_FIRST, ID_ZOOM_LAST, [this](int id) { OnZoom(id); });
  m_router.SetHandler(ID_BROWSE, [this](int) { OnBrowse(); });
  m_router.SetHandler(ID_VIEW_MESSAGES, [this](int) { OnViewMessages(); });
  m_router.SetHandler(ID_CLEAR_STORE, [this](int) { OnClearStore(); });
  // Both store jobs get the connection as it is when the command runs, and change the page and the
  // tree through callbacks. Compressing can also clear the page shown; importing is given just the
  // rebuild of the tree.
  m_router.SetHandler(ID_COMPRESS_STORE, [this](int) {
    CompressStore({m_app.GetDataSource(), &m_app.GetUiTexts(), this, [this] { m_doc->ClearPage(); },
                   [this] { m_tree->RebuildTree(CLibraryTreePane::kFromClasses); }});
  });
  m_router.SetHandler(ID_LOAD_EBOOKS, [this](int) {
    ImportEbooks({m_app.GetDataSource(), &m_app.GetUiTexts(), this,
                  [this] { m_tree->RebuildTree(CLibraryTreePane::kFromClasses); }});
  });
  m_router.SetHandler(ID_DELETE_SELECTED_BOOKS, [this](int) { OnDeleteSelectedBooks(); });
  m_router.SetHandler(ID_WORD_FREQUENCY, [this](int) { OnWordFrequency(); });
  m_router.SetHandler(ID_COPY_LOCATION, [this](int) { OnCopyLocation(); });
  m_router.SetHandler(ID_COPY, [this](int) { OnCopy(); });
  m_router.SetHandler(ID_COPY_SELECTION, [this](int) { OnCopy(); });
  m_router.SetHandler(ID_BIBLIOGRAPHIC_SEARCH, [this](int) { RunBibliographicSearch(*m_searchHost); });
  m_router.SetHandler(ID_FULLTEXT_SEARCH, [this](int) { RunFulltextSearch(*m_searchHost); });
  m_router.SetHandler(ID_SEARCH_SELECTION,
                      [this](int) { RunSelectionSearch(*m_searchHost, m_reader->GetPageSelectedText(false)); });
  m_router.SetHandler(ID_PAGE_JUMP, [this](int) { OnPageJump(); });
  m_router.SetHandler(ID_PRINT_PAGE, [this](int) { OnPrintPage(); });
  m_router.SetHandler(ID_FILE_PRINT, [this](int) { OnPrintPage(PrintChoice::kAsk); });
  m_router.SetHandler(ID_FILE_PRINT_DIRECT, [this](int) { OnPrintPage(PrintChoice::kDefaultPrinter); });
  m_router.SetHandler(ID_FILE_PRINT_PREVIEW, [this](int) { OnPrintPage(PrintChoice::kPreview); });
  // Also fills m_markerDialogs with the real dialogs, so replacements given through
  // SetMarkerDialogs have to come after this call.
  RegisterMarkerCommands();
  m_router.SetHandler(ID_STORE_UPDATE_LOG, [this](int) {
    // The log's text is not fetched anywhere: the dialog shows its columns and no rows.
    CLogDialog log(m_app.GetCodePage(), this);
    log.exec();
  });
  m_router.SetHandler(ID_HELP_FILE, [this](int) { OnHelp(); });
  m_router.SetHandler(ID_VIEW_TOOLBAR, [this](int) { OnViewToolbar(); });
  m_router.SetHandler(ID_OPTIONS, [this](int) { OnOptions(); });
  // isHidden() tells whether the bar itself was hidden. isVisible() would also be false while the
  // frame is not on screen, and the toggle would then go the wrong way.
  m_router.SetHandler(ID_VIEW_STATUS_BAR, [this](int) { statusBar()->setHidden(!statusBar()->isHidden()); });
  m_router.SetHandler(ID_APP_EXIT, [this](int) { close(); });
  m_router.SetHandler(ID_APP_ABOUT, [this](int) {
    CAboutDlg about({{m_app.GetProgramFolder(), m_app.GetUiTexts(), m_app.GetProductText(), m_app.GetCopyrightText()},
                     m_app.GetAccountStart(),
                     m_app.GetAccountEnd()},
                    this);
    about.Run();
  });
  m_router.SetHandler(ID_NEXT_PANE, [this](int) { OnNextPane(); });
  m_router.SetHandler(ID_PREV_PANE, [this](int) { OnNextPane(); });
  m_router.SetHandler(ID_NOTHING_32848, [](int) {});
  m_router.SetHandler(ID_NOTHING_32850, [](int) {});
}

// Carries the reading place from the page tab used last to the one now active. The result tab does
// not count: going from tab 1 to 0 and on to 3 maps from 1 to 3, and going from 1 to 0 and back
// gives previous equal to active, so tabChanged is false.
void CMainFrame::OnTabActivated() {
  const TabKind kind = GetActiveTabKind();
  if (!IsPageKind(kind)) return;  // the result tab leaves the reading tab used last as it is
  const int active = m_reader->GetActiveIndex();
  m_reader->SendToActiveView(kMsgReapplyView, 0);
  if (m_doc->HasPage()) {
    const int previous = m_lastTabIndex;
    CTabChange change;
    change.previousKind = m_reader->GetTabKind(previous);
    change.newKind = kind;
    change.tabChanged = previous != active;
    change.previousScroll = m_reader->GetScrollPosition(previous);
    change.newClientWidth = m_reader->GetClientWidth(active);
    change.printedZoom = m_doc->GetZoom(true);
    change.flowedZoom = m_doc->GetZoom(false);
    // The callback looks points up in the tab being left, not in the active one. When the mapping
    // yields no value, the active view is not scrolled.
    const std::optional<QPoint> scroll = MapTabScroll(change, [this, previous](double zoom, QPoint at, int flag) {
      return m_reader->PointToTextPos(previous, zoom, at, flag);
    });
    if (scroll) m_reader->ScrollTo(active, *scroll);
  }
  // Set last, because the mapping needs the old index, and set even without a page, so that a book
  // opened later maps from the tab really used last.
  m_lastTabIndex = active;
}

void CMainFrame::OnNextPane() {
  // Two panes: the next one and the previous one are the same, the one without the focus.
  QWidget* tree = m_tree->Widget();
  const QWidget* focus = QApplication::focusWidget();
  // isAncestorOf() is false for the widget itself, hence the separate comparison. Focus that is
  // nowhere, or outside the tree, goes to the tree; without a tree widget it stays where it is.
  if (tree != nullptr && focus != nullptr && (focus == tree || tree->isAncestorOf(focus))) {
    m_reader->FocusActiveView();
  } else if (tree != nullptr) {
    // The pane's list of items takes the keys, not the pane around it.
    auto* items = tree->findChild<QAbstractItemView*>();
    (items != nullptr ? static_cast<QWidget*>(items) : tree)->setFocus(Qt::ShortcutFocusReason);
  }
}

void CMainFrame::OnZoom(int command) { m_reader->SendToActiveView(kMsgZoomCommand, command); }

void CMainFrame::OnBrowse() {
  // The condition and the scope change before the tree and the results are shown again, because
  // their requests carry them. The scope becomes class 1 from record 0, not -1, which would mean
  // the whole library.
  m_app.ClearSearchTexts();
  m_app.SetResultScope(1, 0);
  m_tree->RebuildTree(CLibraryTreePane::kFromClasses);
  ActivateTab(TabChoice::kResults);
}

void CMainFrame::OnViewMessages() {
  ActivateTab(TabChoice::kResults);
  m_results->ShowMessages();
}

// The store check and the question come before the first change, so an early return leaves
// everything as it was. Without a connection the question is still asked, and a Yes clears the
// histories and the page but no database.
void CMainFrame::OnClearStore() {
  CDataSource* connection = m_app.GetDataSource();
  if (connection && !StoreMayChange(*connection, m_app.GetUiTexts())) return;
  if (AfxMessageBox(UiText(kClearQuestion), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  m_app.ClearHistories();
  m_doc->ClearPage();
  if (connection) connection->ClearDatabase();
  m_tree->RebuildTree(CLibraryTreePane::kFromClasses);
}

// Drops the ticked books one at a time from the front and stops at the first failure. With A, B
// and C ticked and B refused, A is gone while B and C stay ticked. An empty list still goes
// through the question, the flush and the refresh.
void CMainFrame::OnDeleteSelectedBooks() {
  CDataSource* connection = m_app.GetDataSource();
  if (connection && !StoreMayChange(*connection, m_app.GetUiTexts())) return;
  if (AfxMessageBox(UiText(kDeleteQuestion), MB_YESNO | MB_ICONQUESTION) != IDYES) return;
  while (connection && !m_selectedDois.empty()) {
    const CString doi = m_selectedDois.front();
    // A DOI that would add request keys is never sent; it stops the walk like a refusal.
    if (!IsSafeLocationValue(doi) || connection->DropMetadata(doi) != 0) {
      AfxMessageBox(UiText(kDropFailed) + doi, MB_OK | MB_ICONERROR);
      break;
    }
    // Dropped books leave the ticked list, so that a second delete does not trip over them.
    m_selectedDois.erase(m_selectedDois.begin());
  }
  // Also runs after a walk that stopped early, since the books dropped before the failure still
  // have to be saved. A status other than 0 is reported, but does not put the dropped books back
  // on the list.
  if (connection) {
    if (const int flushed = connection->FlushAllWithStatus(kAllDatabases); flushed != 0) {
      AfxMessageBox(
          m_app.GetUiTexts().GetUiText(u"store_not_saved") + u"\n" + GetShownErrorText(m_app.GetUiTexts(), flushed),
          MB_OK | MB_ICONERROR);
    }
  }
  m_tree->RebuildTree(CLibraryTreePane::kFromClasses);
  RefreshResults();
}

void CMainFrame::OnPageJump() {
  CPageDialog dialog(m_app.GetCodePage(), this);
  // Without a page table the count is 0, and the dialog refuses every page.
  dialog.m_pageCountText = IntToText(m_doc->GetPageTable().GetCount());
  // The number typed goes to GotoPageIndex as it is, with no shift between page number and table
  // index here.
  if (dialog.exec() == QDialog::Accepted) m_doc->GotoPageIndex(TextToInt(dialog.m_pageText));
}

// Writes straight to the clipboard, without the copy account that OnCopy goes through. An empty
// status text leaves the clipboard's old content in place.
void CMainFrame::OnCopyLocation() {
  const CString& text = m_doc->GetStatusText();
  if (text.IsEmpty()) return;
  if (QClipboard* clipboard = QApplication::clipboard()) clipboard->setText(ToQString(text));
}

// On a page picture the text stays empty, and RunCopyCommand is called with it all the same. The
// time is passed in seconds since the epoch, so a change of time zone does not disturb the count
// of copies within 24 hours.
void CMainFrame::OnCopy() {
  const TabKind kind = GetActiveTabKind();
  CString text;
  if (kind == TabKind::kVerticalText || kind == TabKind::kFlowedText) text = m_reader->GetPageSelectedText(true);
  if (kind == TabKind::kResult) text = m_results->GetSelectedText();
  if (RunCopyCommand(*m_copyAccount, text, QDateTime::currentSecsSinceEpoch()) == CopyOutcome::kCut) {
    SetStatusPaneText(m_app.GetUiTexts().GetUiText(u"copy_cut") + IntToText(m_copyAccount->copyLimit));
  }
}

void CMainFrame::OnHelp() {
  // The program folder ends in a separator, so the name is simply appended. A missing page and one
  // the desktop cannot open give the same message, with the path.
  const CString page = m_app.GetProgramFolder() + kHelpPage;
  if (!FileExists(page) || !QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(page)))) {
    AfxMessageBox(m_app.GetUiTexts().GetUiText(u"help_missing") + u"\n" + page, MB_OK | MB_ICONWARNING);
  }
}

void CMainFrame::OnViewToolbar() { m_toolBar->setHidden(!m_toolBar->isHidden()); }
