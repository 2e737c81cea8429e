/*
 * Builds segments from short pieces of XML and compares their boxes, source positions, flags and
 * match runs with numbers worked out by hand. Nearly all tests go through the fixture's Lay, which
 * parses the text and passes the fixture's settings, measuring context and running position to the
 * layout; small helpers then gather the children's boxes and texts. The running position outlives
 * a call, so a second layout in the same test goes on from the first unless the test sets it. Two
 * tests leave this path: one measures with the default environment, and the last builds a whole
 * page and walks its match list.
 */
#include "page/segment_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/punctuation.h"
#include "page/display_settings.h"
#include "page/emphasis_mark.h"
#include "page/glyph_element.h"
#include "page/page_builder.h"
#include "page/test_page_tree.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/recording_dc.h"

using namespace page_test;

namespace {

// Lays segments out with the recording context's fixed metrics: every character is as wide as
// the font is high.
class SegmentLayoutTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. A test outside this fixture has to make the
  // same call itself.
  static void SetUpTestSuite() { EnsureGuiApplication(); }

  // Parses xml and lays out its root element as a segment. m_running is both the first source
  // position and the place where the next one is written back, so tests set it before the call and
  // read it after.
  std::unique_ptr<CTextSegment> Lay(const std::u16string& xml, bool horizontal = false, const CHitList& hits = {}) {
    CXmlDocumentPtr doc = CXmlDocument::ParseText(xml);
    if (doc == nullptr) {
      ADD_FAILURE() << "not well-formed: " << CString(xml).ToUtf8();
      // A function that returns a value cannot use the fatal ASSERT macros, so the failure is
      // recorded and an empty segment is returned. The caller can then go on to its own checks
      // without a null pointer.
      return std::make_unique<CTextSegment>(RECT{}, 0, CSegmentTexts{});
    }
    // The document pointer is local to this call, so tests read the segment after that pointer is
    // gone.
    return CreateTextSegment(horizontal, doc->GetDocumentElement(), &m_running, hits,
                             CSegmentLayoutEnv{&m_settings, &m_measure});
  }

  // Each test gets a new fixture object, so punctuation tables set by one test do not reach the
  // next.
  CDisplaySettings m_settings;
  CRecordingDC m_measure;
  int32_t m_running = 0;
};

// The children's boxes in child order. useA chooses between the two boxes an element has: true
// gives the place on the page, false the place set by the flowed arrangement.
std::vector<RECT> Rects(const CElementContainer& parent, bool useA = true) {
  std::vector<RECT> rects;
  for (int32_t i = 0; i < parent.GetChildCount(); ++i) {
    rects.push_back(parent.GetChild(i)->GetRect(useA));
  }
  return rects;
}

// The "rst" text of the children in order, read after the punctuation tables have been applied.
std::vector<CString> Texts(const CElementContainer& parent) {
  std::vector<CString> texts;
  for (int32_t i = 0; i < parent.GetChildCount(); ++i) {
    texts.push_back(parent.GetChild(i)->GetAttribute(u"rst"));
  }
  return texts;
}

// Null when the child is missing or is not a glyph, such as a note's mark. Callers use the result
// unchecked, so they must pass the index of a glyph and count the marks before it.
CGlyphElement* GlyphAt(const CElementContainer& parent, int32_t index) {
  CPageElement* child = parent.GetChild(index);
  return child != nullptr && child->GetType() == kElementGlyph ? static_cast<CGlyphElement*>(child) : nullptr;
}

// The unit may be longer than one UTF-16 unit; a count of zero or less gives an empty text.
std::u16string Repeat(const char16_t* unit, int count) {
  std::u16string text;
  for (int i = 0; i < count; ++i) text += unit;
  return text;
}

