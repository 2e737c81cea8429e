// Drawing of the page tree on the recording context: which pass draws what, the colour rules,
// and the geometry of outlines, marks, captions and composed characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "page/display_settings.h"
#include "page/emphasis_mark.h"
#include "page/glyph_draw.h"
#include "page/glyph_element.h"
#include "page/glyph_rasterizer.h"
#include "page/marker_element.h"
#include "page/page_block.h"
#include "page/page_builder.h"
#include "page/page_sheet.h"
#include "page/picture_test_support.h"
#include "page/segment_draw.h"
#include "page/segment_element.h"
#include "page/test_page_tree.h"
#include "page/text_row.h"
#include "platform/gui/gui_application.h"
#include "platform/gui/recording_dc.h"

namespace {

// Shorthand for the page-layout arrangement flag. Where a case passes 0 instead, the element draws
// in the flowed arrangement.
constexpr int32_t kA = kDrawArrangementA;
// A clip wide enough to meet every rectangle in these tests, even zoomed ones, so a missing record
// comes from the pass or a rule and not from clipping.
const RECT kEverything{-100000, -100000, 100000, 100000};

// The tests share one pattern: build a tree, draw it on the recording context, then compare the
// records as structures or as their one-line descriptions. Records pile up across draws, so m_dc
// is cleared before each draw that is checked.
class PageDrawTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }
  // Every test starts from the built-in colours.
  void SetUp() override { CDisplaySettings::ReleaseInstance(); }
  // The settings object is shared by the whole process. Dropping it here keeps a caption code page
  // set by one test from reaching the next.
  void TearDown() override { CDisplaySettings::ReleaseInstance(); }

  // The page count 9 and the final argument 3 are the numbers that come back in captions as
  // 第3页/共9页. The source points at the fixture's m_pictures, so replies registered there answer
  // picture requests.
  std::unique_ptr<CPageRoot> Build(std::u16string_view xml, const CString& title = u"lib//BK/chap/12") {
    CPageSource source;
    source.doi = u"BK";
    source.title = title;
    source.pageCount = 9;
    source.connection = &m_pictures;
    return BuildPageTree(xml, CHitList{}, source, 3);
  }

  // Keeps drawing order, so front() is the first matching stroke. Searching with rfind from
  // position 0 accepts a match at the very start of the line and nowhere else.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const std::string& line : m_dc.Describe()) {
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
  }
  // The pointers lead into the recorder's own records, so they must be used before the next Clear
  // or draw. They do outlive the returned vector, which is why Texts().back() can be kept.
  std::vector<const CDrawRecord*> Texts() const {
    std::vector<const CDrawRecord*> texts;
    for (const CDrawRecord& r : m_dc.GetRecords()) {
      if (r.kind == CDrawRecord::kText) texts.push_back(&r);
    }
    return texts;
  }

  orvi::test::CPictureSource m_pictures;
  CRecordingDC m_dc;
};

// Both casts are unchecked: the element must be a container, and so must the child before its
// container methods are used. An index out of range gives null.
CElementContainer* Child(CPageElement* element, int32_t index) {
  return static_cast<CElementContainer*>(static_cast<CElementContainer*>(element)->GetChild(index));
}

// Searches depth first and tests the element before its children, so the result is the first match
// in document order, or null.
CPageElement* FirstOfType(CPageElement* element, ElementType type) {
  if (element->GetType() == type) return element;
  // These three types are leaves. They must be turned away before the cast below, which would
  // treat them as containers.
  if (element->GetType() == kElementGlyph || element->GetType() == kElementEmphasisMark ||
      element->GetType() == kElementMarker) {
    return nullptr;
  }
  auto* container = static_cast<CElementContainer*>(element);
  for (int32_t i = 0; i < container->GetChildCount(); ++i) {
    if (CPageElement* found = FirstOfType(container->GetChild(i), type)) return found;
  }
  return nullptr;
}

// A vertical page: a block of three rows, a note, a page-start mark and a zigzag mark band.
constexpr char16_t kVerticalPage[] =
    uR"(<page width="600" height="300" no="12">
  <block type="vtext" no="1" pos="300,0,600,300">
    <row no="1" pos="500,0,600,300"><segment type="B" pos="540,0,580,300" page="12"
      >天<note>注</note>地<mark type="wave" state="start"/>玄黃<mark state="end"/></segment></row>
    <row no="2" pos="400,0,500,300"><segment type="B" pos="440,0,480,300">宇宙</segment></row>
    <row no="3" pos="300,0,400,300"><segment type="B" pos="340,0,380,300">洪荒</segment></row>
  </block>
  <line pos="10,10,590,290" width="2"/>
</page>)";

