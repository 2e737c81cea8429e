// The reader offline on the real stack, as the end-to-end tests start it: a small library made by
// the set-up tool from the committed excerpt of chinese-poetry, the per-user folder and the store
// folder under a temporary root, the repository as the program folder, the message boxes
// recorded; then the reader's own shell and application object started offline on it.
#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/gui/font_substitutions.h"
#include "platform/gui/gui_application.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "service/server/account_password.h"
#include "tests/end_to_end/offline_store_folder.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/test_paths.h"
#include "tools/sample_library/sample_library.h"
#include "ui/dialogs/splash_window.h"
#include "ui/frame/main_frame.h"
#include "ui/frame/reader_shell.h"
#include "ui/history/history_list.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/message_sink.h"

namespace orvi::test {

class ReaderOfflineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    EnsureGuiApplication();
    InstallFontSubstitutions();
  }

  void SetUp() override {
    SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    std::filesystem::copy(SourceDir() + "/tests/fixtures/chinese_poetry", m_root.Join("package"),
                          std::filesystem::copy_options::recursive);
    const CSampleLibraryFolders folders{Path("package/"), Path("data/"), Path("home/Dorat_OrviReader/"),
                                        CString::FromUtf8(SourceDir() + "/")};
    CSampleLibraryReport report;
    CString problem;
    ASSERT_EQ(BuildSampleLibrary(folders, &report, &problem), 0) << problem.ToUtf8();
    ClearOfflineStart();
    SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
  }
  void TearDown() override {
    m_app.reset();
    m_shell.reset();
    CHistoryList::ReleaseInstances();
    ClearOfflineStart();
  }

  // StartReader, then waits until its window shows.
  CMainFrame* StartReaderShown() {
    CMainFrame* frame = StartReader();
    if (frame != nullptr) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
    }
    return frame;
  }

  // Exits as the exit command does, and clears what the offline start installed, so that the
  // reader can start again on the same folders.
  void ExitReader() {
    EXPECT_EQ(m_app->ExitInstance(), 0);
    m_app.reset();
    m_shell.reset();
    ClearOfflineStart();
    SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
  }

  // Adds a bookmark with the note through the page view's context-menu command, at the view
  // point (60, 60) of the page shown; true when the command ran.
  static bool AddBookmarkWithNote(CMainFrame* frame, const CString& note) {
    CMarkerDialogs dialogs;
    dialogs.askNote = [note](CString* answer) {
      *answer = note;
      return true;
    };
    frame->SetMarkerDialogs(dialogs);
    frame->GetReaderDoc()->SetMenuPoint(60, 60);
    return frame->Router().Dispatch(ID_ADD_BOOKMARK_WITH_NOTE);
  }

  CString Path(const char* name) const { return CString::FromUtf8(m_root.Join(name)); }

  // Starts the reader offline and gives its main window; null (with a failure) when it did not
  // start.
  CMainFrame* StartReader() {
    m_shell = std::make_unique<CReaderShell>();
    m_app = std::make_unique<COrviReaderApp>(StartMode::kOffline, m_shell.get());
    EXPECT_TRUE(m_app->InitInstance()) << (m_messages.empty() ? "" : m_messages[0].ToUtf8());
    CSplashWnd::PreTranslateAppMessage();  // as a first key press closes the splash
    return m_shell->Frame();
  }

  TempFolder m_root;
  ScopedVariable m_home{"USERPROFILE", m_root.Join("home").c_str()};
  ScopedVariable m_data{"ORVI_DATA_DIR", m_root.Join("data/").c_str()};
  ScopedVariable m_locale{"LC_ALL", "zh_CN.UTF-8"};
  std::vector<CString> m_messages;
  ScopedMessagePresenter m_boxes{[this](const CString& text, UINT) {
    m_messages.push_back(text);
    return IDOK;
  }};
  std::unique_ptr<CReaderShell> m_shell;
  std::unique_ptr<COrviReaderApp> m_app;
};

}  // namespace orvi::test