// The step is the box length divided by the cells, and the cell is the step capped at the column's
// width. Ten cells in 1000 give a step of 100 but a cell of 50, which leaves gaps; compact caps
// the step as well, so the cells touch.
TEST_F(SegmentLayoutTest, VerticalCellsFillTheBoxAndCompactKeepsThemSquare) {
  struct Case {
    int count;
    const char16_t* mode;
    int32_t cell;
    int32_t advance;
  };
  const Case cases[] = {{20, u"", 50, 50}, {40, u"", 25, 25}, {10, u"", 50, 100}, {10, u"COMPACT", 50, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    auto segment = Lay(u"<segment pos=\"0,0,50,1000\" mode=\"" + std::u16string(c.mode) + u"\">" +
                       Repeat(u"天", c.count) + u"</segment>");
    // Fatal on purpose: the lines below read children 0 and 1 without a null check.
    ASSERT_EQ(segment->GetChildCount(), c.count);
    EXPECT_EQ(segment->GetCellSize(), c.cell);
    const RECT first = segment->GetChild(0)->GetRect(true);
    const RECT second = segment->GetChild(1)->GetRect(true);
    EXPECT_EQ(first.bottom - first.top, c.cell);
    EXPECT_EQ(second.top - first.top, c.advance);
    // Narrow cells are centred across the column.
    EXPECT_EQ(first.left, (50 - c.cell) / 2);
    // Both margins use whole-number division, so an odd remainder goes to the box. For a cell of
    // 25 the margin is 25 / 2 = 12 and the box runs from 12 to 38, 26 across although it is 25
    // long.
    EXPECT_EQ(first.right, 50 - (50 - c.cell) / 2);
  }
}

// Covers the half cell in the middle of a column, and a column whose text is shorter than its box.
TEST_F(SegmentLayoutTest, PunctuationTakesHalfACellAndBottomAlignmentEndsAtTheBottom) {
  // 3 cells and a half in 350: the cell is 100; the stop's box is the column's width and half a
  // cell long, and the next box starts where it ends.
  auto segment = Lay(u"<segment pos=\"0,0,100,350\">天地，玄</segment>");
  EXPECT_EQ(Rects(*segment),
            (std::vector<RECT>{{0, 0, 100, 100}, {0, 100, 100, 200}, {0, 200, 100, 250}, {0, 250, 100, 350}}));

  // Compact cells of 50 use 500 of the 1000 units. Bottom alignment puts the other 500 before the
  // first cell, so the last one ends exactly at 1000.
  auto bottom =
      Lay(u"<segment pos=\"0,0,50,1000\" mode=\"compact\" align=\"bottom\">" + Repeat(u"天", 10) + u"</segment>");
  EXPECT_EQ(bottom->GetChild(0)->GetRect(true), (RECT{0, 500, 50, 550}));
  EXPECT_EQ(bottom->GetChild(9)->GetRect(true), (RECT{0, 950, 50, 1000}));
}

// Boxes and source positions advance by different rules. Five cells of 50 are laid out, but only
// the four that make a glyph take a position, and a surrogate pair takes one, not two.
TEST_F(SegmentLayoutTest, SourcePositionsCountCellsNotUnits) {
  m_running = 5;
  // U+4DBB holds a cell but makes no glyph; a surrogate pair is one glyph; a lone surrogate does
  // not reach the layout (the parser reads it as U+FFFD), which makes one glyph.
  auto segment = Lay(u"<segment pos=\"0,0,50,250\">天\u4DBB\U00020000地\xD800</segment>");
  EXPECT_EQ(Texts(*segment), (std::vector<CString>{u"天", u"\U00020000", u"地", u"\uFFFD"}));
  // The gap from 50 to 100 is the cell held by U+4DBB.
  EXPECT_EQ(Rects(*segment),
            (std::vector<RECT>{{0, 0, 50, 50}, {0, 100, 50, 150}, {0, 150, 50, 200}, {0, 200, 50, 250}}));
  std::vector<int32_t> positions;
  for (int32_t i = 0; i < segment->GetChildCount(); ++i) positions.push_back(GlyphAt(*segment, i)->GetPosition());
  // Starting at 5, the four glyphs take 5 to 8 and leave 9 for the next segment. The skipped cell
  // uses no number.
  EXPECT_EQ(positions, (std::vector<int32_t>{5, 6, 7, 8}));
  EXPECT_EQ(m_running, 9);

  // "orvi.pos" sets the running position; the first "__offset" is the start position.
  m_running = 0;
  // Two independent counters are at work. The glyph positions go 0, then 20 after the jump, and
  // end at 21; the start position is taken from the first offset, 40, and the later 99 does not
  // replace it.
  auto jumped =
      Lay(u"<segment pos=\"0,0,50,300\"><__offset value=\"40\"/>天<orvi.pos n=\"20\"/>"
          u"<__offset value=\"99\"/>地</segment>");
  EXPECT_EQ(GlyphAt(*jumped, 0)->GetPosition(), 0);
  EXPECT_EQ(GlyphAt(*jumped, 1)->GetPosition(), 20);
  EXPECT_EQ(jumped->GetStartPosition(), 40);
  EXPECT_EQ(m_running, 21);
}

// A note becomes a child between its neighbours without moving them on the page, so child indexes
// and cell indexes differ after it.
TEST_F(SegmentLayoutTest, NotesBecomeEighteenUnitEmphasisMarksBesideTheCell) {
  auto column = Lay(u"<segment pos=\"100,0,150,100\">天<note>注orvi.emphersize</note>地</segment>");
  ASSERT_EQ(column->GetChildCount(), 3);
  CPageElement* mark = column->GetChild(1);
  ASSERT_EQ(mark->GetType(), kElementEmphasisMark);
  // The mark starts 8 units inside the column's right edge, 150 - 8 = 142, and 10 units below the
  // point the text has reached, 50 + 10 = 60. Its sides are 18 long.
  EXPECT_EQ(mark->GetRect(true), (RECT{142, 60, 160, 78}));
  // Until a flowed arrangement runs, both boxes of the mark are the same.
  EXPECT_EQ(mark->GetRect(false), (RECT{142, 60, 160, 78}));
  EXPECT_EQ(mark->GetAttribute(u"content"), u"注orvi.emphersize");
  EXPECT_TRUE(static_cast<CEmphasisMark*>(mark)->IsEmphasised());
  EXPECT_EQ(column->GetChild(2)->GetRect(true), (RECT{100, 50, 150, 100}));  // the note takes no cell

  // The whole text "天注地" is 300 wide at height 100: the font height is 200 × 100 / 300.
  auto line = Lay(u"<segment pos=\"0,0,200,50\">天<note>注</note>地</segment>", true);
  ASSERT_EQ(line->GetChildCount(), 3);
  EXPECT_EQ(line->GetChild(0)->GetRect(true), (RECT{0, 0, 66, 50}));
  // The horizontal form swaps the axes: 66 + 10 = 76 along the line, and 50 - 8 = 42 down from the
  // top, so the mark hangs 10 units below the box.
  EXPECT_EQ(line->GetChild(1)->GetRect(true), (RECT{76, 42, 94, 60}));
  EXPECT_FALSE(static_cast<CEmphasisMark*>(line->GetChild(1))->IsEmphasised());
  // The note's text counts when the font is fitted but takes no room on the line, so the two
  // glyphs of 66 end at 132, short of the 200 available.
  EXPECT_EQ(line->GetChild(2)->GetRect(true), (RECT{66, 0, 132, 50}));
}

// A band needs a start and an end, and only vertical text gets one.
TEST_F(SegmentLayoutTest, MarkElementsGiveABandLeftOfTheColumn) {
  auto segment =
      Lay(u"<segment pos=\"0,0,30,300\">天<mark state=\"start\" type=\"single\" val=\"v\"/>地玄黄"
          u"<mark state=\"end\"/>宇宙<mark state=\"end\"/>洪荒日月</segment>");
  ASSERT_EQ(segment->GetMarkLines().size(), 1u);  // an end without a start adds nothing
  const CMarkLine& line = segment->GetMarkLines()[0];
  EXPECT_EQ(line.value, u"v");
  EXPECT_EQ(line.kind, u"single");
  // Ten cells in 300 give a step of 30. The start stands after one cell, at 30, and the end after
  // four, at 120; the band is drawn in by 5 at both ends and lies in the 8 units left of the
  // column.
  EXPECT_EQ(line.rect, (RECT{-8, 35, 0, 115}));

  // The finishing pass moves the band with the sheet.
  CPageRoot root;
  auto* sheet = Add<TestSheet>(&root, {1000, 20, 1300, 400});
  // The segment's ownership passes to the sheet here, so the test goes on through the returned
  // pointer.
  CTextSegment* placed = sheet->AddChild(std::move(segment));
  placed->Arrange(kArrangeFinish, 0, 0, 0);
  // The sheet's corner at 1000, 20 is added to the band: -8 becomes 992 and 35 becomes 55.
  EXPECT_EQ(placed->GetMarkLines()[0].rect, (RECT{992, 55, 1000, 135}));

  auto horizontal =
      Lay(u"<segment pos=\"0,0,300,30\">天<mark state=\"start\"/>地<mark state=\"end\"/></segment>", true);
  EXPECT_TRUE(horizontal->GetMarkLines().empty());
}

// A picture's length along the column is either its fixed height or its number of cells, and the
// fixed part is taken off before the rest is shared out.
TEST_F(SegmentLayoutTest, PictureCellsTakeTheirHeightOrTheirNumberOfCells) {
  // 120 units fixed and 3 cells in 1000: the step is (1000 - 120) × 2 / 6, the cell the width.
  auto segment =
      Lay(u"<segment pos=\"0,0,40,1000\"><char type=\"image\" id=\"p1\" height=\"120\"/>天"
          u"<char type=\"image\" id=\"p2\" number=\"2\"/></segment>");
  // The step is about 293 and the cell 40. The character starts at 120, the second picture at 120
  // + 293 = 413, and its two cells make a box of 2 × 40 = 80, not two steps.
  EXPECT_EQ(Rects(*segment), (std::vector<RECT>{{0, 0, 40, 120}, {0, 120, 40, 160}, {0, 413, 40, 493}}));
  EXPECT_EQ(GlyphAt(*segment, 0)->GetPictureName(), u"p1");
  EXPECT_EQ(GlyphAt(*segment, 0)->GetFlags(), kCharImage);
  EXPECT_TRUE(GlyphAt(*segment, 2)->IsPictureCell());
  // A picture takes one source position even when it covers several cells.
  EXPECT_EQ(GlyphAt(*segment, 2)->GetPosition(), 2);

  // Pictures alone in horizontal text have no text to fit: the cells are as high as the box.
  auto pictures = Lay(u"<segment pos=\"0,0,300,40\"><char type=\"image\" id=\"p\" number=\"2\"/></segment>", true);
  EXPECT_EQ(Rects(*pictures), (std::vector<RECT>{{0, 0, 80, 40}}));
  EXPECT_EQ(pictures->GetCellSize(), 40);
}

// Nested groups add their codes together, and a group's code ends with its element, so the last
// character has none.
TEST_F(SegmentLayoutTest, GroupsAddTheirCodeAndOneCellCharactersKeepTheirWholeText) {
  auto segment =
      Lay(u"<segment pos=\"0,0,50,400\"><char type=\"rotate90\">天<char type=\"decorator\" "
          u"param=\"┏口\">木</char></char><char type=\"composite\">子女</char><char type=\"unknown\">x"
          u"</char><match><char type=\"bound_circle\">一</char></match>地</segment>");
  ASSERT_EQ(segment->GetChildCount(), 5);
  EXPECT_EQ(segment->GetCellSize(), 50);  // 5 cells: the unknown char takes none
  const CGlyphElement* decorated = GlyphAt(*segment, 1);
  EXPECT_EQ(GlyphAt(*segment, 0)->GetFlags(), kCharRotate90);
  EXPECT_EQ(decorated->GetFlags(), kCharRotate90 + kCharDecorator);
  EXPECT_EQ(decorated->GetValue(), u"┏口");
  EXPECT_EQ(GlyphAt(*segment, 2)->GetFlags(), kCharComposite);
  // The composite's two characters share one cell and one glyph, which keeps both as its source
  // text.
  EXPECT_EQ(GlyphAt(*segment, 2)->GetSourceText(), u"子女");
  EXPECT_EQ(GlyphAt(*segment, 3)->GetFlags(), kCharMatch + kCharBoundCircle);
  EXPECT_EQ(GlyphAt(*segment, 4)->GetFlags(), 0);
  EXPECT_TRUE(GlyphAt(*segment, 4)->GetValue().IsEmpty());
  // Five cells in 400 give a step of 80, so the fifth starts at 4 × 80 = 320 and is 50 long.
  EXPECT_EQ(segment->GetChild(4)->GetRect(true), (RECT{0, 320, 50, 370}));
}

// Table 0 maps towards horizontal forms and table 1 towards vertical ones; the direction of the
// text decides which is used for plain characters.
TEST_F(SegmentLayoutTest, PunctuationTablesMapTheTextOfEachDirection) {
  // The parentheses zero the whole table, so only the entries assigned below differ from zero.
  CPunctMap toHorizontal(new uint16_t[kPunctMapSize]());
  CPunctMap toVertical(new uint16_t[kPunctMapSize]());
  toHorizontal[u'v'] = u'h';
  toVertical[u'h'] = u'v';
  toVertical[u'-'] = u'\u3002';  // becomes a stop, which takes half a cell
  m_settings.SetPunctuationTable(0, std::move(toHorizontal));
  m_settings.SetPunctuationTable(1, std::move(toVertical));

  auto column = Lay(u"<segment pos=\"0,0,100,250\">h-h<char type=\"composite\">v</char></segment>");
  // Plain characters in the column go through the vertical table, while the composite's v comes
  // out as h, from the horizontal one.
  EXPECT_EQ(Texts(*column), (std::vector<CString>{u"v", u"\u3002", u"v", u"h"}));
  EXPECT_EQ(column->GetCellSize(), 71);  // 4 cells, one of them half, in 250: 250 × 2 / 7
  auto line = Lay(u"<segment pos=\"0,0,300,100\">v</segment>", true);
  EXPECT_EQ(Texts(*line), (std::vector<CString>{u"h"}));
}

// A hit is given in UTF-16 units but a run in children, so each glyph's source length is needed to
// turn one into the other.
TEST_F(SegmentLayoutTest, HitsBecomeRunsThroughTheSourceLengthOfEachGlyph) {
  struct Case {
    int32_t pos;
    int32_t len;
    int32_t first;  // -1: no run
    int32_t count;
  };
  // The characters 甲 𠀀 乙 丙 start at 100, 101, 103 and 104 in UTF-16 units.
  const Case cases[] = {
      {100, 1, 0, 1},  {101, 2, 1, 1},  {101, 3, 1, 2},   {99, 2, 0, 1},
      {90, 100, 0, 4}, {104, 5, 3, 1},  {102, 1, 1, 1},  // inside the pair: the whole character
      {98, 2, -1, 0},                                    // ends where the segment starts
      {105, 1, -1, 0}, {100, 0, -1, 0}, {100, -3, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pos << "+" << c.len);
    // m_running is not reset between the cases and grows by 4 each time. The expected runs stay
    // the same because hits are placed by the start position of 100.
    auto segment = Lay(u"<segment pos=\"0,0,50,400\"><__offset value=\"100\"/>甲\U00020000乙丙</segment>", false,
                       {{1, c.pos, c.len}});
    const auto& runs = segment->GetMatchEntries();
    if (c.first < 0) {
      EXPECT_TRUE(runs.empty());
      continue;
    }
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].element, segment->GetChild(c.first));
    EXPECT_EQ(runs[0].count, c.count);
    for (int32_t i = 0; i < segment->GetChildCount(); ++i) {
      // The run is half open: first is inside, first + count is not. Glyphs outside it are checked
      // too, so a flag that spreads too far fails the test.
      const bool inside = i >= c.first && i < c.first + c.count;
      EXPECT_EQ(GlyphAt(*segment, i)->GetFlags() & kCharMatch, inside ? kCharMatch : 0) << i;
    }
  }
  // Without a start position the hits cannot be placed.
  auto unplaced = Lay(u"<segment pos=\"0,0,50,400\">甲乙</segment>", false, {{1, 0, 1}});
  EXPECT_TRUE(unplaced->GetMatchEntries().empty());
}

