/*
 * Drives the main frame's marker commands through its router and checks which are enabled, what
 * they store and which dialogs, tools and refreshes they cause. The frame gets its open page from
 * a scripted connection, but the selection comes from a separate page holder that fills the marker
 * store handed to the frame. The dialogs and the recording parts write to one shared log, so the
 * order of its entries is the order of the calls. Steps that log during the setup are followed by
 * a clear of that log before the command under test.
 */
#include "page/marker_store.h"
#include "page/page_holder.h"
#include "page/page_root.h"
#include "ui/frame/frame_test_fixture.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/fake_data_source.h"

namespace {

// One sheet; with its match, the selection after the load is "玄" and U+20000.
CString PageXml(bool selected) {
  // U+20000 takes two UTF-16 units, so it shows whether a character is cut in half. Without the
  // match element the text is the same, but nothing is selected.
  return CString(
             u"<page width='400' height='300' no='12'><block type='vtext' no='1' pos='200,20,380,280'>"
             u"<row no='1' pos='340,20,380,280'><segment type='B' pos='345,20,375,280'><__offset value='100'/>"
             u"天地") +
         (selected ? u"<match>玄\U00020000</match>" : u"玄\U00020000") + u"</segment></row></block></page>";
}

class FrameMarkersTest : public FrameTest {
 protected:
  // A frame showing a page on tab 1, its marker commands on a store of their own whose page
  // holds a selection (or none), the dialogs answered by the test.
  std::unique_ptr<CMainFrame> FrameWithPage(bool selected) {
    // Scripted before OpenLocation asks for the page. This empty page only gives the frame's
    // document something open; the text and the selection come from m_screen below.
    m_fake.Script().ScriptReply(u"request~ZPM_PAGE@", CFakeReply::Text(u"<page/>"));
    m_app.connection = CDataSource::GetInstance(0);
    auto frame = MakeFrame();
    EXPECT_EQ(frame->GetReaderDoc()->OpenLocation(u"论语", u"D1/c1:p1", ScrollRequest::kKeep, MatchOperation::kFirst),
              0);
    Settle();
    m_store.Load(CString::FromUtf8(ScratchPath("reader_mark.xml")));
    EXPECT_EQ(m_screen.LoadPage(PageXml(selected), u"text/xml", CHitList{}, MatchOperation::kFirst, u"论语", u"D1/c1",
                                nullptr, 1, 1, false),
              1);
    frame->SetMarkerStore(&m_store);
    // Stands in for the real dialogs, whose exec() would wait for a user. The texts are filled in
    // even when accept is false, so a cancelled dialog also shows that the frame ignores them.
    frame->SetMarkerDialogs({[this](CString* note) {
                               calls.push_back("AskNote");
                               *note = u"按";
                               return accept;
                             },
                             [this](const CString& source, CString* correction) {
                               calls.push_back("AskEmendation(" + source.ToUtf8() + ")");
                               *correction = u"黄";
                               return accept;
                             },
                             [this](const CString& word) { calls.push_back("Dictionary(" + word.ToUtf8() + ")"); }});
    calls.clear();
    return frame;
  }
  static CRecordingReader* Reader(const CMainFrame& frame) {
    return static_cast<CRecordingReader*>(frame.GetTabView());
  }
  CSelectionInfo Selection() { return m_store.GetSelectionInfo(); }

