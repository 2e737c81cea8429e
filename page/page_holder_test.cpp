/*
 * Runs the page holder against a real marker store, an in-test file system and a recording view,
 * on a small page whose glyph positions and rectangles are known. The fixture loads the store and
 * leaves page and tool to each test, because several of them check what happens while one of the
 * two is absent. Results are read back through selected text, marker numbers, scroll positions and
 * bitmap pixels. The two MemDCTest cases check the paint buffer alone, and the drawing tests after
 * them build on it. Punctuation table and picture loader are process-wide, so the tests that set
 * them reset them at the end.
 */
#include "page/page_holder.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>
#include <string>
#include <vector>

#include "common/date_time_text.h"
#include "common/punctuation.h"
#include "page/display_settings.h"
#include "page/element_visitor.h"
#include "page/marker_store.h"
#include "page/mem_dc.h"
#include "page/page_geometry.h"
#include "page/page_root.h"
#include "page/page_sheet.h"
#include "page/page_tool.h"
#include "page/test_page_tree.h"
#include "page/test_tool_page.h"
#include "page/window_messages.h"
#include "platform/gui/gui_application.h"
#include "tests/support/fault_file_system_fixture.h"

namespace {

using page_test::RecordingView;

// One vertical block of three rows; row 1 ends in a note that row 2 goes on with (a note
// segment brackets its text, and so does its row). The body
// glyphs take positions 100-104, 110-112 and 120-122; 玄黃宇 is a match run.
constexpr char16_t kPageXml[] =
    u"<page width='400' height='300' no='12'><block type='vtext' no='1' pos='200,20,380,280'>"
    u"<row no='1' pos='340,20,380,280'><segment type='B' pos='345,20,375,200'><orvi.pos n='100'/>"
    u"天地<match>玄黃宇</match></segment><segment type='N' pos='345,200,375,280'>注一</segment></row>"
    u"<row no='2' pos='300,20,340,280'><segment type='N' pos='305,20,335,100'>注二</segment>"
    u"<segment type='B' pos='305,100,335,280'><orvi.pos n='110'/>宙洪荒</segment></row>"
    u"<row no='3' pos='260,20,300,280'><segment type='B' pos='265,20,295,280'><orvi.pos n='120'/>日月盈</segment>"
    u"</row></block></page>";
// The part before the slash becomes the page's DOI, and the whole string is the key under which
// the store files this page's bookmarks.
constexpr char16_t kLocation[] = u"BK01/chap:5";
constexpr char16_t kMarkersPath[] = u"/user/reader_mark.xml";
// A match operation that selects nothing.

int64_t Now() { return TextToDateTime(u"2026-12-19 03:00:00"); }

// Loads as a screen page (plainMode false), so the marker store is bound to it. By default the
// first match run is selected; tests that need an empty selection pass kNone.
int32_t Load(CPageHolder& holder, std::u16string_view xml = kPageXml,
             MatchOperation matchOperation = MatchOperation::kFirst) {
  return holder.LoadPage(CString(xml), u"text/xml", CHitList{}, matchOperation, u"library//BK01/chap/5", kLocation,
                         nullptr, 5, 7, false);
}

// The casts here and in Row are unchecked: a page must be loaded, with a sheet as its first child.
CPageSheet* Sheet(const CPageHolder& holder) { return static_cast<CPageSheet*>(holder.GetPage()->GetChild(0)); }

// The index counts from 0 within the sheet's first block, so the row with no='3' is index 2.
CElementContainer* Row(const CPageHolder& holder, int32_t index) {
  return static_cast<CElementContainer*>(static_cast<CElementContainer*>(Sheet(holder)->GetChild(0))->GetChild(index));
}

// The numbers of the bookmark markers on the sheet, and whether any is selected.
std::vector<CString> MarkerNos(const CPageHolder& holder) {
  std::vector<CString> nos;
  CPageSheet* sheet = Sheet(holder);
  for (int32_t i = 0; i < sheet->GetChildCount(); ++i) {
    if (sheet->GetChild(i)->GetType() == kElementMarker) nos.push_back(sheet->GetChild(i)->GetAttribute(u"no"));
  }
  return nos;
}

// The store is declared before the holder and is therefore destroyed after it, which the holder
// needs in order to detach its page on the way out.
class PageHolderTest : public orvi::test::WithFaultFileSystem {
 protected:
  void SetUp() override {
    EnsureGuiApplication();
    // The folder is put in place so that the tests can save to the markers path and load from it
    // again.
    m_fs.PutFolder("/user");
    ASSERT_EQ(m_store.Load(kMarkersPath), 1);
  }