// Runs come from two sources, match elements and hits. The same stretch is entered once, and a
// match element without glyphs gives no run.
TEST_F(SegmentLayoutTest, MatchElementsAndHitsShareRunsAndPicturesStayPictures) {
  auto segment =
      Lay(u"<segment pos=\"0,0,50,400\"><__offset value=\"0\"/>甲<char type=\"image\" id=\"p\"/>乙"
          u"<match>丙丁</match><match/><match><orvi.pos n=\"7\"/></match></segment>",
          false, {{1, 2, 2}, {2, 0, 2}});
  const auto& runs = segment->GetMatchEntries();
  ASSERT_EQ(runs.size(), 2u);  // the hit over 丙丁 repeats the match element's run
  EXPECT_EQ(runs[0].element, segment->GetChild(3));
  // The picture has no source units, so 甲 is 0, 乙 1, 丙 2 and 丁 3. The hit at 2 with length 2
  // therefore covers the same two glyphs as the match element.
  EXPECT_EQ(runs[0].count, 2);
  EXPECT_EQ(runs[1].element, segment->GetChild(0));
  // The hit at 0 with length 2 covers children 0 and 2, and since a run is one unbroken stretch of
  // children it also takes the picture at 1.
  EXPECT_EQ(runs[1].count, 3);  // the picture after 乙 falls inside
  const CGlyphElement* picture = GlyphAt(*segment, 1);
  EXPECT_EQ(picture->GetFlags(), kCharImage | kCharMatch);
  EXPECT_TRUE(picture->IsPictureCell());
  EXPECT_EQ(GlyphAt(*segment, 3)->GetFlags(), kCharMatch);  // the flag is not added twice
}