  ScopedFakeConnection m_fake;
  // Declared before m_screen, which keeps a pointer to it, so that it is built first and destroyed
  // last of the two.
  CMarkerStore m_store;
  CPageHolder m_screen{&m_store};
  bool accept = true;
};

// No row stores an emendation, so deleting one is off in every row, even where there is a
// selection.
TEST_F(FrameMarkersTest, TheRulesReadTheActiveViewsToolAndTheStoresSelection) {
  constexpr CCommandUi kOff{false, false};
  constexpr CCommandUi kOn{true, false};
  constexpr CCommandUi kChecked{true, true};
  const struct {
    const char* name;
    int tab;
    int toolMode;
    bool testAccount;
    bool selected;
    CCommandUi bookmark, emend, unemend, magnifier;
  } cases[] = {
      {"text tab, selection", 1, 0, false, true, kOn, kOn, kOff, kOn},
      {"bookmark tool", 1, kToolPlaceBookmark, false, false, kChecked, kOff, kOff, kOn},
      {"test account", 1, 0, true, true, kOn, kOff, kOff, kOn},
      {"magnifier on the image tab", 3, kToolMagnifier, false, true, kOff, kOff, kOff, kChecked},
      {"result tab", 0, kToolMagnifier, false, true, kOff, kOff, kOff, kOff},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_app.testAccount = c.testAccount;
    auto frame = FrameWithPage(c.selected);
    frame->GetTabView()->SetActiveIndex(c.tab);
    Settle();
    // All four views get the mode, so the last row shows that the result tab itself turns the
    // magnifier off, whatever the tool is.
    Reader(*frame)->toolModes.fill(c.toolMode);
    EXPECT_EQ(frame->Router().GetCommandUi(ID_ADD_BOOKMARK), c.bookmark);
    EXPECT_EQ(frame->Router().GetCommandUi(ID_ADD_BOOKMARK_WITH_NOTE), c.bookmark);
    EXPECT_EQ(frame->Router().GetCommandUi(ID_ADD_EMENDATION), c.emend);
    EXPECT_EQ(frame->Router().GetCommandUi(ID_DELETE_EMENDATION), c.unemend);
    EXPECT_EQ(frame->Router().GetCommandUi(ID_MAGNIFIER), c.magnifier);
  }
}

// The source is the selection's last character (a surrogate pair whole), placed on its last
// glyph, where the delete rule then finds it.
TEST_F(FrameMarkersTest, AnEmendationTakesTheLastCharacterAtTheSelectionsEnd) {
  auto frame = FrameWithPage(true);
  const CSelectionInfo selection = Selection();
  ASSERT_FALSE(selection.endPage.IsEmpty());
  ASSERT_EQ(selection.text, u"玄\U00020000");
  EXPECT_TRUE(frame->Router().Dispatch(ID_ADD_EMENDATION));
  EXPECT_EQ(calls, (CallLog{"AskEmendation(\xF0\xA0\x80\x80)", "RefreshMarkerNode"}));
  EXPECT_FALSE(m_store.FindEmendation(selection.endPage, selection.endRow, selection.endPosition).IsNull());
  // The selection covers two characters, so its start and end are different glyphs, and an
  // emendation wrongly placed on the first would be found here.
  EXPECT_TRUE(m_store.FindEmendation(selection.startPage, selection.startRow, selection.startPosition).IsNull());
  EXPECT_EQ(frame->Router().GetCommandUi(ID_DELETE_EMENDATION), (CCommandUi{true, false}));

  calls.clear();
  EXPECT_TRUE(frame->Router().Dispatch(ID_DELETE_EMENDATION));
  EXPECT_EQ(calls, CallLog{"RefreshMarkerNode"});
  EXPECT_TRUE(m_store.FindEmendation(selection.endPage, selection.endRow, selection.endPosition).IsNull());
}

TEST_F(FrameMarkersTest, ACancelledDialogAddsNothingButTheNoteStillRefreshesTheTree) {
  accept = false;
  auto frame = FrameWithPage(true);
  // Dispatch returns true because the command ran; it says nothing about how the dialog ended.
  EXPECT_TRUE(frame->Router().Dispatch(ID_ADD_BOOKMARK_WITH_NOTE));
  EXPECT_TRUE(frame->Router().Dispatch(ID_ADD_EMENDATION));
  // The bookmark command refreshes the tree after the dialog in either case, while the emendation
  // command returns before its refresh, so nothing follows the second question.
  EXPECT_EQ(calls, (CallLog{"AskNote", "RefreshMarkerNode", "AskEmendation(\xF0\xA0\x80\x80)"}));
  EXPECT_TRUE(m_store.Save());  // nothing changed, so nothing is written
  EXPECT_FALSE(std::filesystem::exists(ScratchPath("reader_mark.xml")));
}

TEST_F(FrameMarkersTest, ATestAccountBookmarksButDoesNotEmend) {
  m_app.testAccount = true;
  auto frame = FrameWithPage(true);
  EXPECT_TRUE(frame->Router().Dispatch(ID_ADD_BOOKMARK));
  EXPECT_FALSE(frame->Router().Dispatch(ID_ADD_EMENDATION));
  frame->OnAddEmendation();  // refused even when called past its rule
  // The single entry is the bookmark tool made on tab 1. Neither attempt at an emendation got as
  // far as its dialog.
  EXPECT_EQ(calls, CallLog{"MakeTool(1,12)"});
  EXPECT_EQ(Reader(*frame)->toolModes[1], kToolPlaceBookmark);
}

// On from the horizontal text tab, off from the image tab: every page view gets back the mode
// it was switched on from, and only the active view makes its tool.
TEST_F(FrameMarkersTest, TheMagnifierRestoresTheSavedModeInAllThreeViews) {
  auto frame = FrameWithPage(false);
  CRecordingReader* reader = Reader(*frame);
  reader->toolModes = {0, 4, 4, 4};
  frame->GetTabView()->SetActiveIndex(2);
  Settle();
  calls.clear();
  EXPECT_TRUE(frame->Router().Dispatch(ID_MAGNIFIER));
  // Mode 4 of the active tab 2 is saved, and tabs 1 to 3 get 6, the magnifier. Index 0, the result
  // tab, is left alone.
  EXPECT_EQ(reader->toolModes, (std::array<int, 4>{0, 6, 6, 6}));
  frame->GetTabView()->SetActiveIndex(3);
  Settle();
  calls.clear();
  EXPECT_TRUE(frame->Router().Dispatch(ID_MAGNIFIER));
  // Tab 3 now has mode 6, so the saved 4 goes back to all three page views. Only tab 3 is active,
  // hence the one MakeTool entry.
  EXPECT_EQ(reader->toolModes, (std::array<int, 4>{0, 4, 4, 4}));
  EXPECT_EQ(calls, (CallLog{"MakeTool(3,4)", "Repaint"}));
}

TEST_F(FrameMarkersTest, TheDictionaryGetsTheFirstTwentyCharactersWithoutLineBreaks) {
  auto frame = FrameWithPage(false);
  // Without the line break this is 22 characters, U+20000 counting as one, so the last two are
  // cut. Counting UTF-16 units would end one character earlier, and counting the line break two
  // earlier.
  Reader(*frame)->pageSelectedText = u"子曰\U00020000學而時習之\r\n不亦說乎有朋自遠方來不亦樂乎";
  EXPECT_TRUE(frame->Router().Dispatch(ID_DICTIONARY));
  EXPECT_EQ(calls, CallLog{"Dictionary(子曰\xF0\xA0\x80\x80學而時習之不亦說乎有朋自遠方來不亦)"});
}

}  // namespace