  CMarkerStore m_store;
  CPageHolder m_holder{&m_store};
  RecordingView m_view;
};

// Builds up the full state first (page, tool, selection, bookmark), so that the failed loads have
// something to take away.
TEST_F(PageHolderTest, LoadSelectsTheMatchRunAndAFailedLoadLeavesNoPageNoToolAndADetachedStore) {
  ASSERT_EQ(Load(m_holder), 1);
  EXPECT_EQ(m_holder.GetSelectedText(true, false), u"玄黃宇");  // the entry and its count - 1 siblings
  EXPECT_EQ(m_holder.GetLocationKey(), kLocation);
  EXPECT_EQ(m_holder.GetPage()->GetDoi(), u"BK01");
  m_holder.SetTool(kToolSelect, &m_view, 1, 0);
  ASSERT_NE(m_holder.GetTool(), nullptr);
  EXPECT_EQ(m_holder.GetMarkerStore(), &m_store);
  // A 1 from AddMarker shows that the store has a page to work on; the same call is used below as
  // a probe for detachment.
  EXPECT_EQ(m_store.AddMarker(u"12", 350, 30, u"甲", Now()), 1);

  // The first pass tears down a complete page; the later ones start from an empty holder, so a
  // failure on top of a failure is covered too.
  for (const char16_t* damaged : {u"<page>", u"", u"text only"}) {
    EXPECT_EQ(Load(m_holder, damaged), 0) << ::testing::PrintToString(std::u16string(damaged));
    EXPECT_FALSE(m_holder.HasPage());
    EXPECT_EQ(m_holder.GetTool(), nullptr);
    EXPECT_EQ(m_holder.GetMarkerStore(), nullptr);
    EXPECT_EQ(m_holder.GetLocationKey(), u"");
    // The store forgot the destroyed page: its operations see no page.
    EXPECT_EQ(m_store.AddMarker(u"12", 350, 30, u"乙", Now()), 0);
    EXPECT_TRUE(m_store.GetSelectionInfo().text.IsEmpty());
    // Every operation answers its neutral value.
    EXPECT_EQ(m_holder.GetPageSize(true), (SIZE{0, 0}));
    EXPECT_EQ(m_holder.GetSelectedText(false, true), u"");
    EXPECT_EQ(m_holder.RouteToolMessage(WM_KEYUP, VK_DELETE, 0), 0);
    EXPECT_EQ(m_holder.ScrollToSelection(kScrollCentre, true), 1);
    EXPECT_EQ(m_holder.ShowEmendation(1, true), 0);
    EXPECT_FALSE(m_holder.HasMatches());
    EXPECT_FALSE(m_holder.RefreshImages());
    EXPECT_FALSE(m_holder.Locate(u"1", true));
    // Setting a tool without a page still answers 1, yet makes none.
    EXPECT_EQ(m_holder.SetTool(kToolSelect, &m_view, 1, 0), 1);
    EXPECT_EQ(m_holder.GetTool(), nullptr);
  }

  // Clear and the destructor let go of the store the same way.
  ASSERT_EQ(Load(m_holder), 1);
  m_holder.Clear();
  EXPECT_EQ(m_store.AddMarker(u"12", 350, 30, u"乙", Now()), 0);
  {
    CPageHolder other(&m_store);
    ASSERT_EQ(Load(other), 1);
    // The probe succeeds while the second holder lives and fails right after its scope ends, which
    // pins the detaching to the destructor.
    EXPECT_EQ(m_store.AddMarker(u"12", 350, 30, u"乙", Now()), 1);
  }
  EXPECT_EQ(m_store.AddMarker(u"12", 350, 30, u"乙", Now()), 0);
}

TEST_F(PageHolderTest, ALoadThatReplacesAnotherHoldersPageLeavesTheStoreOnTheNewPage) {
  // The document keeps the old holder until the new one has loaded.
  auto old = std::make_unique<CPageHolder>(&m_store);
  ASSERT_EQ(Load(*old), 1);
  ASSERT_EQ(Load(m_holder), 1);
  // The old holder goes last, when the store already shows the new page. Its detaching must
  // concern its own binding only, or the new page would lose its bookmarks.
  old.reset();
  EXPECT_EQ(m_store.AddMarker(u"12", 350, 30, u"甲", Now()), 1);
  EXPECT_EQ(MarkerNos(m_holder), std::vector<CString>{u"1"});
}

// Follows bookmarks and emendations through two rounds of save, store reload and page reload. The
// store is loaded again before the page each time, so what the page then shows comes from the
// saved file and not from memory.
TEST_F(PageHolderTest, BookmarksAndEmendationsLiveOnTheRealPageAndADeletedOneStaysGoneOnReload) {
  ASSERT_EQ(Load(m_holder, kPageXml, MatchOperation::kNone), 1);
  // A bookmark for a sheet this page does not have makes no article.
  EXPECT_EQ(m_store.AddMarker(u"99", 10, 10, u"無", Now()), 1);
  EXPECT_TRUE(m_store.FindArticle(kLocation, false).IsNull());

  ASSERT_EQ(m_store.AddMarker(u"12", 350, 30, u"甲", Now()), 1);
  // The bookmark the reader just placed is selected.
  ASSERT_NE(m_holder.GetPage()->GetSingleSelected(), nullptr);
  EXPECT_EQ(m_holder.GetPage()->GetSingleSelected()->GetType(), kElementMarker);
  ASSERT_EQ(m_store.AddMarker(u"12", 300, 200, u"乙", Now()), 1);
  // Row 3 starts at position 120, so this replaces 日 with 曰. The next emendation, given in angle
  // brackets, leaves 月 in the text and sets the mark ， on its glyph, which is why the text reads
  // 曰月盈.
  ASSERT_EQ(m_store.AddEmendation(u"12", 3, 120, u"日", u"曰", Now()), 1);
  ASSERT_EQ(m_store.AddEmendation(u"12", 3, 121, u"月", u"<，>", Now()), 1);
  EXPECT_EQ(MarkerNos(m_holder), (std::vector<CString>{u"1", u"2"}));
  EXPECT_NE(m_holder.GetSelectedText(false, false).Find(u"曰月盈"), -1);
  ASSERT_TRUE(m_store.Save());

  // Reloaded: shown again, none of them selected.
  ASSERT_EQ(m_store.Load(kMarkersPath), 1);
  // Loaded without a match operation, so any selection found afterwards would have to come from
  // applying the bookmarks.
  ASSERT_EQ(Load(m_holder, kPageXml, MatchOperation::kNone), 1);
  EXPECT_EQ(MarkerNos(m_holder), (std::vector<CString>{u"1", u"2"}));
  EXPECT_TRUE(m_holder.GetPage()->GetSelection().empty());
  EXPECT_NE(m_holder.GetSelectedText(false, false).Find(u"曰月盈"), -1);
  EXPECT_EQ(static_cast<CGlyphElement*>(FindGlyph(Sheet(m_holder), 3, 121))->GetMark(), u"，");

  // Delete on the selected bookmark removes it from the page and from the store.
  m_holder.SetTool(kToolSelect, &m_view, 1, 0);
  // Ids are shared by both kinds of entry: 1 and 2 are the bookmarks, 3 and 4 the emendations.
  // Showing id 1 selects its marker, which the delete key then acts on.
  ASSERT_EQ(m_holder.ShowEmendation(1, true), 1);
  EXPECT_EQ(m_holder.GetPage()->GetSingleSelected()->GetAttribute(u"no"), u"1");
  // The key goes through the holder to the select tool, which reaches the store by way of its
  // host. The message posted to the view shows that the change was announced.
  m_holder.RouteToolMessage(WM_KEYUP, VK_DELETE, 0);
  EXPECT_EQ(MarkerNos(m_holder), std::vector<CString>{u"2"});
  ASSERT_FALSE(m_view.posted.empty());
  EXPECT_EQ(m_view.posted.back().message, kMsgRefreshMarkers);
  // An emendation deleted by id leaves its glyph.
  EXPECT_EQ(m_store.DeleteMarkerById(kLocation, 3), 1);
  EXPECT_NE(m_holder.GetSelectedText(false, false).Find(u"日月盈"), -1);
  ASSERT_TRUE(m_store.Save());

  ASSERT_EQ(m_store.Load(kMarkersPath), 1);
  ASSERT_EQ(Load(m_holder, kPageXml, MatchOperation::kNone), 1);
  EXPECT_EQ(MarkerNos(m_holder), std::vector<CString>{u"2"});
  EXPECT_NE(m_holder.GetSelectedText(false, false).Find(u"日月盈"), -1);
  EXPECT_EQ(static_cast<CGlyphElement*>(FindGlyph(Sheet(m_holder), 3, 121))->GetMark(), u"，");
}

// The row starts at 100 with 天地, so the match run 玄黃宇 takes 102 to 104. The point at x 5000 lies
// far outside the 400 wide sheet and gets an empty number.
TEST_F(PageHolderTest, SelectionInfoAndSheetsUnderAPointComeFromTheRealPage) {
  ASSERT_EQ(Load(m_holder), 1);
  const CSelectionInfo info = m_store.GetSelectionInfo();
  EXPECT_EQ(info.text, u"玄黃宇");
  EXPECT_EQ(info.startPage, u"12");
  EXPECT_EQ(info.startRow, 1);
  EXPECT_EQ(info.startPosition, 102);
  EXPECT_EQ(info.endPosition, 104);
  EXPECT_EQ(m_store.GetPageNoAt(100, 100, true), u"12");
  EXPECT_EQ(m_store.GetPageNoAt(5000, 100, true), u"");
}

TEST_F(PageHolderTest, PrintedPagesKeepNoBookmarks) {
  ASSERT_EQ(m_store.AddMarker(u"12", 1, 1, u"", Now()), 0);  // no page yet
  ASSERT_EQ(Load(m_holder, kPageXml, MatchOperation::kNone), 1);
  ASSERT_EQ(m_store.AddMarker(u"12", 350, 30, u"甲", Now()), 1);
  CPageHolder printed(&m_store);
  // Same location and same store, but with plainMode true, so the existing bookmark must not
  // appear on this page.
  ASSERT_EQ(printed.LoadPage(kPageXml, u"", CHitList{}, MatchOperation::kNone, u"", kLocation, nullptr, 5, 7, true), 1);
  EXPECT_EQ(printed.GetMarkerStore(), nullptr);
  EXPECT_TRUE(MarkerNos(printed).empty());
  // The store still shows the screen's page.
  ASSERT_EQ(m_store.AddMarker(u"12", 300, 200, u"乙", Now()), 1);
  EXPECT_EQ(MarkerNos(m_holder), (std::vector<CString>{u"1", u"2"}));
}

// One row of the scroll table; positions and targets are plain view units because the test runs at
// zoom 1.
struct ScrollCase {
  const char* name;
  int32_t mode;
  POINT scroll;
  RECT target;
  POINT expected;  // the scroll position after; the same as scroll when the view must not move
};

// Mode 4 centres, 3 and 0 align right edges, 1 and 2 scroll the least. For the centring limited at
// the page end, 3975 - 200 = 3775 is cut to 4000 - 400 = 3600, and 2975 - 150 = 2825 to 2700. For
// the aligned right edge, 4100 - 400 = 3700 is likewise cut to 3600.
TEST_F(PageHolderTest, ScrollToRectFollowsEachMode) {
  // The view shows 400 x 300 of a 4000 x 3000 page at zoom 1.
  const ScrollCase cases[] = {
      {"centre: well inside stays", 4, {1000, 1000}, {1100, 1100, 1200, 1200}, {1000, 1000}},
      {"centre: outside is centred", 4, {1000, 1000}, {2000, 2000, 2100, 2100}, {1850, 1900}},
      {"centre: inside the 50 margin is centred", 4, {1000, 1000}, {1020, 1100, 1100, 1200}, {860, 1000}},
      {"centre: no margin at the page start", 4, {0, 0}, {10, 10, 60, 60}, {0, 0}},
      {"centre: limited at the page end", 4, {0, 0}, {3950, 2950, 4000, 3000}, {3600, 2700}},
      {"right edge: right edge to the client's", 3, {1000, 1000}, {1100, 1100, 1200, 1200}, {800, 1000}},
      {"right edge: above scrolls up", 3, {1000, 1000}, {1100, 900, 1200, 1050}, {800, 900}},
      {"right edge: below scrolls down", 0, {1000, 1000}, {1100, 1250, 1200, 1400}, {800, 1100}},
      {"right edge: limited at the page end", 0, {1000, 1000}, {3900, 1100, 4100, 1200}, {3600, 1000}},
      {"least: out on the left", 1, {1000, 1000}, {900, 1100, 1100, 1200}, {900, 1000}},
      {"least: out on the right", 1, {1000, 1000}, {1300, 1100, 1500, 1200}, {1100, 1000}},
      {"least: inside stays", 2, {1000, 1000}, {1100, 1100, 1200, 1200}, {1000, 1000}},
  };
  ASSERT_EQ(Load(m_holder), 1);
  EXPECT_EQ(m_holder.ScrollToRect(RECT{0, 0, 10, 10}, 4), 0);  // no tool, so no view
  m_holder.SetTool(kToolSelect, &m_view, 1, 0);
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are reset for each case, so a case depends neither on where the previous one left the
    // view nor on its recorded calls.
    m_view.scroll = c.scroll;
    m_view.scrolledTo.clear();
    EXPECT_EQ(m_holder.ScrollToRect(c.target, c.mode), 1);
    EXPECT_EQ(m_view.scroll, c.expected);
    // The view must be left uncalled when the position does not change; scrolling it to the same
    // place would fail here.
    EXPECT_EQ(m_view.scrolledTo.empty(), c.expected == c.scroll);
  }
  EXPECT_EQ(m_holder.ScrollToRect(kUnsetRect, 4), 0);
}