// Follows one segment through the flowed, page-layout and finishing passes, each of which changes
// a different part of its state.
TEST_F(SegmentLayoutTest, ArrangementPlacesTheFlowedCellsAndHandsRunsToThePage) {
  CPageRoot root;
  auto* sheet = Add<TestSheet>(&root, {0, 0, 1000, 1000});
  auto* block = Add<TestBlock>(sheet, {0, 0, 1000, 1000});
  auto* row = Add<TestRow>(block, {100, 0, 150, 100});
  CTextSegment* segment = row->AddChild(
      Lay(u"<segment pos=\"100,0,150,100\"><__offset value=\"0\"/>天<note>n</note>地</segment>", false, {{1, 1, 1}}));

  // Starts the flowed boxes at x 10 with the baseline at y 200; the page boxes are left alone, as
  // the last check of this step shows.
  segment->Arrange(kArrangeFlowed, 10, 200, 0);
  // Each child stands on the baseline; a note's mark keeps its 18 units.
  EXPECT_EQ(Rects(*segment, false), (std::vector<RECT>{{10, 150, 60, 200}, {60, 182, 78, 200}, {78, 150, 128, 200}}));
  // The segment's flowed box spans its children and reaches 5 above the tallest one: 200 - 50 - 5
  // = 145.
  EXPECT_EQ(segment->GetRect(false), (RECT{10, 145, 128, 200}));
  EXPECT_EQ(segment->GetChild(1)->GetRect(true), (RECT{142, 60, 160, 78}));

  segment->Arrange(kArrangePageLayout, 5, 0, 0);
  // Page layout shifts the page boxes of the segment and its children by the 5 given for x.
  EXPECT_EQ(segment->GetChild(2)->GetRect(true), (RECT{105, 50, 155, 100}));
  EXPECT_EQ(segment->GetRect(true), (RECT{105, 0, 155, 100}));

  // The page's match list is read only after the finishing pass has gone down from the root. The
  // hit at source position 1 is 地, since the note's mark before it has no source length.
  root.Arrange(kArrangeFinish, 0, 0, 0);
  ASSERT_EQ(root.GetMatchCount(), 1);
  EXPECT_EQ(root.GetMatch(MatchOperation::kFirst)->element, segment->GetChild(2));
  EXPECT_EQ(root.GetMatch(MatchOperation::kFirst)->count, 1);

  // An empty segment spans nothing and reaches 5 above the baseline.
  auto empty = Lay(u"<segment pos=\"0,0,10,10\"/>");
  empty->Arrange(kArrangeFlowed, 3, 50, 0);
  EXPECT_EQ(empty->GetRect(false), (RECT{3, 45, 3, 50}));
}