// Draw's return value tells whether the element takes part in a pass: a glyph answers 1 in pass
// 13, and marks and markers answer 1 in pass 14 with arrangement A. The first half checks this
// element by element, the second checks the sheet's combined drawing in pass 2.
TEST_F(PageDrawTest, EachElementDrawsOnlyInItsPasses) {
  auto root = Build(kVerticalPage);
  ASSERT_NE(root, nullptr);
  auto* sheet = static_cast<CPageSheet*>(root->GetChild(0));
  // The marker is added by hand because the page text has none. Its position 100,100 is the corner
  // of the black square looked for further down.
  sheet->AddMarker(CMarkerValues{100, 100, u"1", u"note", 0}, false);
  CPageElement* glyph = FirstOfType(root.get(), kElementGlyph);
  CPageElement* mark = FirstOfType(root.get(), kElementEmphasisMark);
  CPageElement* marker = FirstOfType(root.get(), kElementMarker);
  ASSERT_NE(glyph, nullptr);
  ASSERT_NE(mark, nullptr);
  struct Case {
    CPageElement* element;
    int32_t pass;
    int32_t flags;
    int32_t result;
    size_t records;  // > 0: something was drawn
  };
  const Case cases[] = {
      {glyph, 13, kA, 1, 1},  {glyph, 13, 0, 1, 1},  {glyph, 12, kA, 0, 0},  {glyph, 14, kA, 0, 0},
      {glyph, 23, kA, 0, 0},  {mark, 14, kA, 1, 1},  {mark, 14, 0, 0, 0},    {mark, 13, kA, 0, 0},
      {marker, 14, kA, 1, 1}, {marker, 14, 0, 0, 0}, {marker, 13, kA, 0, 0}, {marker, 12, kA, 0, 0},
  };
  // The context is emptied for each case, so the records counted belong to that single Draw call.
  for (const Case& c : cases) {
    m_dc.Clear();
    EXPECT_EQ(c.element->Draw(&m_dc, kEverything, c.pass, c.flags), c.result)
        << c.element->GetType() << " pass " << c.pass << " flags " << c.flags;
    // Compares presence only: a case with 1 in its records field accepts one record or several.
    EXPECT_EQ(m_dc.GetRecords().size() > 0, c.records > 0) << c.element->GetType() << " pass " << c.pass;
  }

  // The sheet in the text view: background, characters, frames and lines, marks, caption.
  m_dc.Clear();
  EXPECT_EQ(sheet->Draw(&m_dc, kEverything, 2, kA), 1);
  const std::vector<std::string> all = m_dc.Describe();
  ASSERT_FALSE(all.empty());
  // The page text gives a height of 300 but the background reaches 310. The extra thirtieth lies
  // below the text area, which is where the caption goes.
  EXPECT_EQ(all.front(), "fill 0,0,600,310 FFFFFF");
  EXPECT_EQ(Lines("ellipse").size(), 1u);                      // the note, once: only pass 14 draws it
  EXPECT_EQ(Lines("fill 100,100,110,110 000000").size(), 1u);  // the marker, unselected
  const std::vector<const CDrawRecord*> texts = Texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back()->text, u"第3页/共9页");
  // Characters are drawn once each (pass 13 only) and before the caption.
  EXPECT_EQ(texts.size(), 8u + 1u);

  // A picture page shows nothing in the flowed arrangement.
  sheet->SetPicturePage(true);
  m_dc.Clear();
  // The result 0, not just the lack of records, is checked: the sheet reports that it took no
  // part.
  EXPECT_EQ(sheet->Draw(&m_dc, kEverything, 2, 0), 0);
  EXPECT_TRUE(m_dc.GetRecords().empty());
}

// Runs the same page with and without the block's ignoreline attribute. With it, pass 12 gives
// neither outline nor separators; without it, their order and coordinates are compared exactly.
TEST_F(PageDrawTest, FramesSeparatorsAndFrameLinesFollowIgnoreline) {
  for (const bool ignore : {false, true}) {
    std::u16string xml(kVerticalPage);
    // The search text includes the attribute that follows, so it skips the page's no="12" and
    // finds the block's number first. Six characters, no="1", are replaced and the position stays
    // in place.
    if (ignore) xml.replace(xml.find(u"no=\"1\" pos"), 6, u"no=\"1\" ignoreline=\"1\"");
    auto root = Build(xml);
    ASSERT_NE(root, nullptr);
    m_dc.Clear();
    auto* sheet = static_cast<CPageSheet*>(root->GetChild(0));
    Child(sheet, 0)->Draw(&m_dc, kEverything, 12, kA);
    const std::vector<std::string> lines = Lines("line");
    if (ignore) {
      EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
      continue;
    }
    // The block's outline clockwise, then one separator on the left edge of each row but the last.
    const std::vector<std::string> expected = {
        "line 300,0-600,0 pen 0/1/808080",   "line 600,0-600,300 pen 0/1/808080", "line 600,300-300,300 pen 0/1/808080",
        "line 300,300-300,0 pen 0/1/808080", "line 500,0-500,300 pen 0/1/808080", "line 400,0-400,300 pen 0/1/808080"};
    // The rows start at x 500, 400 and 300. The first two give separators at 500 and 400, while
    // the last row's left edge is already the block's own side at 300.
    EXPECT_EQ(lines, expected);
    // The sheet's ruled lines with a pen of their width times the zoom; black when printing.
    root->SetZoom(2);
    m_dc.Clear();
    sheet->DrawFrameLines(&m_dc, 0x123456);
    // The ruled rectangle 10,10,590,290 doubles to 20,20,1180,580, and its width 2 becomes a pen
    // of 4. The colour is whatever the caller passes in.
    EXPECT_EQ(Lines("line").front(), "line 20,20-1180,20 pen 0/4/123456");
    m_dc.Clear();
    Child(sheet, 0)->Draw(&m_dc, kEverything, 12, kA | kDrawPrinting);
    // At zoom 2 the block's left edge 300 becomes 600. Printing uses a black pen 3 wide, against
    // the grey one-unit pen seen on the screen at zoom 1.
    EXPECT_EQ(Lines("line").front(), "line 600,0-1200,0 pen 0/3/000000");
  }
}