// At zoom 1 and scroll 0 the 400 x 300 view covers the whole page, so row 1, the first in reading
// order, has to answer in both directions.
TEST_F(PageHolderTest, PointToTextPosMapsTheFirstVisibleRowToTheOtherArrangement) {
  ASSERT_EQ(Load(m_holder), 1);
  EXPECT_EQ(m_holder.PointToTextPos(m_view, 1.0, 0, 0, true), (POINT{-1, -1}));  // no tool
  m_holder.SetTool(kToolSelect, &m_view, 1, 0);
  const RECT rowA = Row(m_holder, 0)->GetRect(true);
  const RECT rowB = Row(m_holder, 0)->GetRect(false);
  EXPECT_EQ(m_holder.PointToTextPos(m_view, 1.0, 0, 0, true), (POINT{rowB.right, rowB.top}));
  EXPECT_EQ(m_holder.PointToTextPos(m_view, 1.0, 0, 0, false), (POINT{rowA.left, rowA.top}));
  // At zoom 4 the top-left 100 x 75 units hold no row: the sheet answers.
  const RECT sheetB = Sheet(m_holder)->GetRect(false);
  // The view divided by 4 ends at x 100, well left of the rows, which begin at 260, while the
  // sheet still reaches into it.
  EXPECT_EQ(m_holder.PointToTextPos(m_view, 4.0, 0, 0, true), (POINT{sheetB.right, sheetB.top}));
  EXPECT_EQ(m_holder.PointToTextPos(m_view, 1.0, 90000, 90000, true), (POINT{-1, -1}));
  EXPECT_EQ(m_holder.PointToTextPos(m_view, 0.0, 0, 0, true), (POINT{-1, -1}));
  EXPECT_EQ(m_holder.PointToTextPos(m_view, 1e-300, 1, 1, true), (POINT{-1, -1}));  // far past the page
}

