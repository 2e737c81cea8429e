// What the frame tests share: a plain application record, recording fakes of the three panes
// and of the document's page, a frame over them made from the shipped res/ and etc/ files,
// every message box recorded and answered by script, and a per-user "context.xml" in a scratch
// folder.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>
#include <QTimer>
#include <array>
#include <deque>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/gui/gui_application.h"
#include "service/client/data_source.h"
#include "tests/support/test_paths.h"
#include "ui/app/account_values.h"
#include "ui/frame/frame_app.h"
#include "ui/frame/frame_stand_ins.h"
#include "ui/frame/image_toolbar.h"
#include "ui/frame/main_frame.h"
#include "ui/platform/command_state.h"
#include "ui/platform/fake_data_source.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"
#include "ui/search/search_condition.h"

// Logs in on the fake connection, whose library holds one class "经部" (id 7) without books.
inline void LogInToOneClassLibrary(ScopedFakeConnection& fake) {
  // A failed ASSERT leaves this helper alone: the calling test runs on, without the two replies
  // below.
  ASSERT_TRUE(ScopedFakeConnection::LogInAsReader());
  fake.Script().ScriptReply(u"CLASSIFICATION@", CFakeReply::Text(u"<r><data><item ID='7' name='经部'/></data></r>"));
  fake.Script().ScriptReply(u"BOOK_LIST@", CFakeReply::Text(u"<books/>"));
}