// Each case sets up several conditions at once, so the colours show which rule wins: printing,
// then selection, then match, then emendation, then the note colour of the flowed arrangement.
TEST_F(PageDrawTest, GlyphColoursFollowTheirRulesInOrder) {
  CPageRoot root;
  CSegmentTexts body{u"B", {}, {}, {}};
  CSegmentTexts note{u"N", {}, {}, {}};
  // Colours are COLORREF values, with blue in the high byte and red in the low one: 0x0000FF is
  // red, 0x00FFFF yellow, 0x800000 dark blue and 0x2A2AA5 brown.
  struct Case {
    const char* name;
    bool noteSegment;
    int32_t flags;
    bool selected;
    const char16_t* emendation;
    int32_t drawFlags;
    COLORREF background;
    COLORREF text;
    const char16_t* shown;
  };
  // An emendation equal to the character itself counts as none: 甲 emended to 甲 keeps black on
  // white. A real emendation changes the character shown in every case, even where a stronger rule
  // decides the colours.
  const Case cases[] = {
      {"printing a match", false, 1 + kCharMatch, true, u"乙", kA | kDrawPrinting, 0x000000, 0xFFFFFF, u"乙"},
      {"printing", false, 1, true, u"", kA | kDrawPrinting, 0xFFFFFF, 0x000000, u"甲"},
      {"selected before match", false, 1 + kCharMatch, true, u"乙", kA, 0x800000, 0xFFFFFF, u"乙"},
      {"match before emendation", false, 1 + kCharMatch, false, u"乙", kA, 0x00FFFF, 0x0000FF, u"乙"},
      {"emended", true, 1, false, u"乙", 0, 0x0000FF, 0x000000, u"乙"},
      {"emended to itself", false, 1, false, u"甲", kA, 0xFFFFFF, 0x000000, u"甲"},
      {"note in the flowed arrangement", true, 1, false, u"", 0, 0xFFFFFF, 0x2A2AA5, u"甲"},
      {"note in the page layout", true, 1, false, u"", kA, 0xFFFFFF, 0x000000, u"甲"},
      {"plain", false, 1, false, u"", kA, 0xFFFFFF, 0x000000, u"甲"},
  };
  // Every case hangs one more segment on the same root, but just its own glyph is drawn, so
  // earlier cases leave no trace in the records.
  for (const Case& c : cases) {
    auto* segment = root.AddChild(std::make_unique<CTextSegment>(RECT{0, 0, 50, 50}, 0, c.noteSegment ? note : body));
    auto* glyph = segment->AddChild(std::make_unique<CGlyphElement>(u"甲", c.flags, RECT{0, 0, 50, 50}, 0));
    glyph->SetMark(u"", c.emendation);
    glyph->SetHighlight(c.selected ? 1 : 0);
    m_dc.Clear();
    // Two colours that no rule uses. Finding them again after Draw proves that the glyph put the
    // context's colours back.
    m_dc.SetBkColor(0x111111);
    m_dc.SetTextColor(0x222222);
    glyph->Draw(&m_dc, kEverything, 13, c.drawFlags);
    const std::vector<const CDrawRecord*> texts = Texts();
    ASSERT_EQ(texts.size(), 1u) << c.name;
    EXPECT_EQ(texts[0]->bkColor, c.background) << c.name;
    EXPECT_EQ(texts[0]->textColor, c.text) << c.name;
    EXPECT_EQ(texts[0]->text, c.shown) << c.name;
    EXPECT_EQ(m_dc.GetBkColor(), 0x111111u) << c.name;  // restored
    EXPECT_EQ(m_dc.GetTextColor(), 0x222222u) << c.name;
  }
}