// Each note row carries doubled brackets, and one pair is dissolved at the row break: 〗〗 and 〖〖
// around it become 〗 and 〖. The complete text keeps its final line break, in contrast to the
// selection below.
TEST_F(PageHolderTest, SelectedTextJoinsANoteRunningIntoTheNextRow) {
  ASSERT_EQ(Load(m_holder, kPageXml, MatchOperation::kNone), 1);
  // The row brackets its note segment, which brackets its own text; the row end inside is joined.
  EXPECT_EQ(m_holder.GetSelectedText(false, true), u"天地玄黃宇〖〖注一〗\r\n〖注二〗〗宙洪荒\r\n日月盈\r\n");
  EXPECT_EQ(m_holder.GetSelectedText(false, false), u"天地玄黃宇注一\r\n注二宙洪荒\r\n日月盈\r\n");
  // A selection from 一 to 注 across the row end.
  Row(m_holder, 0)->GetChild(1)->CollectGlyphs()[1]->SetHighlight(1);
  // Together with the line before, this highlights the last glyph of row 1's note and the first of
  // row 2's, so the selection consists of the row break and its two neighbours.
  Row(m_holder, 1)->GetChild(0)->CollectGlyphs()[0]->SetHighlight(1);
  // The brackets that met at the break are gone and the outer pair remains, so the two parts read
  // as one note.
  EXPECT_EQ(m_holder.GetSelectedText(true, true), u"〖一\r\n注〗");
  EXPECT_EQ(m_holder.GetSelectedText(true, false), u"一\r\n注");
}