// The brackets go around whatever text is returned, so a note with nothing highlighted gives an
// empty text rather than an empty pair of brackets.
TEST_F(SegmentLayoutTest, TextOfNotesIsBracketedAndEmptyNotesGiveNothing) {
  auto body = Lay(u"<segment pos=\"0,0,50,400\" type=\"B\">天地</segment>");
  auto note = Lay(u"<segment pos=\"0,0,50,400\" type=\"N\">天地</segment>");
  EXPECT_EQ(body->GetText(false), u"天地");
  EXPECT_EQ(note->GetText(false), u"〖天地〗");
  EXPECT_TRUE(note->GetText(true).IsEmpty());
  note->GetChild(1)->SetHighlight(1);
  EXPECT_EQ(note->GetText(true), u"〖地〗");
  EXPECT_EQ(note->GetAttribute(u"type"), u"N");
}

// Text attributes come back as written, while the id is set by a call.
TEST_F(SegmentLayoutTest, AttributesAndSelectedPositions) {
  auto segment =
      Lay(u"<segment pos=\"0,0,50,400\" type=\"B\" image_pos=\"60,70\" char_pos=\"0,50\" page=\"3\" "
          u"max_height=\"30\"><orvi.pos n=\"10\"/>天<note>n</note>地玄</segment>");
  EXPECT_EQ(segment->GetAttribute(u"image_pos"), u"60,70");
  EXPECT_EQ(segment->GetAttribute(u"char_pos"), u"0,50");
  EXPECT_EQ(segment->GetAttribute(u"page"), u"3");
  EXPECT_EQ(segment->GetMaxHeight(), 30);
  segment->SetId(4);
  EXPECT_EQ(segment->GetAttribute(u"id"), u"4");
  for (int32_t i : {1, 3}) segment->GetChild(i)->SetHighlight(1);  // the note's mark and 玄
  // The jump gives 天, 地 and 玄 the positions 10, 11 and 12. The highlighted mark has no source
  // position and adds nothing.
  EXPECT_EQ(segment->CollectSelectedPositions(), (std::vector<int32_t>{12}));
}

