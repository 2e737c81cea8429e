#include "ui/frame/main_frame.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShortcut>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTabWidget>
#include <QTest>

#include "common/error_text.h"
#include "common/number_text.h"
#include "common/status_codes.h"
#include "common/xml_access.h"
#include "page/xml_attribute_file.h"
#include "ui/dialogs/page_dialog.h"
#include "ui/doc/test_page_table.h"
#include "ui/frame/frame_test_fixture.h"
#include "ui/frame/image_toolbar.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/fake_data_source.h"

namespace {

// The cast is unchecked: it holds only while the reader pane's widget is the QTabWidget itself and
// not a container around it.
QTabWidget* Tabs(CMainFrame& frame) { return static_cast<QTabWidget*>(frame.GetTabView()->Widget()); }

// Looks through the QShortcut objects below the frame at any depth. A key set only as a menu
// action's own shortcut would not be found.
bool HasKey(CMainFrame& frame, const QKeySequence& key) {
  for (QShortcut* shortcut : frame.findChildren<QShortcut*>()) {
    if (shortcut->key() == key) return true;
  }
  return false;
}

// Lists the command ids of the first menu in the order shown. Separators carry no command and are
// left out. The menu bar must already be filled, since front() and menu() are used without a
// check.
std::vector<int> FirstPopupCommands(CMainFrame& frame) {
  std::vector<int> commands;
  for (QAction* action : frame.menuBar()->actions().front()->menu()->actions()) {
    if (!action->isSeparator()) commands.push_back(CommandIdOf(action));
  }
  return commands;
}

TEST_F(FrameTest, ShowsItsPanesToolbarAndStatusBar) {
  auto frame = MakeFrame();
  EXPECT_EQ(frame->windowTitle(), QStringLiteral("栖文阅读器"));
  EXPECT_EQ(frame->GetMenuResourceId(), 148);
  EXPECT_EQ(frame->GetActiveTabKind(), TabKind::kResult);
  // No reading tab has been used yet, so the index starts at 1 and a return to the last reading
  // tab has a target from the beginning.
  EXPECT_EQ(frame->GetLastTabIndex(), 1);
  ASSERT_EQ(Tabs(*frame)->count(), 4);
  for (int i = 0; i < 4; ++i) {
    // The caption ids follow the tab order: tab 0 has 1200006 and tab 3 has 1200009.
    EXPECT_EQ(FromQString(Tabs(*frame)->tabText(i)), m_app.texts.GetUiTextById(1200006 + i)) << i;
    // Two empty texts would pass the comparison above, so emptiness is checked on its own.
    EXPECT_FALSE(Tabs(*frame)->tabText(i).isEmpty()) << i;
  }
  EXPECT_EQ(frame->ToolBar()->Buttons().size(), 12u);
  // An assertion that stops the test, because the lines below dereference these panes.
  for (int id : {0, kLocationPaneId, kStatusTextPaneId, 1, 2, 3}) ASSERT_NE(frame->StatusPane(id), nullptr) << id;
  // Offscreen has no keyboard indicators: the lock-key panes stay blank.
  for (int id : {1, 2, 3}) EXPECT_TRUE(frame->StatusPane(id)->text().isEmpty());
  // A prompt goes to the message pane.
  QStatusTipEvent tip(QStringLiteral("prompt"));
  // sendEvent delivers before it returns, so the pane can be read at once without Settle().
  QApplication::sendEvent(frame.get(), &tip);
  EXPECT_EQ(frame->StatusPane(0)->text(), QStringLiteral("prompt"));
}

// One language command in one start mode, with the code page and the window menu resource it must
// lead to.
struct LanguageCase {
  bool offline;
  int command;
  int codePage;
  int menu;
};

TEST_F(FrameTest, LanguageSwitchChangesMenusKeysCaptionsAndTheStoredCodePage) {
  const LanguageCase cases[] = {
      {true, ID_LANGUAGE_950, 950, 150},  {true, ID_LANGUAGE_932, 932, 152},  {true, ID_LANGUAGE_936, 936, 148},
      {false, ID_LANGUAGE_950, 950, 156}, {false, ID_LANGUAGE_932, 932, 154}, {false, ID_LANGUAGE_936, 936, 155},
  };
  for (const LanguageCase& c : cases) {
    m_app.offline = c.offline;
    // Starts from another code page than the target, so each case is a real change: the 936 cases
    // begin at 950, the others at 936.
    m_app.SetCodePage(c.codePage == 936 ? 950 : 936);
    auto frame = MakeFrame();
    ASSERT_TRUE(frame->Router().Dispatch(c.command)) << c.command;
    EXPECT_EQ(frame->GetMenuResourceId(), c.menu) << c.menu;
    EXPECT_EQ(m_app.GetCodePage(), c.codePage);
    EXPECT_TRUE(frame->Router().GetCommandUi(c.command).checked);
    // Read back from the context file and not from m_app, which proves that the choice was written
    // out and not just held in memory.
    EXPECT_EQ(ReadXmlFileAttribute(m_app.GetContextPath(), u"//reader/reader_setting", u"codepage"),
              IntToText(c.codePage));
    // The store commands are in the offline menus only.
    const std::vector<int> library = FirstPopupCommands(*frame);
    // Compares two truths, so both directions are checked: the offline menus must begin with
    // ID_CLEAR_STORE and the network menus must not.
    EXPECT_EQ(library.front() == ID_CLEAR_STORE, c.offline) << c.menu;
    EXPECT_EQ(FromQString(Tabs(*frame)->tabText(1)), m_app.texts.GetUiTextById(1200007)) << c.menu;
    EXPECT_EQ(FromQString(frame->ToolBar()->Buttons()[0]->toolTip()), m_app.texts.GetUiTextById(ID_BROWSE));
    // Page Up turns pages in every start mode.
    EXPECT_TRUE(HasKey(*frame, QKeySequence(Qt::Key_PageUp))) << c.menu;
    EXPECT_TRUE(HasKey(*frame, QKeySequence(Qt::CTRL | Qt::Key_G)));
    // The whole log is compared, so a second tree rebuild or a second redraw of the result list
    // would fail as well.
    EXPECT_EQ(calls, (CallLog{"RebuildTree(0)", "ShowSearchResult(-1,,)"})) << c.menu;
  }
}

TEST_F(FrameTest, ZoomCommandsGoToTheActiveViewAndAreGreyOnTheResultTab) {
  auto frame = MakeFrame();
  // A new frame stands on the result tab, where zoom is disabled, so the dispatch is refused.
  EXPECT_FALSE(frame->Router().Dispatch(ID_ZOOM_IN));
  frame->GetTabView()->SetActiveIndex(2);
  Settle();
  calls.clear();
  // The zoom ids are consecutive, 32771 to 32782, which makes 32782 - 32771 + 1 = 12 commands.
  // Each reaches the active view as message 1047 with its own id as the parameter, in the order
  // sent.
  for (int id = ID_ZOOM_FIRST; id <= ID_ZOOM_LAST; ++id) EXPECT_TRUE(frame->Router().Dispatch(id)) << id;
  ASSERT_EQ(calls.size(), 12u);
  EXPECT_EQ(calls.front(), "Send(1047,32771)");
  EXPECT_EQ(calls.back(), "Send(1047,32782)");
}

// Adds a scripted data source to the frame fixture and a way to start with a page already open.
class FrameWithPageTest : public FrameTest {
 protected:
  // A frame whose document shows a page of title.
  std::unique_ptr<CMainFrame> FrameWithPage(const CString& title) {
    // The reply and the connection must be in place before OpenLocation, which requests the page
    // during the call and returns 0 when it has opened.
    m_fake.Script().ScriptReply(u"request~ZPM_PAGE@", CFakeReply::Text(u"<page/>"));
    m_app.connection = CDataSource::GetInstance(0);
    auto frame = MakeFrame();
    EXPECT_EQ(frame->GetReaderDoc()->OpenLocation(title, u"D1/c1:p1", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
    // Opening a page activates a reading tab, and the work for that runs later from the event
    // loop. It is let through before the log is cleared, so a test sees only the calls it causes
    // itself.
    Settle();
    calls.clear();
    return frame;
  }

  ScopedFakeConnection m_fake;
};

// The reading place follows the user from tab to tab; the result tab leaves the tab used last.
TEST_F(FrameWithPageTest, TabChangesKeepTheReadingPlace) {
  auto frame = FrameWithPage(u"论语");
  EXPECT_EQ(frame->GetActiveTabKind(), TabKind::kVerticalText);  // the opened page activated tab 1
  frame->GetTabView()->SetActiveIndex(2);
  Settle();
  // Printed to flowed: the page position of the vertical view at its zoom, then the flowed zoom.
  EXPECT_EQ(frame->GetLastTabIndex(), 2);
  ASSERT_FALSE(calls.empty());
  // The newly active view is told of the change with 1042 before any position is worked out or
  // scrolled to.
  EXPECT_EQ(calls.front(), "Send(1042,0)");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "PointToTextPos(1,1.000000,1)"), calls.end());