// Each row holds a presentation form at a different place (inside, at the end, around a glyph), so
// mapping and row breaks are checked together.
TEST_F(PageHolderTest, SelectedTextBreaksAtEveryRowInTheHorizontalForms) {
  // The page as a vertical layout gives it: presentation forms in the glyphs.
  constexpr char16_t kQuoted[] =
      u"<page width='400' height='300' no='12'><block type='vtext' no='1' pos='200,20,380,280'>"
      u"<row no='1' pos='340,20,380,280'><segment type='B' pos='345,20,375,280'>曰\uFE41學</segment></row>"
      u"<row no='2' pos='300,20,340,280'><segment type='B' pos='305,20,335,280'>而\uFE42</segment></row>"
      u"<row no='3' pos='260,20,300,280'><segment type='B' pos='265,20,295,280'>時\uFE3F習\uFE40</segment></row>"
      u"</block></page>";
  ASSERT_EQ(Load(m_holder, kQuoted, MatchOperation::kNone), 1);
  CDisplaySettings* settings = CDisplaySettings::GetInstance();
  // The settings object is shared by the process; the table set here is taken out again in the
  // last line of the test.
  settings->SetPunctuationTable(CDisplaySettings::kVerticalToHorizontal, BuildVerticalToHorizontalMap());
  for (int32_t row = 0; row < 3; ++row) {
    for (CPageElement* glyph : static_cast<CElementContainer*>(Row(m_holder, row)->GetChild(0))->CollectGlyphs()) {
      glyph->SetHighlight(1);
    }
  }
  EXPECT_EQ(m_holder.GetSelectedText(true, true), u"曰「學\r\n而」\r\n時〈習〉");
  // One row selected: no line break.
  Row(m_holder, 0)->GetChild(0)->CollectGlyphs()[0]->SetHighlight(0);
  // Takes away the highlight of row 3, and the next lines that of row 2. Row 1 has already lost
  // its first glyph, so ﹁學 is left and comes out as 「學 without a break.
  for (CPageElement* glyph : static_cast<CElementContainer*>(Row(m_holder, 2)->GetChild(0))->CollectGlyphs()) {
    glyph->SetHighlight(0);
  }
  Row(m_holder, 1)->GetChild(0)->CollectGlyphs()[0]->SetHighlight(0);
  Row(m_holder, 1)->GetChild(0)->CollectGlyphs()[1]->SetHighlight(0);
  EXPECT_EQ(m_holder.GetSelectedText(true, false), u"「學");
  settings->SetPunctuationTable(CDisplaySettings::kVerticalToHorizontal, nullptr);
}