// Runs what the frame posted to itself.
inline void Settle() {
  // A handler may post further work, such as the reader's zero timer after a tab change, so
  // several passes are made.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

// The path ends in a slash, as the one from GetHtmlFolder does, so a relative name can be appended
// directly.
inline CString SourceFolder() { return CString::FromUtf8(orvi::test::SourceDir() + "/"); }

// Keeps the application's state in public fields. A test sets or reads a field directly, and the
// frame sees the change at its next getter call.
class CFakeFrameApp : public CFrameApp {
 public:
  explicit CFakeFrameApp(CString contextPath) : m_contextPath(std::move(contextPath)) {}

  bool IsOffline() const override { return offline; }
  int GetCodePage() const override { return texts.GetCodePage(); }
  // The code page is kept in the texts themselves, so GetCodePage and GetUiTexts change together.
  void SetCodePage(int codePage) override { texts.SetCodePage(codePage); }
  const CUiTexts& GetUiTexts() const override { return texts; }
  bool IsTestAccount() const override { return testAccount; }
  int GetImageMode() const override { return imageMode; }
  void SetImageMode(int mode) override { imageMode = mode; }
  int GetVariantMask() const override { return variantMask; }
  void SetVariantMask(int mask) override { variantMask = mask; }
  CDataSource* GetDataSource() const override { return connection; }
  CString GetProgramFolder() const override { return programFolder; }
  CString GetContextPath() const override { return m_contextPath; }
  CString GetProductText() const override { return CString(); }
  CString GetCopyrightText() const override { return CString(); }
  CString GetAccountStart() const override { return CString(); }
  CString GetAccountEnd() const override { return CString(); }
  int GetCurrentClassId() const override { return classId; }
  // Writes both halves of the scope, so a caller that wants to change one passes the current value
  // of the other.
  void SetResultScope(int id, int start) override {
    classId = id;
    resultStart = start;
  }
  int GetResultStart() const override { return resultStart; }
  const CSearchCondition& GetSearchCondition() const override { return condition; }
  CSearchCondition& GetSearchCondition() override { return condition; }
  // Beside the scratch "context.xml", as the user's folder holds both.
  CString GetHtmlFolder() const override { return m_contextPath.Left(m_contextPath.ReverseFind(u'/') + 1) + u"html/"; }
  CString GetMatchOptions() const override { return CString(); }
  CString GetDefaultVersion() const override { return CString(); }
  int GetCopyLimit() const override { return copyLimit; }
  int GetCopyTimeLimit() const override { return copyTimeLimit; }
  // This and ClearHistories just count their calls, so a test can tell that the frame asked, and
  // how often.
  void ClearSearchTexts() override { ++searchTextsCleared; }
  void ClearHistories() override { ++historiesCleared; }

  bool offline = true;
  bool testAccount = false;
  CString programFolder = SourceFolder();
  // Code page 936 is simplified Chinese, the same number the search tests expect in the language
  // field of a request.
  CUiTexts texts{SourceFolder(), 936};
  // Not owned, and null until a test sets it.
  CDataSource* connection = nullptr;
  CSearchCondition condition;
  int copyLimit = kDefaultCopyLimit;
  int copyTimeLimit = kDefaultCopyTimeLimit;
  // -1 stands for the whole library, as in ShowTocPage of the frame's result pane.
  int classId = -1;
  int imageMode = 0;
  int variantMask = 0;
  int resultStart = 0;
  int searchTextsCleared = 0;
  int historiesCleared = 0;

 private:
  CString m_contextPath;
};

// What the pane fakes saw, in order: "RebuildTree(0)", "ShowSearchResult(1,,)", "ShowMessages",
// "Send(1047,32771)", "ScrollTo(1,10,20)".
using CallLog = std::vector<std::string>;

// Writes to a log it does not own, so the log must outlive the pane; the same holds for the other
// recording fakes.
class CRecordingTree : public CLeftPaneStandIn {
 public:
  CRecordingTree(CallLog* log, QWidget* parent) : CLeftPaneStandIn(u"", parent), m_log(log) {}
  void RebuildTree(int mode) override { m_log->push_back("RebuildTree(" + std::to_string(mode) + ")"); }
  void RefreshMarkerNode() override { m_log->push_back("RefreshMarkerNode"); }
  int LocateDocument(const CString& path) override {
    m_log->push_back("LocateDocument(" + path.ToUtf8() + ")");
    // The answer is 1 whatever the path, so a test sees that the request was made, not whether
    // such a document exists.
    return 1;
  }

 private:
  CallLog* m_log;
};

class CRecordingResults : public CResultViewStandIn {
 public:
  CRecordingResults(CallLog* log, QWidget* parent) : CResultViewStandIn(parent), m_log(log) {}
  void ShowSearchResult(int classId, const CString& expression, const CString& fulltext) override {
    m_log->push_back("ShowSearchResult(" + std::to_string(classId) + "," + expression.ToUtf8() + "," +
                     fulltext.ToUtf8() + ")");
  }
  void ShowMessages() override { m_log->push_back("ShowMessages"); }
  void PrintPage(QPrinter* /*printer*/) override { m_log->push_back("PrintPage"); }

 private:
  CallLog* m_log;
};

// A reader pane of four empty tabs (the result page, then kinds 5, 3 and 13) that records what
// the frame asks of it. Its page position is the scroll position halved, as if the page were
// drawn at zoom 2; a tab change runs the frame's handler from the event loop.
class CRecordingReader : public QTabWidget, public CReaderPane {
 public:
  CRecordingReader(CallLog* log, std::vector<UpdateHint>* hints, CResultViewPane* results, QWidget* parent)
      : QTabWidget(parent), m_log(log), m_hints(hints) {
    // The result page goes in first and takes index 0; the three blank tabs take 1 to 3, in step
    // with the four entries of kKinds, m_scroll and toolModes.
    addTab(results->Widget(), QString());
    for (int i = 1; i < 4; ++i) addTab(new QWidget(this), QString());
    // Connected after the tabs are in, because adding the first tab moves the current index from
    // -1 to 0 and would already send the signal.
    connect(this, &QTabWidget::currentChanged, this, [this] {
      // The handler runs after the code that changed the tab has returned to the event loop, so a
      // test has to let events run before it checks the effect. With this as the timer's context,
      // the call is dropped if the reader is destroyed first.
      if (m_tabChanged) QTimer::singleShot(0, this, [this] { m_tabChanged(); });
    });
  }

  QWidget* Widget() override { return this; }
  int GetActiveIndex() const override { return currentIndex(); }
  void SetActiveIndex(int index) override { setCurrentIndex(index); }
  TabKind GetTabKind(int index) const override {
    constexpr TabKind kKinds[] = {TabKind::kResult, TabKind::kVerticalText, TabKind::kFlowedText,
                                  TabKind::kPagePicture};
    // An index outside 0 to 3, such as the -1 of a tab widget without a current tab, gives kNone
    // and does not read past the array.
    return index >= 0 && index < 4 ? kKinds[index] : TabKind::kNone;
  }
  void SetTabText(int index, const CString& text) override { setTabText(index, ToQString(text)); }
  void SetTabChangedHandler(std::function<void()> handler) override { m_tabChanged = std::move(handler); }
  // A negative index turns into a huge size_t, so at() throws for it just as it does for 4 and
  // above.
  QPoint GetScrollPosition(int index) const override { return m_scroll.at(static_cast<size_t>(index)); }
  // Stores the position as well as logging it, so GetScrollPosition then returns what the frame
  // asked for.
  void ScrollTo(int index, QPoint position) override {
    m_log->push_back("ScrollTo(" + std::to_string(index) + "," + std::to_string(position.x()) + "," +
                     std::to_string(position.y()) + ")");
    m_scroll.at(static_cast<size_t>(index)) = position;
  }
  int GetClientWidth(int index) const override { return widget(index)->width(); }
  // The result depends on scroll alone: (10, 20) gives (5, 10) whatever the zoom. The log leaves
  // the scroll out and writes the zoom with six decimals, so 2 appears as 2.000000.
  std::optional<QPoint> PointToTextPos(int index, double zoom, QPoint scroll, int flag) const override {
    m_log->push_back("PointToTextPos(" + std::to_string(index) + "," + std::to_string(zoom) + "," +
                     std::to_string(flag) + ")");
    return scroll / 2;
  }
  void SendToActiveView(int message, int wParam) override {
    m_log->push_back("Send(" + std::to_string(message) + "," + std::to_string(wParam) + ")");
  }
  void UpdateViews(UpdateHint hint) override { m_hints->push_back(hint); }
  CString GetPageSelectedText(bool) const override { return pageSelectedText; }
  // Tab 0, the result page, reports kToolNone even if a mode was stored for it.
  ToolMode GetToolMode(int index) const override {
    return index > 0 && index < 4 ? static_cast<ToolMode>(toolModes.at(static_cast<size_t>(index))) : kToolNone;
  }
  // The mode is stored on each call, but a log entry is written just when the tool is to be made.
  void SetToolMode(int index, ToolMode mode, bool makeTool) override {
    if (makeTool) m_log->push_back("MakeTool(" + std::to_string(index) + "," + std::to_string(mode) + ")");
    toolModes.at(static_cast<size_t>(index)) = mode;
  }
  void RepaintActiveView() override { m_log->push_back("Repaint"); }

  CString pageSelectedText;
  std::array<int, 4> toolModes{};  // by number, as the frame's saved mode may be any

 private:
  CallLog* m_log;
  std::vector<UpdateHint>* m_hints;
  std::function<void()> m_tabChanged;
  std::array<QPoint, 4> m_scroll{};
};

// A page that loads whatever it is given.
class CLoadingPage : public CDocumentPage {
 public:
  // Ignores its arguments and succeeds, so HasPage is true from the first load until Clear.
  bool LoadPage(const CString&, const CString&, const CHitList&, MatchOperation, const CString&, const CString&,
                CDataSource*, int, int) override {
    m_loaded = true;
    return true;
  }
  bool HasPage() const override { return m_loaded; }
  void Clear() override { m_loaded = false; }

 private:
  bool m_loaded = false;
};

class FrameTest : public ::testing::Test {
 protected:
  // m_folder is declared before m_app and so is built first, which lets its path be used here.
  FrameTest() : m_app(CString::FromUtf8(m_folder.Join("context.xml"))) {
    // Qt needs its application object before a widget can be made.
    EnsureGuiApplication();
    std::filesystem::copy_file(orvi::test::SourceDir() + "/etc/context.xml", m_folder.Join("context.xml"));
    m_presenter = std::make_unique<ScopedMessagePresenter>([this](const CString& text, UINT) {
      messages.push_back(text);
      // Answers are used up in order: with IDNO and IDYES queued, the first box gets IDNO, the
      // second IDYES and the third IDOK.
      if (answers.empty()) return IDOK;
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    });
  }

  // Returns a fresh factory, in which a test may replace single entries, as FrameSearchTest does
  // with makeResults. The lambdas point into this fixture, so they must not be called after it is
  // gone.
  CFramePaneFactory RecordingPanes() {
    CFramePaneFactory factory;
    factory.makeTree = [this](QWidget* parent) { return std::make_unique<CRecordingTree>(&calls, parent); };
    factory.makeResults = [this](QWidget* parent) { return std::make_unique<CRecordingResults>(&calls, parent); };
    factory.makeReader = [this](const CReaderPaneContext& context) {
      // The context brings the result pane that was made earlier, and the fake reader adds it as
      // tab 0.
      return std::make_unique<CRecordingReader>(&calls, &viewHints, context.results, context.parent);
    };
    factory.makePage = [] { return std::make_unique<CLoadingPage>(); };
    return factory;
  }

  // A frame of the recording panes over the shipped resources; calls are emptied after it was made.
  std::unique_ptr<CMainFrame> MakeFrame() {
    CFramePictures pictures;
    CString missing;
    // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
    // value; after a failure the code below still runs.
    EXPECT_TRUE(LoadFramePictures(m_app.programFolder, kToolbarButtonCount, &pictures, &missing)) << missing.ToUtf8();
    auto frame = std::make_unique<CMainFrame>(m_app, RecordingPanes());
    EXPECT_TRUE(frame->Create(pictures));
    calls.clear();
    return frame;
  }

  std::string ScratchPath(const std::string& name) const { return m_folder.Join(name); }

  orvi::test::TempFolder m_folder;
  CFakeFrameApp m_app;
  // The pane fakes keep pointers to this log and to viewHints. A frame held by a derived test
  // class is destroyed before these members, so the pointers stay valid for its whole life.
  CallLog calls;
  std::vector<UpdateHint> viewHints;  // the update hints the views got, in order
  std::vector<CString> messages;
  std::deque<int> answers;  // the buttons the next boxes answer; IDOK when empty

 private:
  // Declared last and so destroyed first: its callback uses messages and answers, which must still
  // exist while it can be called.
  std::unique_ptr<ScopedMessagePresenter> m_presenter;
};