  frame->GetTabView()->SetActiveIndex(0);
  Settle();
  // The result tab shows no reading place, so visiting it leaves index 2 as the tab that
  // kLastReading returns to.
  EXPECT_EQ(frame->GetLastTabIndex(), 2);
  EXPECT_EQ(frame->ActivateTab(TabChoice::kLastReading), 0);
  Settle();
  EXPECT_EQ(frame->GetTabView()->GetActiveIndex(), 2);

  // Flowed to printed: the client width of the vertical view comes off x.
  frame->GetTabView()->ScrollTo(2, QPoint(80, 40));
  calls.clear();
  frame->GetTabView()->SetActiveIndex(1);
  Settle();
  const int width = frame->GetTabView()->GetClientWidth(1);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "PointToTextPos(2,1.000000,0)"), calls.end());
  // The flowed view stood at (80, 40), and the expected target is (40 - width, 20): half of each
  // value, with the vertical view's client width then taken off x. With a width of 100 the call
  // would be ScrollTo(1,-60,20).
  EXPECT_NE(std::find(calls.begin(), calls.end(), "ScrollTo(1," + std::to_string(40 - width) + ",20)"), calls.end())
      << testing::PrintToString(calls);
}

TEST_F(FrameWithPageTest, CopyLocationAndThePanesShowTheStatusText) {
  QApplication::clipboard()->setText(QStringLiteral("before"));
  {
    auto empty = MakeFrame();
    EXPECT_FALSE(empty->Router().Dispatch(ID_COPY_LOCATION));
    // Calls the handler directly, past the disabled command: with no page open it must still leave
    // the clipboard as it was.
    empty->OnCopyLocation();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
  }
  auto frame = FrameWithPage(u"书库/经部//论语/学而");
  const QString status = ToQString(frame->GetReaderDoc()->GetStatusText());
  ASSERT_FALSE(status.isEmpty());
  EXPECT_TRUE(frame->Router().Dispatch(ID_COPY_LOCATION));
  EXPECT_EQ(QApplication::clipboard()->text(), status);
  // The location pane is brought up to date by the frame's update timer and not by the opening
  // itself, so the test waits before reading it.
  QTest::qWait(300);
  // The pane ends the class path with one slash.
  EXPECT_EQ(frame->StatusPane(kLocationPaneId)->text(), QStringLiteral("书库/经部/论语/学而"));
  // A click on the status text pane shows the full status text in a message box.
  QTest::mouseClick(frame->StatusPane(kStatusTextPaneId), Qt::LeftButton);
  EXPECT_EQ(messages, (std::vector<CString>{FromQString(status)}));
}