TEST_F(PageHolderTest, LocateSelectsTheRowsCharactersAndScrollsToIt) {
  ASSERT_EQ(Load(m_holder, kPageXml, MatchOperation::kNone), 1);
  EXPECT_FALSE(m_holder.Locate(u"3", true));  // no tool
  m_holder.SetTool(kToolSelect, &m_view, 1, 0);
  // Starts far to the right, so that a scroll to 0 can be told from a view that did not move.
  m_view.scroll = POINT{2000, 0};
  EXPECT_TRUE(m_holder.Locate(u"[PAGE]=12[ROW]=3[ID]=x7", true));
  EXPECT_EQ(m_holder.GetSelectedText(true, false), u"日月盈");
  // Row 3 ends at 300 and the client is 400 wide, so the aligned position would be -100; the limit
  // raises it to 0.
  EXPECT_EQ(m_view.scroll.x, 0);  // row 3's right edge (300) at the client's, kept at the start
  // A bare number is taken as the row alone. The note brackets of row 2 are missing from the
  // expected text because keepMarks is false.
  EXPECT_TRUE(m_holder.Locate(u"2", false));
  EXPECT_EQ(m_holder.GetSelectedText(true, false), u"注二宙洪荒");
  // An unknown page, an unknown row, an empty locator and a page without a row all have to fail.
  for (const char16_t* missing : {u"[PAGE]=13[ROW]=3", u"9", u"", u"[PAGE]=12"}) {
    EXPECT_FALSE(m_holder.Locate(missing, true)) << ::testing::PrintToString(std::u16string(missing));
  }
}