// Only the coordinate along the text decides. A point before the first cell or after the last goes
// to that cell, and a point in a gap gives the segment itself.
TEST_F(SegmentLayoutTest, HitTestFindsTheCellAlongTheLine) {
  TestBlock column(u"vtext");
  // Three cells spread over 1000: 0-50, 333-383, 666-716.
  CTextSegment* segment = column.AddChild(Lay(u"<segment pos=\"0,0,50,1000\">天地玄</segment>"));
  EXPECT_EQ(segment->HitTest(25, -5, true), segment->GetChild(0));
  EXPECT_EQ(segment->HitTest(25, 2000, true), segment->GetChild(2));
  EXPECT_EQ(segment->HitTest(25, 350, true), segment->GetChild(1));
  EXPECT_EQ(segment->HitTest(25, 200, true), segment);  // between cells
  segment->Arrange(kArrangeFlowed, 0, 100, 0);          // B: 0-50, 50-100, 100-150 along x
  // The flowed cells lie between y 50 and 100, yet y 0 still finds the second one, because x alone
  // is compared.
  EXPECT_EQ(segment->HitTest(60, 0, false), segment->GetChild(1));
  EXPECT_EQ(segment->HitTest(-1, 0, false), segment->GetChild(0));

  TestBlock lines(u"htext");
  CTextSegment* line = lines.AddChild(Lay(u"<segment pos=\"0,0,300,50\">天地玄</segment>", true));
  // The glyphs are 300 × 100 / 300 = 100 wide, so x 150 lies in the middle one, however far y is
  // from the line.
  EXPECT_EQ(line->HitTest(150, 999, true), line->GetChild(1));
  EXPECT_EQ(line->HitTest(400, 0, true), line->GetChild(2));

  auto empty = Lay(u"<segment pos=\"0,0,10,10\"/>");
  // With no children there is no first or last cell to fall back on, so the segment is the answer.
  EXPECT_EQ(empty->HitTest(5, 5, true), empty.get());
}