TEST_F(FrameWithPageTest, DeleteSelectedStopsAtTheFirstFailureAndDropsOnlyTheDeleted) {
  // A is dropped and B is refused. C has no reply scripted, because the run must stop before it
  // gets there.
  m_fake.Script().ScriptReply(u"metadata_doi~A@", CFakeReply::Text(u"<reply type='success'/>"));
  m_fake.Script().ScriptReply(u"metadata_doi~B@", CFakeReply::Text(u"<reply type='error'/>"));
  m_app.connection = CDataSource::GetInstance(0);
  auto frame = MakeFrame();
  // Grey off the result tab and with nothing ticked.
  EXPECT_FALSE(frame->Router().GetCommandUi(ID_DELETE_SELECTED_BOOKS).enabled);
  frame->SelectedDois() = {u"A", u"B", u"C"};
  EXPECT_TRUE(frame->Router().GetCommandUi(ID_DELETE_SELECTED_BOOKS).enabled);

  // On No nothing is sent and nothing is redrawn.
  answers = {IDNO};
  EXPECT_TRUE(frame->Router().Dispatch(ID_DELETE_SELECTED_BOOKS));
  EXPECT_TRUE(m_fake.Script().Calls().empty());
  EXPECT_TRUE(calls.empty());

  answers = {IDYES};
  frame->Router().Dispatch(ID_DELETE_SELECTED_BOOKS);
  EXPECT_EQ(messages.back(), m_app.texts.GetUiTextById(1100008) + u"B");
  // A is gone. B failed and C was not tried, so both stay selected and the user can repeat the
  // command.
  EXPECT_EQ(frame->SelectedDois(), (std::vector<CString>{u"B", u"C"}));
  const std::vector<CString> sent = m_fake.Script().Calls();
  // Two drops and one flush. The flush comes although B failed, because A had already been removed
  // and that change has to be written out.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_NE(sent[0].Find(u"@request~ZPM_METADATA.DROP@metadata_doi~A@"), -1) << sent[0].ToUtf8();
  EXPECT_NE(sent[1].Find(u"@request~ZPM_METADATA.DROP@metadata_doi~B@"), -1) << sent[1].ToUtf8();
  EXPECT_EQ(sent[2], u"FlushAll(1)");
  EXPECT_EQ(calls, (CallLog{"RebuildTree(1)", "ShowSearchResult(-1,,)"}));

  // A DOI that would add request keys is never sent.
  frame->SelectedDois() = {u"X@metadata_doi~A"};
  answers = {IDYES};
  frame->Router().Dispatch(ID_DELETE_SELECTED_BOOKS);
  EXPECT_EQ(messages.back(), m_app.texts.GetUiTextById(1100008) + u"X@metadata_doi~A");
  // Still the two drops from before. Requests() is used here because Calls() counts the flush too.
  EXPECT_EQ(m_fake.Script().Requests().size(), 2u);

  // A store that could not be written out after the drops is said, with its reason.
  m_fake.Script().ScriptFlushStatus(status::kSystemFileWrong);
  frame->SelectedDois() = {u"A"};
  answers = {IDYES};
  frame->Router().Dispatch(ID_DELETE_SELECTED_BOOKS);
  // The drop itself succeeded, so A leaves the selection even though the flush failed; the message
  // speaks only of the saving.
  EXPECT_TRUE(frame->SelectedDois().empty());
  EXPECT_EQ(messages.back(),
            m_app.texts.GetUiText(u"store_not_saved") + u"\n" + GetErrorText(status::kSystemFileWrong));

  frame->SelectedDois().clear();
  EXPECT_FALSE(frame->Router().GetCommandUi(ID_DELETE_SELECTED_BOOKS).enabled);
}