// Pass 23 replaces the characters of a matching run with one outline. Its place comes from the
// segment's boundary lists and the sheet's size, not from the glyph rectangles.
TEST_F(PageDrawTest, MatchRunsAreOutlinedOnThePagePicture) {
  for (const double zoom : {1.0, 2.0}) {
    for (const bool selected : {false, true}) {
      CPageRoot root;
      root.SetZoom(zoom);
      auto* sheet = root.AddChild(std::make_unique<CPageSheet>(1));
      sheet->SetBothRects(0, 0, 1000, 2000);
      // The boundaries are ten-thousandths of the sheet. Across 1000 units, 6000 and 7000 give x
      // 600 and 700; down 2000 units, the five values give y 0, 500, 1000, 1500 and 2000, one
      // interval for each of the four characters.
      auto* segment = sheet->AddChild(std::make_unique<CTextSegment>(
          RECT{0, 0, 50, 200}, 0, CSegmentTexts{u"B", u"6000,7000", u"0, 2500,5000,7500,10000", {}}));
      for (int32_t i = 0; i < 4; ++i) {
        // Characters 1 and 2 match and are neighbours, so they form one run from y 500 to 1500 and
        // not two boxes.
        const int32_t flags = i == 1 || i == 2 ? 1 + kCharMatch : 1;
        auto* glyph =
            segment->AddChild(std::make_unique<CGlyphElement>(u"字", flags, RECT{0, 50 * i, 50, 50 * i + 50}, i));
        // Selecting one character of the run is enough to turn the whole outline from blue to red.
        if (selected && i == 2) glyph->SetHighlight(1);
      }
      m_dc.Clear();
      EXPECT_EQ(segment->Draw(&m_dc, kEverything, 23, kA), 1);
      const std::string pen = selected ? "pen 0/1/0000FF" : "pen 0/1/FF0000";
      const int z = static_cast<int>(zoom);
      // Four strokes clockwise from the top-left corner. The corners scale with the zoom while the
      // pen stays one wide.
      const std::vector<std::string> expected = {
          "line " + std::to_string(600 * z) + "," + std::to_string(500 * z) + "-" + std::to_string(700 * z) + "," +
              std::to_string(500 * z) + " " + pen,
          "line " + std::to_string(700 * z) + "," + std::to_string(500 * z) + "-" + std::to_string(700 * z) + "," +
              std::to_string(1500 * z) + " " + pen,
          "line " + std::to_string(700 * z) + "," + std::to_string(1500 * z) + "-" + std::to_string(600 * z) + "," +
              std::to_string(1500 * z) + " " + pen,
          "line " + std::to_string(600 * z) + "," + std::to_string(1500 * z) + "-" + std::to_string(600 * z) + "," +
              std::to_string(500 * z) + " " + pen};
      EXPECT_EQ(m_dc.Describe(), expected) << "zoom " << zoom;  // the characters are not drawn
    }
  }
  // A run past the picture boundaries, or a segment outside a sheet, outlines nothing.
  CPageRoot root;
  // The list 0,10000 holds one interval, enough for the single character below. The segment hangs
  // directly on the root, so there is no sheet whose size could turn the boundaries into
  // coordinates.
  auto* segment = root.AddChild(
      std::make_unique<CTextSegment>(RECT{0, 0, 50, 50}, 0, CSegmentTexts{u"B", u"0,10", u"0,10000", {}}));
  segment->AddChild(std::make_unique<CGlyphElement>(u"字", 1 + kCharMatch, RECT{0, 0, 50, 50}, 0));
  m_dc.Clear();
  segment->Draw(&m_dc, kEverything, 23, kA);
  EXPECT_TRUE(m_dc.GetRecords().empty());
}

// Separates three sizes that are easy to mix up: the cell, which follows the column; the font,
// which max_height caps; and the page-start mark, which ignores the zoom.
TEST_F(PageDrawTest, SegmentFontPageMarkAndMarkLines) {
  // A column 40 wide of 40-unit cells capped by max_height 30.
  auto root = Build(
      uR"(<page width="600" height="600" no="1"><block type="vtext" pos="0,0,600,600">
    <row pos="0,0,100,600"><segment type="B" pos="40,0,80,400" max_height="30" page="5">一二三四五六七八九十</segment></row>
    </block></page>)");
  ASSERT_NE(root, nullptr);
  auto* segment = static_cast<CTextSegment*>(FirstOfType(root.get(), kElementSegment));
  // The cap of 30 leaves the cell at 40, so it limits the font without moving the characters
  // closer together.
  ASSERT_EQ(segment->GetCellSize(), 40);
  for (const double zoom : {1.0, 2.0}) {
    root->SetZoom(zoom);
    m_dc.Clear();
    segment->Draw(&m_dc, kEverything, 13, kA);
    const std::vector<const CDrawRecord*> texts = Texts();
    ASSERT_EQ(texts.size(), 10u);
    EXPECT_EQ(texts[0]->font.GetHeight(), static_cast<int>(30 * zoom));
    // The page-start mark without a bitmap: a red outline 20 x 30 at the top-right corner.
    const int right = static_cast<int>(80 * zoom);
    // Just the mark's corner scales: it runs from x 80 to 100 at zoom 1 and from 160 to 180 at
    // zoom 2, staying 20 wide.
    EXPECT_EQ(Lines("line").front(),
              "line " + std::to_string(right) + ",0-" + std::to_string(right + 20) + ",0 pen 0/2/0000FF");
    // The third stroke is the bottom side, drawn from right to left, and so shows the mark's
    // height of 30.
    EXPECT_EQ(Lines("line")[2],
              "line " + std::to_string(right + 20) + ",30-" + std::to_string(right) + ",30 pen 0/2/0000FF");
  }

  // A mark band 8 x 100: 13 zigzag strokes, the last reaching below the band.
  m_dc.Clear();
  // Each stroke goes down by the band's width, here 8. Twelve strokes reach 96, still short of
  // 100, so a thirteenth is drawn and ends at 104.
  DrawZigzag(&m_dc, 0, 0, 8, 100);
  const std::vector<std::string> strokes = Lines("line");
  ASSERT_EQ(strokes.size(), 13u);
  EXPECT_EQ(strokes[0], "line 0,0-8,8 pen 0/1/000000");
  EXPECT_EQ(strokes[1], "line 8,8-0,16 pen 0/1/000000");
  EXPECT_EQ(strokes[12], "line 0,96-8,104 pen 0/1/000000");
  // A band of no width still ends.
  m_dc.Clear();
  DrawZigzag(&m_dc, 5, 0, 5, 1000000);
  EXPECT_TRUE(m_dc.GetRecords().empty());  // zero-length strokes draw nothing

  // The vertical page's band (type "wave") is a zigzag in the default colour, in arrangement A only.
  auto page = Build(kVerticalPage);
  CPageElement* first = FirstOfType(page.get(), kElementSegment);
  m_dc.Clear();
  first->Draw(&m_dc, kEverything, 14, kA);
  size_t wide = 0;
  // Adds one for each line drawn by a black pen two wide. The page-start mark is also two wide but
  // red, so it is not counted.
  for (const std::string& line : Lines("line")) wide += line.find("pen 0/2/000000") != std::string::npos;
  // More than two strokes rule out a plain straight line or a single bend.
  EXPECT_GT(wide, 2u);
  m_dc.Clear();
  first->Draw(&m_dc, kEverything, 14, 0);
  wide = 0;
  for (const std::string& line : Lines("line")) wide += line.find("pen 0/2/000000") != std::string::npos;
  EXPECT_EQ(wide, 0u);
}