// Positive left and top edges go down to a multiple of ten and right and bottom edges go up: 13 to
// 10, 101 to 110. Edges already on a ten stay. Negative left and top edges go towards zero, -13 to
// -10 and -7 to 0.
TEST(MemDCTest, TheBufferCoversTheClipBoxWidenedToTens) {
  const struct {
    RECT box;
    RECT aligned;
  } cases[] = {
      {{13, 27, 101, 99}, {10, 20, 110, 100}},
      {{10, 20, 110, 100}, {10, 20, 110, 100}},
      {{-13, -7, 0, 1}, {-10, 0, 0, 10}},
  };
  for (const auto& c : cases) EXPECT_EQ(AlignToTens(c.box), c.aligned);
}

TEST(MemDCTest, DrawsInTheTargetsLogicalUnitsAndCopiesToTheSamePlace) {
  EnsureGuiApplication();
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(120, 120, 1, 32, nullptr));
  CDC screen;
  screen.CreateCompatibleDC(nullptr);
  screen.SelectObject(&bitmap);
  // Logical (100, 50) falls on bitmap pixel (0, 0), so pixel (25, 15) below is logical (125, 65),
  // inside the green rectangle.
  screen.SetWindowOrg(100, 50);  // a view scrolled to (100, 50)
  screen.SetBkColor(RGB(0, 0, 255));
  {
    // The inner scope matters: the buffer copies to the screen when it is destroyed, so the checks
    // before and after the closing brace see different pixels.
    CMemDC buffer(&screen, RECT{113, 57, 190, 140});
    EXPECT_EQ(buffer.GetArea(), (RECT{110, 50, 190, 140}));
    buffer.FillSolidRect(RECT{120, 60, 130, 70}, RGB(0, 255, 0));
    // Nothing reaches the screen before the buffer goes.
    EXPECT_EQ(bitmap.GetImage().pixelColor(25, 15), QColor(0, 0, 0));
  }
  EXPECT_EQ(bitmap.GetImage().pixelColor(25, 15), QColor(0, 255, 0));
  // Pixel (12, 2) is logical (112, 52), within the area but not drawn on, so it has the background
  // blue. Pixel (5, 5) is logical (105, 55), left of the area's edge at 110.
  EXPECT_EQ(bitmap.GetImage().pixelColor(12, 2), QColor(0, 0, 255));  // the rest of the area
  EXPECT_EQ(bitmap.GetImage().pixelColor(5, 5), QColor(0, 0, 0));     // outside it
}

// Draws the same page once through a buffer and once straight on the target and demands identical
// bitmaps, since Draw chooses between the two by the kind of context.
TEST_F(PageHolderTest, APageDrawnStraightOnTheTargetHasTheBufferedPixelsWithinTheArea) {
  ASSERT_EQ(Load(m_holder), 1);
  const RECT area{41, 29, 283, 251};
  QImage drawn[2];
  for (const MemDCSurface surface : {MemDCSurface::kBuffer, MemDCSurface::kTarget}) {
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateBitmap(300, 300, 1, 32, nullptr));
    CDC screen;
    screen.CreateCompatibleDC(nullptr);
    screen.SelectObject(&bitmap);
    screen.SetViewportOrg(-37, -23);  // a view scrolled to (37, 23)
    screen.SetBkColor(RGB(200, 0, 0));
    {
      // The area becomes 40, 20, 290, 260, hence the window origin (40, 20). The scope ends before
      // the screen is used again, so that its mapping and clip are restored by then.
      CMemDC canvas(&screen, area, surface);
      EXPECT_EQ(canvas.GetWindowOrg(), (POINT{40, 20}));
      m_holder.GetPage()->Draw(&canvas, InflatedRect(canvas.GetArea(), 20), 2, kDrawArrangementA);
    }
    // The screen's own mapping and clip are back.
    screen.FillSolidRect(RECT{37, 270, 47, 280}, RGB(0, 255, 0));
    // Pixel (5, 250) is logical (42, 273), below the area's bottom at 260. Green there proves that
    // the clip of the area is no longer in force.
    EXPECT_EQ(bitmap.GetImage().pixelColor(5, 250), QColor(0, 255, 0));
    // Outside the area widened to tens nothing was drawn.
    EXPECT_EQ(bitmap.GetImage().pixelColor(1, 1), QColor(0, 0, 0));
    // Pixel (254, 230) is logical (291, 253), just right of the edge at 290; pixel (1, 1) is
    // logical (38, 24), just left of 40.
    EXPECT_EQ(bitmap.GetImage().pixelColor(254, 230), QColor(0, 0, 0));
    drawn[surface == MemDCSurface::kTarget ? 1 : 0] = bitmap.GetImage();
  }
  // Guards the comparison that follows, which two untouched black bitmaps would also pass.
  EXPECT_NE(drawn[0].pixelColor(100, 100), QColor(0, 0, 0));
  EXPECT_TRUE(drawn[0] == drawn[1]);
}