// Answers the page dialog that the next command opens with text.
void AnswerPageDialog(const QString& text, QString* countShown) {
  // The command does not return until its modal dialog closes, so the answer has to be queued
  // before the dispatch; the timer then fires inside the dialog's own event loop. countShown is
  // written at that point and must outlive the dispatch.
  QTimer::singleShot(0, [text, countShown] {
    auto* dialog = dynamic_cast<CPageDialog*>(QApplication::activeModalWidget());
    // Null when no dialog is open or another one is. The assertion leaves only this lambda, not
    // the calling test.
    ASSERT_NE(dialog, nullptr);
    *countShown = ToQString(dialog->m_pageCountText);
    dialog->findChild<QLineEdit*>(QString::number(CPageDialog::kPageEdit))->setText(text);
    dialog->OnOK();
    if (dialog->isVisible()) dialog->reject();  // a refused page keeps it open
  });
}

TEST_F(FrameWithPageTest, PageJumpOpensTheEnteredPageOfTheTable) {
  const doc_test::PageReply table = doc_test::WritePageReply({{u"p1", u"c1", 0}, {u"p2", u"c1", 100}});
  // Scripted before FrameWithPage, since the page table is already loaded when that returns.
  m_fake.Script().ScriptReply(u"__PAGE_INFO@", CFakeReply::Bytes(table.bytes, u"application/octet-stream"));
  auto frame = FrameWithPage(u"论语");
  ASSERT_EQ(frame->GetReaderDoc()->GetPageTable().GetCount(), 2);
  QString count;
  // The user's numbers count from 1, so "2" means the second of the two entries, p2.
  AnswerPageDialog(QStringLiteral("2"), &count);
  EXPECT_TRUE(frame->Router().Dispatch(ID_PAGE_JUMP));
  EXPECT_EQ(count, QStringLiteral("2"));
  EXPECT_EQ(frame->GetReaderDoc()->GetCurrentPage(), u"p2");

  // A page outside the table is refused by the dialog and nothing opens.
  AnswerPageDialog(QStringLiteral("3"), &count);
  frame->Router().Dispatch(ID_PAGE_JUMP);
  EXPECT_EQ(frame->GetReaderDoc()->GetCurrentPage(), u"p2");
}