// The printed caption is built from the title and the page count, the screen caption from the page
// number, the count and the interface language.
TEST_F(PageDrawTest, CaptionsOnTheScreenAndInPrint) {
  struct Case {
    const char16_t* title;
    const char16_t* printed;
  };
  // The part up to the double slash is dropped, then the first and last pieces between slashes are
  // kept: book/section/12 gives book and 12. With a single piece the first place stays empty,
  // which leaves the leading space.
  const Case cases[] = {
      {u"scheme//book/section/12", u"book 12 共9页"},
      {u"book/12", u"book 12 共9页"},
      {u"plain", u" plain 共9页"},
      {u"a//b", u" b 共9页"},
  };
  for (const Case& c : cases) {
    auto root = Build(kVerticalPage, c.title);
    auto* sheet = static_cast<CPageSheet*>(root->GetChild(0));
    EXPECT_EQ(sheet->GetCaption(true), c.printed);
    EXPECT_EQ(sheet->GetCaption(false), u"第3页/共9页");
  }
  // The screen's caption is in the interface language.
  const std::pair<int, const char16_t*> screenCaptions[] = {
      {950, u"第3頁/共9頁"}, {932, u"3/9ページ"}, {936, u"第3页/共9页"}};
  for (const auto& [codePage, caption] : screenCaptions) {
    // Set before the tree is built, so the expected text holds whether the setting is read while
    // building or when the caption is asked for.
    CDisplaySettings::GetInstance()->SetCaptionCodePage(codePage);
    auto root = Build(kVerticalPage, u"book/12");
    EXPECT_EQ(static_cast<CPageSheet*>(root->GetChild(0))->GetCaption(false), caption) << codePage;
  }
  // The caption sits just under the text area, in a font of a sixtieth of the sheet width.
  auto root = Build(kVerticalPage);
  root->SetZoom(2);
  auto* sheet = static_cast<CPageSheet*>(root->GetChild(0));
  m_dc.Clear();
  sheet->Draw(&m_dc, kEverything, 2, kA | kDrawPrinting);
  const CDrawRecord* caption = Texts().back();
  // Build's default title lib//BK/chap/12 shortens to BK and 12 by the rule tested above.
  EXPECT_EQ(caption->text, u"BK 12 共9页");
  // 600 / 60 = 10, doubled by the zoom.
  EXPECT_EQ(caption->font.GetHeight(), 20);
  EXPECT_EQ(caption->from, (POINT{600, 600}));  // (300, 310 x 30 / 31 = 300) x 2
  EXPECT_EQ(caption->textColor, 0u);
  EXPECT_TRUE(Lines("fill").empty());  // no background when printing
}