// The magnifier needs what is already drawn under its lens, so over a widget the page has to be
// composed in a buffer. The picture grabbed from a widget is compared with the one drawn into a
// memory bitmap.
TEST_F(PageHolderTest, TheMagnifiersLensOverAWidgetIsComposedOverThePageUnderIt) {
  // A lens of 40 x 40 whose left half is the mask's: the right half shows what the page drew.
  SetToolPictureLoader([](ToolPicture which, CBitmap* bitmap) {
    QImage picture(40, 40, which == ToolPicture::kFrame ? QImage::Format_RGB32 : QImage::Format_Mono);
    if (which == ToolPicture::kFrame) {
      picture.fill(Qt::blue);
      return bitmap->FromImage(picture);
    }
    picture.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 40; ++x) picture.setPixel(x, y, which == ToolPicture::kLensMask && x < 20 ? 1 : 0);
    }
    return bitmap->FromImage(picture);
  });
  ASSERT_EQ(Load(m_holder), 1);
  m_holder.SetTool(kToolMagnifier, &m_view, 1, 0);
  // The mouse move puts the lens around (300, 150), so pixel (310, 150) checked below lies in its
  // right half, where the page shows through.
  ASSERT_EQ(m_holder.RouteToolMessage(WM_MOUSEMOVE, 0, tool_test::At(300, 150)), 1);
  // Draws from within paintEvent as a real view does, through a context attached to the widget's
  // painter.
  struct PageWidget : QWidget {
    CPageHolder* holder = nullptr;
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      CDC dc;
      dc.Attach(&painter, RECT{0, 0, width(), height()});
      holder->Draw(&dc, 2, kDrawArrangementA);
    }
  } widget;
  widget.holder = &m_holder;
  widget.resize(400, 300);
  // Grabbing runs paintEvent. The conversion is needed because QImage compares as unequal when the
  // pixel formats differ.
  const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);

  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(400, 300, 1, 32, nullptr));
  CDC screen;
  screen.CreateCompatibleDC(nullptr);
  screen.SelectObject(&bitmap);
  ASSERT_EQ(m_holder.Draw(&screen, 2, kDrawArrangementA), 1);
  EXPECT_EQ(shown.pixelColor(310, 150), bitmap.GetImage().pixelColor(310, 150));
  EXPECT_NE(shown.pixelColor(310, 150), QColor(0, 0, 0));
  EXPECT_TRUE(bitmap.GetImage() == shown);
  // Takes out the process-wide loader, so that later tests do not get these pictures.
  SetToolPictureLoader({});
}

TEST_F(PageHolderTest, DrawPaintsThroughTheBufferAndFailsWithoutAClipBox) {
  CDC noSurface;
  // The clip box is read before the page is looked at, so the failure shows even though no page is
  // loaded.
  EXPECT_EQ(m_holder.Draw(&noSurface, 2, kDrawArrangementA), 0);

  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(120, 120, 1, 32, nullptr));
  CDC screen;
  screen.CreateCompatibleDC(nullptr);
  screen.SelectObject(&bitmap);
  screen.SetBkColor(RGB(255, 0, 0));
  // Without a page the box takes the background colour.
  EXPECT_EQ(m_holder.Draw(&screen, 2, kDrawArrangementA), 1);
  EXPECT_EQ(bitmap.GetImage().pixelColor(60, 60), QColor(255, 0, 0));

  // The page (its sheet background) arrives on the screen in one copy.
  ASSERT_EQ(Load(m_holder), 1);
  // The bitmap is still red from the call before, so a changed pixel can only come from the page.
  EXPECT_EQ(m_holder.Draw(&screen, 2, kDrawArrangementA), 1);
  EXPECT_NE(bitmap.GetImage().pixelColor(60, 60), QColor(255, 0, 0));
}

}  // namespace