TEST_F(FrameWithPageTest, ClearStoreOnYesOnly) {
  auto frame = FrameWithPage(u"论语");
  answers = {IDNO};
  frame->Router().Dispatch(ID_CLEAR_STORE);
  // Comparing the whole list shows that the question was put exactly once.
  EXPECT_EQ(messages, (std::vector<CString>{m_app.texts.GetUiTextById(1100009)}));
  EXPECT_EQ(m_app.historiesCleared, 0);
  EXPECT_TRUE(frame->GetReaderDoc()->HasPage());
  EXPECT_TRUE(calls.empty());

  // Opening the page has already left calls in the script, so only those made after this point are
  // compared.
  const size_t before = m_fake.Script().Calls().size();
  answers = {IDYES};
  frame->Router().Dispatch(ID_CLEAR_STORE);
  EXPECT_EQ(m_app.historiesCleared, 1);
  EXPECT_FALSE(frame->GetReaderDoc()->HasPage());
  const std::vector<CString> sent = m_fake.Script().Calls();
  EXPECT_EQ(std::vector<CString>(sent.begin() + static_cast<ptrdiff_t>(before), sent.end()),
            (std::vector<CString>{u"ClearDatabase()"}));
  EXPECT_EQ(calls.back(), "RebuildTree(1)");
}