// Uses missing boxes and numbers at the ends of the 32-bit range. Beyond a child count of at least
// one, the results are not checked; the calls have to return.
TEST_F(SegmentLayoutTest, DegenerateSegmentsLayOutWithoutFaults) {
  m_running = 3;
  // No cells: no children, and the running position stays.
  auto none =
      Lay(u"<segment pos=\"0,0,10,10\"><orvi.pos n=\"50\"/><char type=\"unknown\"/>"
          u"<mark state=\"start\"/></segment>");
  EXPECT_EQ(none->GetChildCount(), 0);
  // The jump to 50 is not written back, because a segment without cells leaves the caller's
  // position as it was.
  EXPECT_EQ(m_running, 3);
  EXPECT_EQ(none->GetCellSize(), 0);

  const std::u16string hostile[] = {
      u"<segment>天地</segment>",  // no box
      u"<segment pos=\"0,0,50,100\"><char type=\"image\" height=\"2147483647\"/>天</segment>",
      u"<segment pos=\"0,0,50,100\"><char type=\"image\" number=\"2147483647\"/>"
      u"<char type=\"image\" number=\"2147483647\"/>天</segment>",
      u"<segment pos=\"-2147483648,-2147483648,2147483647,2147483647\">天<note/>地</segment>",
      u"<segment pos=\"2147483600,2147483600,2147483647,2147483647\"><__offset value=\"2147483647\"/>天<note/>"
      u"<mark state=\"start\"/>地<mark state=\"end\"/></segment>",
  };
  for (const std::u16string& xml : hostile) {
    SCOPED_TRACE(CString(xml).ToUtf8());
    for (const bool horizontal : {false, true}) {
      // One below the largest 32-bit value: the first glyph fits, the second takes the last
      // number, and the position after it would pass the range.
      m_running = 2147483646;
      // The end of the hit, its position plus its length, also lies beyond 32 bits.
      auto segment = Lay(xml, horizontal, {{1, 2147483600, 2147483647}});
      EXPECT_GE(segment->GetChildCount(), 1);
      segment->Arrange(kArrangeFlowed, 2147483600, 2147483600, 0);
      segment->Arrange(kArrangePageLayout, -2147483647, 0, 0);
    }
  }
}