// A picture block disappears when exactly one emended character covers it completely. With none,
// with two, or with partial cover, the picture stays.
TEST_F(PageDrawTest, PictureBlockHiddenOnlyUnderOneEmendedCharacter) {
  // The request name joins the source's BK with the block's id fig, so both must match for the
  // picture to be found.
  m_pictures.replies[PictureRequest(u"BK/fig")] = orvi::test::MonoBmp(0xFF000000, 0xFFFFFFFF, 2);
  struct Case {
    const char* name;
    std::vector<RECT> emendedGlyphs;
    bool drawn;
  };
  const Case cases[] = {
      {"no emended glyph", {}, true},
      {"one covering it", {{90, 90, 210, 210}}, false},
      {"two covering it", {{90, 90, 210, 210}, {100, 100, 200, 200}}, true},
      {"one covering half its height", {{90, 100, 210, 150}}, true},
  };
  for (const Case& c : cases) {
    auto root = Build(
        uR"(<page width="400" height="400" no="1">
        <block type="image" id="fig" pos="100,100,200,200"/>
        <block type="vtext" pos="0,0,400,400"><row pos="0,0,400,400">
          <segment type="B" pos="0,0,40,40">字</segment></row></block>
      </page>)");
    ASSERT_NE(root, nullptr);
    auto* segment = static_cast<CElementContainer*>(FirstOfType(root.get(), kElementSegment));
    for (const RECT& rect : c.emendedGlyphs) {
      // The emendation 乙 differs from the character 甲. Being emended is what lets the glyph hide
      // the picture.
      segment->AddChild(std::make_unique<CGlyphElement>(u"甲", 1, rect, 0))->SetMark(u"", u"乙");
    }
    m_dc.Clear();
    // The cast in Child is reached only once the first child is known to be a sheet; otherwise the
    // null stops the test at the assertion.
    CPageElement* block = root->GetChild(0)->GetType() == kElementSheet ? Child(root.get(), 0)->GetChild(0) : nullptr;
    ASSERT_NE(block, nullptr);
    // The result is 1 even where the picture is hidden, since the block still took part in the
    // pass. It differs from the missing picture at the end, which gives 0.
    EXPECT_EQ(block->Draw(&m_dc, kEverything, 15, kA), 1) << c.name;
    EXPECT_EQ(Lines("blit").size(), c.drawn ? 1u : 0u) << c.name;
    EXPECT_EQ(block->Draw(&m_dc, kEverything, 13, kA), 0) << c.name;
  }
  // Without the picture the block draws nothing and says so.
  auto root = Build(uR"(<page width="400" height="400"><block type="image" id="gone" pos="0,0,10,10"/></page>)");
  m_dc.Clear();
  EXPECT_EQ(Child(root.get(), 0)->GetChild(0)->Draw(&m_dc, kEverything, 15, kA), 0);
  EXPECT_TRUE(m_dc.GetRecords().empty());
}

// Positions scale with the root's zoom of 2, but a marker's square stays 10 wide: 100,200 becomes
// 200,400 and the far corner is 210,410. An emphasis mark scales as a whole, from 10..28 to
// 20..56.
TEST_F(PageDrawTest, MarkersAndEmphasisMarksShowTheirState) {
  CPageRoot root;
  root.SetZoom(2);
  auto* marker = root.AddChild(std::make_unique<CMarkerElement>(100, 200, u"1", u"", 0));
  auto* plain = root.AddChild(std::make_unique<CEmphasisMark>(u"注", RECT{10, 10, 28, 28}));
  // The mark's text chooses its colour: this exact string, spelled as it stands, gives red, while
  // the other mark's text gives black.
  auto* emphasised = root.AddChild(std::make_unique<CEmphasisMark>(u"orvi.emphersize", RECT{10, 10, 28, 28}));
  struct Case {
    CPageElement* element;
    bool selected;
    const char* expected;
  };
  const Case cases[] = {
      {marker, false, "fill 200,400,210,410 000000"},
      {marker, true, "fill 200,400,210,410 0000FF"},
      {plain, false, "ellipse 20,20,56,56 pen 0/1/000000 brush 000000"},
      {emphasised, false, "ellipse 20,20,56,56 pen 0/1/0000FF brush 0000FF"},
      {emphasised, true, "ellipse 20,20,56,56 pen 0/1/FF0000 brush FF0000"},
  };
  for (const Case& c : cases) {
    // The highlight is set in both directions because the marker and the emphasised mark are each
    // used twice.
    c.element->SetHighlight(c.selected ? 1 : 0);
    m_dc.Clear();
    c.element->Draw(&m_dc, kEverything, 14, kA);
    EXPECT_EQ(m_dc.Describe(), std::vector<std::string>{c.expected});
  }
  // The page's bookmark picture, centred on the marker with white left out.
  CBitmap picture;
  picture.CreateBitmap(8, 6, 1, 32, nullptr);
  // The root receives a pointer, so the bitmap has to stay alive while the marker is drawn.
  root.SetBookmarkPicture(&picture);
  m_dc.Clear();
  marker->Draw(&m_dc, kEverything, 14, kA);
  // The centre is 220,420, twenty past the marker's scaled corner. Half of 8 x 6 taken off gives
  // 216,417. The marker is still selected from the cases above, yet the picture takes the place of
  // the coloured square.
  EXPECT_EQ(m_dc.Describe(), std::vector<std::string>{"blit TransparentBlt 216,417,224,423 from 0,0,8,6 of 8x6 "
                                                      "transparent FFFFFF"});
  // A bitmap left selected in a context could not be selected into another, so the drawing must
  // release it.
  EXPECT_FALSE(picture.IsSelected());
}