TEST_F(FrameWithPageTest, CompressStoreClearsThePageAndRebuildsTheTreeOnlyWhenItRuns) {
  auto frame = FrameWithPage(u"论语");
  // A redundancy of 4 is too little to compress: the user is only told so, and the page stays
  // open. With 60 the question is asked, and Yes starts the run.
  m_fake.Script().ScriptRedundancy(4);
  frame->Router().Dispatch(ID_COMPRESS_STORE);
  EXPECT_EQ(messages, (std::vector<CString>{u"您的书库已是最佳状态，无需压缩！"}));
  EXPECT_TRUE(frame->GetReaderDoc()->HasPage());

  calls.clear();
  m_fake.Script().ScriptRedundancy(60);
  answers = {IDYES};
  frame->Router().Dispatch(ID_COMPRESS_STORE);
  EXPECT_FALSE(frame->GetReaderDoc()->HasPage());
  const std::vector<CString> sent = m_fake.Script().Calls();
  // Compares the last two calls, as opening the page made earlier ones. The order matters: the
  // store is compacted first and then flushed.
  EXPECT_EQ(std::vector<CString>(sent.end() - 2, sent.end()),
            (std::vector<CString>{u"BeginCompact()", u"FlushAll(1)"}));
  EXPECT_EQ(calls.back(), "RebuildTree(1)");
}

TEST_F(FrameTest, BrowseAndViewMessagesShowTheResultTab) {
  auto frame = MakeFrame();
  frame->GetTabView()->SetActiveIndex(2);
  Settle();
  calls.clear();
  EXPECT_TRUE(frame->Router().Dispatch(ID_BROWSE));
  EXPECT_EQ(frame->GetActiveTabKind(), TabKind::kResult);
  // Browsing starts afresh: class 1, the first result row and no search texts.
  EXPECT_EQ(m_app.classId, 1);
  EXPECT_EQ(m_app.resultStart, 0);
  EXPECT_EQ(m_app.searchTextsCleared, 1);
  EXPECT_EQ(calls, (CallLog{"RebuildTree(1)"}));

  frame->GetTabView()->SetActiveIndex(1);
  Settle();
  calls.clear();
  EXPECT_TRUE(frame->Router().Dispatch(ID_VIEW_MESSAGES));
  EXPECT_EQ(frame->GetActiveTabKind(), TabKind::kResult);
  EXPECT_EQ(calls, (CallLog{"ShowMessages"}));
}

TEST_F(FrameTest, ToolbarToggleAndAMissingHelpPage) {
  auto frame = MakeFrame();
  EXPECT_TRUE(frame->Router().GetCommandUi(ID_VIEW_TOOLBAR).checked);
  frame->Router().Dispatch(ID_VIEW_TOOLBAR);
  // isHidden() reports the toolbar's own state. isVisible() would also depend on whether the frame
  // is shown.
  EXPECT_TRUE(frame->ToolBar()->isHidden());
  EXPECT_FALSE(frame->Router().GetCommandUi(ID_VIEW_TOOLBAR).checked);
  frame->Router().Dispatch(ID_VIEW_TOOLBAR);
  EXPECT_FALSE(frame->ToolBar()->isHidden());

  // Points the program folder at the scratch folder, which holds no help page, so the command has
  // to report it.
  m_app.programFolder = CString::FromUtf8(ScratchPath(""));
  frame->Router().Dispatch(ID_HELP_FILE);
  ASSERT_EQ(messages.size(), 1u);
  // Only the beginning is compared, because the message may go on after the text. Every string
  // starts with an empty one, hence the check for emptiness on the next line.
  EXPECT_TRUE(messages[0].StartsWith(m_app.texts.GetUiText(u"help_missing")));
  EXPECT_FALSE(m_app.texts.GetUiText(u"help_missing").IsEmpty());
}

// Every text the frame and its shell look up exists in each language on its own.
TEST_F(FrameTest, EveryTextOfTheFrameIsThereInEachCodePage) {
  const CString keys[] = {u"1100007",     u"1100008", u"1100009",
                          u"1200006",     u"1200007", u"1200008",
                          u"1200009",     u"1200013", u"frame_resource_missing",
                          u"help_missing"};
  for (int codePage : {936, 950, 932}) {
    for (const CString& key : keys) {
      // Asks for one code page at a time, so a text present in one language cannot cover for its
      // absence in another.
      EXPECT_FALSE(GetUiText(SourceFolder() + kReaderTextFile, u"OrviReader", key, codePage).IsEmpty())
          << key.ToUtf8() << " in " << codePage;
    }
  }
}

}  // namespace