// Takes the overload without an environment, so the widths come from a real font. Only relations
// between the boxes are checked, with a tolerance for the total width.
TEST_F(SegmentLayoutTest, HorizontalTextIsMeasuredInTheDisplayFaceByDefault) {
  CXmlDocumentPtr doc = CXmlDocument::ParseText(u"<segment pos=\"0,0,400,100\">天地玄黄</segment>");
  auto segment = CreateTextSegment(true, doc->GetDocumentElement(), &m_running, {});
  const std::vector<RECT> rects = Rects(*segment);
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rects[0].left, 0);
  for (size_t i = 1; i < rects.size(); ++i) {
    // Each box starts exactly where the one before ends, so rounding leaves neither gaps nor
    // overlaps.
    EXPECT_EQ(rects[i].left, rects[i - 1].right);
    EXPECT_GT(rects[i].right, rects[i].left);
  }
  EXPECT_NEAR(rects.back().right, 400, 12);  // the whole text fits the box
  EXPECT_LE(segment->GetCellSize(), 100);
}

// Through the page builder: hits become the root's match list on the right cells, across a
// surrogate pair, a note's mark and segment boundaries, and the walk follows the page order.
TEST(PageMatches, HitsOfAPageWalkInReadingOrder) {
  // This test has no fixture, so the suite's set-up does not run for it.
  EnsureGuiApplication();
  const CHitList hits = {{1, 0, 1}, {2, 1, 3}, {3, 4, 2}, {4, 8, 1}};
  const auto root = BuildPageTree(
      u"<page width='600' height='400'><block type='vtext' pos='0,0,600,400'>"
      u"<row pos='500,0,550,400'><segment pos='500,0,550,300' type='B'><__offset value='0'/>"
      u"甲\U00020000乙<note>n</note>丙</segment><segment pos='500,300,550,400' type='N'><__offset value='5'/>"
      u"注文</segment></row><row pos='400,0,450,400'><segment pos='400,0,450,400' type='B'>"
      u"<__offset value='7'/>丁戊</segment></row></block></page>",
      hits, CPageSource{}, 1);
  ASSERT_NE(root, nullptr);
  std::vector<std::pair<CString, int32_t>> walked;
  // The first request puts the list's cursor at the start, and each next one moves it until null
  // is returned after the last entry.
  for (const CMatchEntry* entry = root->GetMatch(MatchOperation::kFirst); entry != nullptr;
       entry = root->GetMatch(MatchOperation::kNext)) {
    walked.emplace_back(entry->element->GetAttribute(u"rst"), entry->count);
  }
  // The second hit ends after 乙 and takes the note's mark behind it; the third spans two segments.
  EXPECT_EQ(walked, (std::vector<std::pair<CString, int32_t>>{
                        {u"甲", 1}, {u"\U00020000", 3}, {u"丙", 1}, {u"注", 1}, {u"戊", 1}}));
  // Running off the end leaves the cursor on the last entry, 戊, so stepping back gives the one
  // before it. A cursor past the end would have given 戊 again.
  EXPECT_EQ(root->GetMatch(MatchOperation::kPrevious)->element->GetAttribute(u"rst"), u"注");
}

}  // namespace