// Covers how text fills a cell. Without an arrow, ¶ splits lines; with one, the text turns and its
// starting point moves to another corner so that it still lands in the cell.
TEST_F(PageDrawTest, RotatedAndComposedText) {
  const RECT cell{0, 0, 100, 100};
  struct Case {
    const char16_t* text;
    const char16_t* direction;
    std::vector<std::string> expected;
  };
  // Font angles are tenths of a degree, counter-clockwise. Two characters or two lines halve the
  // 100-unit cell to a font of 50. Turned by 1800, AB starts at 100,75, the point opposite its
  // upright start 0,25.
  const Case cases[] = {
      {u"A¶B", u"", {"text 25,0 \"A\" font 50/0", "text 25,50 \"B\" font 50/0"}},
      {u"AB", u"", {"text 0,25 \"AB\" font 50/0"}},
      {u"A", u"←", {"text 0,100 \"A\" font 100/900"}},
      {u"A", u"↓", {"text 100,100 \"A\" font 100/1800"}},
      {u"AB", u"↓", {"text 100,75 \"AB\" font 50/1800"}},
      {u"A", u"→", {"text 100,0 \"A\" font 100/2700"}},
      {u"A", u"", {"text 0,0 \"A\" font 0/0"}},  // the selected font
      {u"", u"", {}},
  };
  for (const Case& c : cases) {
    m_dc.Clear();
    DrawRotatedText(&m_dc, 0, 0, cell, c.text, c.direction);
    std::vector<std::string> got;
    for (const CDrawRecord* r : Texts()) {
      got.push_back("text " + std::to_string(r->from.x) + "," + std::to_string(r->from.y) + " \"" + r->text.ToUtf8() +
                    "\" font " + std::to_string(r->font.GetHeight()) + "/" + std::to_string(r->font.GetEscapement()));
    }
    EXPECT_EQ(got, c.expected) << CString(c.text).ToUtf8() << " " << CString(c.direction).ToUtf8();
    EXPECT_EQ(m_dc.GetCurrentFont(), CFont());  // restored
  }

  // Two components: the main character shrinks by a sixth at the top, left and right; each
  // component goes into its corner box without its position character.
  m_dc.Clear();
  // A sixth of 60 is 10, so X gets 10,10,50,60 and a font of 50. The corner boxes are 20 wide and
  // centred on the cell's sides moved in or out: A spans -10 to 10, B spans 50 to 70.
  ComposeGlyph(&m_dc, 0, 0, RECT{0, 0, 60, 60}, u"X", u"┏A┓B");
  const std::vector<const CDrawRecord*> texts = Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0]->text, u"X");
  EXPECT_EQ(texts[0]->rect, (RECT{10, 10, 50, 60}));
  EXPECT_EQ(texts[0]->font.GetHeight(), 50);
  EXPECT_EQ(texts[1]->text, u"A");
  EXPECT_EQ(texts[1]->rect, (RECT{-10, 0, 10, 20}));
  EXPECT_EQ(texts[2]->text, u"B");
  EXPECT_EQ(texts[2]->rect, (RECT{50, 0, 70, 20}));
  // One component takes the larger box of its corner.
  m_dc.Clear();
  ComposeGlyph(&m_dc, 0, 0, RECT{0, 0, 60, 60}, u"X", u"┛C");
  ASSERT_EQ(Texts().size(), 2u);
  // The single box is half the cell, 30 x 30, against 20 x 20 with two components. It starts at
  // 50, where the shrunken main character ends, and rests on the cell's bottom.
  EXPECT_EQ(Texts()[1]->rect, (RECT{50, 30, 80, 60}));
}

TEST_F(PageDrawTest, GlyphContentByFlags) {
  CPageRoot root;
  auto* segment =
      root.AddChild(std::make_unique<CTextSegment>(RECT{0, 0, 40, 400}, 0, CSegmentTexts{u"B", {}, {}, {}}));
  // Stacks cells of 40 in one column. The segment owns the glyph, and the returned pointer is
  // valid as long as the root lives.
  auto add = [&](const char16_t* text, int32_t flags, int32_t top) {
    return segment->AddChild(std::make_unique<CGlyphElement>(text, flags, RECT{0, top, 40, top + 40}, 0));
  };
  CGlyphElement* empty = add(u"", 1, 0);
  CGlyphElement* rotated = add(u"甲", kCharRotate90, 40);
  CGlyphElement* rotatedStop = add(u"，", kCharRotate90, 80);
  CGlyphElement* circled = add(u"丙", kCharBoundCircle, 120);
  CGlyphElement* picture = add(u"", kCharImage + kCharMatch, 160);  // no picture loads: nothing shows
  CGlyphElement* marked = add(u"丁", 1, 200);
  // Angle brackets turn the second text into a reading mark: 丁 is still shown, and ，is drawn as a
  // second text instead of replacing it.
  marked->SetMark(u"", u"<，>");

  m_dc.Clear();
  // Empty content still answers 1, because the result speaks of the pass and not of whether
  // anything became visible.
  EXPECT_EQ(empty->Draw(&m_dc, kEverything, 13, kA), 1);
  EXPECT_EQ(picture->Draw(&m_dc, kEverything, 13, kA), 1);
  EXPECT_TRUE(m_dc.GetRecords().empty());

  m_dc.Clear();
  rotated->Draw(&m_dc, kEverything, 13, kA);
  ASSERT_EQ(Texts().size(), 1u);
  // 2700 tenths of a degree counter-clockwise is a quarter turn clockwise.
  EXPECT_EQ(Texts()[0]->font.GetEscapement(), 2700);
  // Punctuation is placed, not turned.
  m_dc.Clear();
  rotatedStop->Draw(&m_dc, kEverything, 13, kA);
  ASSERT_EQ(Texts().size(), 1u);
  EXPECT_EQ(Texts()[0]->font.GetEscapement(), 0);
  EXPECT_EQ(Texts()[0]->from, (POINT{0, 80}));

  m_dc.Clear();
  circled->Draw(&m_dc, kEverything, 13, kA);
  // The cell 0,120,40,160 grows by 2 on each side. Two arcs with swapped end points make up the
  // full circle.
  EXPECT_EQ(Lines("arc"), (std::vector<std::string>{"arc -2,118,42,162 from -2,118 to 42,162 pen 0/2/000000",
                                                    "arc -2,118,42,162 from 42,162 to -2,118 pen 0/2/000000"}));
  // The reading mark one cell further along, beside the character.
  m_dc.Clear();
  marked->Draw(&m_dc, kEverything, 13, kA);
  ASSERT_EQ(Texts().size(), 2u);
  EXPECT_EQ(Texts()[1]->text, u"，");
  EXPECT_EQ(Texts()[1]->from, (POINT{40, 200}));
}

// A stop in vertical text has a cell half as long as the segment's font and advances half a
// cell; placed by its ink in that font, its ink lies within the cell it is clipped to and above
// the next character's cell, which would paint over it, at zoom 1 and 3.
TEST_F(PageDrawTest, VerticalStopsAreDrawnWholeInsideTheirCells) {
  auto root = Build(
      uR"(<page width="100" height="300" no="1"><block type="vtext" no="1" pos="0,0,100,300">
    <row no="1" pos="20,0,80,300"><segment type="B" pos="30,0,70,300">天地，玄黃。宇宙洪</segment></row>
    </block></page>)");
  ASSERT_NE(root, nullptr);
  // Measures the same characters in the same font independently of the drawing, so the ink
  // position can be worked out from the recorded font height.
  CGlyphRasterizer reference;
  for (const double zoom : {1.0, 3.0}) {
    root->SetZoom(zoom);
    m_dc.Clear();
    root->Draw(&m_dc, kEverything, 2, kA);
    int stops = 0;
    const std::vector<const CDrawRecord*> texts = Texts();
    // Stops one short of the end because each stop is compared with the text that follows it. The
    // last text is the caption, which needs no check.
    for (size_t i = 0; i + 1 < texts.size(); ++i) {
      const CDrawRecord* text = texts[i];
      const char16_t ch = text->text[0];
      if (ch != u'，' && ch != u'。') continue;
      ++stops;
      ASSERT_TRUE(text->hasRect && (text->options & ETO_CLIPPED));
      EXPECT_LT(text->rect.bottom - text->rect.top, text->font.GetHeight());  // half a cell long
      reference.AlignGlyph(CDisplaySettings::GetInstance()->GetFontName(), ch, 0, 0, 1, 1, true, 1);
      const CGlyphInkRecord& ink = reference.GetRecords().back();
      // Converts the ink box from the measuring size to the drawn font by the larger side of the
      // measured glyph.
      const double scale = static_cast<double>(text->font.GetHeight()) / std::max(ink.width, ink.height);
      const RECT drawn{text->from.x + static_cast<int>(ink.inkLeft * scale),
                       text->from.y + static_cast<int>(ink.inkTop * scale),
                       text->from.x + static_cast<int>(ink.inkRight * scale),
                       text->from.y + static_cast<int>(ink.inkBottom * scale)};
      EXPECT_GE(drawn.left, text->rect.left) << zoom;
      EXPECT_LE(drawn.right, text->rect.right) << zoom;
      EXPECT_GE(drawn.top, text->rect.top) << zoom;
      EXPECT_LE(drawn.bottom, text->rect.bottom) << zoom;
      // The following character paints its own cell later, so ink below this line would be
      // covered.
      EXPECT_LE(drawn.bottom, texts[i + 1]->rect.top) << zoom;
    }
    // Guards the loop itself: if no stop were found, none of the checks above would have run.
    EXPECT_EQ(stops, 2) << zoom;
  }
}

TEST_F(PageDrawTest, RootFillsTheScreenAreaOnlyOnTheScreen) {
  auto root = Build(kVerticalPage);
  // A window origin other than zero shows whether the fill follows the scrolled view or starts at
  // 0,0.
  m_dc.SetWindowOrg(30, 40);
  root->Draw(&m_dc, kEverything, 2, kA);
  const std::string expected = "fill 30,40," + std::to_string(30 + GetSystemMetrics(SM_CXSCREEN)) + "," +
                               std::to_string(40 + GetSystemMetrics(SM_CYSCREEN)) + " 8B8B00";
  ASSERT_FALSE(m_dc.GetRecords().empty());
  EXPECT_EQ(m_dc.Describe().front(), expected);
  m_dc.Clear();
  root->Draw(&m_dc, kEverything, 2, kA | kDrawPrinting);
  // Covers the whole tree: neither the root's fill nor the sheet's background may reach the
  // printer.
  EXPECT_TRUE(Lines("fill").empty());
}

}  // namespace
