/*
 * Checks how page XML becomes a tree and how that tree is arranged. Tests that go through Build or
 * BuildPageTree see a tree already taken through the page layout, the flowed layout and the
 * finishing step, in that order. The others assemble sheets, blocks, rows and segments by hand and
 * call Arrange with a single kind, so that one step can be checked apart from the rest.
 * Throughout, GetRect(true) reads the page layout and GetRect(false) the flowed one.
 */
#include "page/page_builder.h"

#include <gtest/gtest.h>

#include <limits>
#include <typeinfo>

#include "page/draw_support.h"
#include "page/page_block.h"
#include "page/page_geometry.h"
#include "page/page_sheet.h"
#include "page/segment_layout.h"
#include "page/test_page_tree.h"
#include "page/text_row.h"
#include "platform/gui/bitmap.h"
#include "platform/gui/device_context.h"
#include "platform/gui/gui_application.h"

namespace {

// The first test compares the doi, title and page count with these values, so a change here must
// be made there too.
CPageSource Source(bool plainMode = false) {
  CPageSource source;
  source.doi = u"BK01";
  source.title = u"library//BK01/chap/5";
  source.contentType = u"text/x-okb-document4";
  source.pageCount = 7;
  source.plainMode = plainMode;
  return source;
}

// Uses no full-text hits and the page number 5; tests that need hits call BuildPageTree
// themselves.
std::unique_ptr<CPageRoot> Build(std::u16string_view xml, bool plainMode = false) {
  return BuildPageTree(xml, CHitList{}, Source(plainMode), 5);
}

// The cast is unchecked: the root must have a first child and it must be a sheet, as it is in
// every tree from BuildPageTree.
CPageSheet* SheetOf(const CPageRoot& root) { return static_cast<CPageSheet*>(root.GetChild(0)); }

// Also unchecked, so pass only blocks, rows or other elements known to be containers.
CElementContainer* Container(CPageElement* element) { return static_cast<CElementContainer*>(element); }

}  // namespace

TEST(PageBuilderTest, BuildsTheSheetAndItsKnownBlocksFromUtf16PageXml) {
  // The declaration names another encoding: the reply is UTF-16 text and is read as such.
  const auto root = Build(
      uR"(<?xml version="1.0" encoding="GB2312"?>
<page width="600" height="300" no="12" ImageOverText="1">
  <block type="vtext" no="1" pos="400,30,580,290" direction="↓">
    <row no="1" pos="540,30,580,290"><segment type="B" pos="540,30,580,290">天地</segment></row>
    <row no="2" pos="500,30,540,290"/>
  </block>
  <block type="picture" no="2" pos="0,0,10,10"/>
  <block type="image" no="3" id="fig1" pos="100,40,300,200" ignoreline="1"/>
  <block type="table" no="4" pos="20,20,60,60"/>
  <block type="htext" no="5" pos="20,220,380,290"/>
  <block no="6"/>
  <frame><line pos="10,10,590,10" width="2"/></frame>
  <line pos="10,290,590,290" width="1"/>
</page>)");
  // An assertion rather than an expectation, as the lines below dereference the root.
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->GetChildCount(), 1);
  CPageSheet* sheet = SheetOf(*root);
  // The page number is the argument given to the builder; the XML's own "no" stays apart as the
  // "pageno" attribute.
  EXPECT_EQ(sheet->GetPageNumber(), 5);
  EXPECT_EQ(sheet->GetAttribute(u"pageno"), u"12");
  EXPECT_TRUE(sheet->IsPicturePage());
  // The sheet is 300 high in the XML and gains 300 / 30 = 10.
  EXPECT_EQ(sheet->GetRect(true), (RECT{0, 0, 600, 310}));

  // Blocks of an unknown or missing type are left out; the rest keep their order.
  ASSERT_EQ(sheet->GetChildCount(), 4);
  // The dynamic casts check which class the factory chose. Six block elements went in; "picture"
  // is not a known type and the last one has none, so four remain.
  EXPECT_NE(dynamic_cast<CVTextBlock*>(sheet->GetChild(0)), nullptr);
  EXPECT_NE(dynamic_cast<CImageBlock*>(sheet->GetChild(1)), nullptr);
  EXPECT_NE(dynamic_cast<CTableBlock*>(sheet->GetChild(2)), nullptr);
  EXPECT_NE(dynamic_cast<CHTextBlock*>(sheet->GetChild(3)), nullptr);
  const auto* text = static_cast<CPageBlock*>(sheet->GetChild(0));
  EXPECT_EQ(text->GetId(), 1);
  EXPECT_EQ(text->GetAttribute(u"type"), u"vtext");
  EXPECT_EQ(text->GetAttribute(u"direction"), u"↓");
  EXPECT_TRUE(text->GetDrawFrame());
  EXPECT_EQ(text->GetChildCount(), 2);
  const auto* picture = static_cast<CImageBlock*>(sheet->GetChild(1));
  EXPECT_EQ(picture->GetPictureName(), u"fig1");
  // Only an "ignoreline" of 1 turns the frame off; the text block above has no such attribute and
  // keeps it.
  EXPECT_FALSE(picture->GetDrawFrame());
  // The only sheet of the page is placed at x = 0, so the block keeps the position given in the
  // XML.
  EXPECT_EQ(picture->GetRect(true), (RECT{100, 40, 300, 200}));

  // Frame lines come from anywhere below the document element, in document order.
  ASSERT_EQ(sheet->GetFrameLines().size(), 2u);
  EXPECT_EQ(sheet->GetFrameLines()[0].rect, (RECT{10, 10, 590, 10}));
  EXPECT_EQ(sheet->GetFrameLines()[0].width, 2);
  EXPECT_EQ(sheet->GetFrameLines()[1].width, 1);

  EXPECT_EQ(root->GetDoi(), u"BK01");
  EXPECT_EQ(root->GetTitle(), u"library//BK01/chap/5");
  EXPECT_EQ(root->GetPageCount(), 7);
}

TEST(PageBuilderTest, RefusesTextThatIsNotWellFormed) {
  // In turn: no content, an element left open, two document elements, text without an element, and
  // tags that cross.
  for (const char16_t* xml : {u"", u"<page width='10'>", u"<page/><page/>", u"text only", u"<a><b></a></b>"}) {
    EXPECT_EQ(Build(xml), nullptr) << CString(xml).ToUtf8();
  }
}

TEST(PageBuilderTest, MissingAttributesReadAsZeroOrEmpty) {
  const auto root = Build(u"<p><block type='htext'><row><segment/></row></block><line/></p>");
  ASSERT_NE(root, nullptr);
  CPageSheet* sheet = SheetOf(*root);
  // A height of 0 gains 0 / 30 = 0, so the rectangle stays empty.
  EXPECT_EQ(sheet->GetRect(true), (RECT{0, 0, 0, 0}));
  EXPECT_EQ(sheet->GetAttribute(u"pageno"), u"");
  EXPECT_FALSE(sheet->IsPicturePage());
  auto* block = static_cast<CPageBlock*>(sheet->GetChild(0));
  EXPECT_EQ(block->GetId(), 0);
  // A missing "ignoreline" reads as 0, which is not 1, so the frame is drawn.
  EXPECT_TRUE(block->GetDrawFrame());
  auto* row = static_cast<CTextRow*>(block->GetChild(0));
  EXPECT_EQ(row->GetNumber(), u"");
  // The row has no attributes here; its direction comes from the "htext" block that holds it.
  EXPECT_FALSE(row->IsVertical());
  auto* segment = static_cast<CTextSegment*>(row->GetChild(0));
  EXPECT_EQ(segment->GetKind(), u"");
  EXPECT_TRUE(segment->IsNote());
  EXPECT_EQ(segment->GetMaxHeight(), 0);
  // -1 marks a segment without a start position, as 0 is a position that a character can have.
  EXPECT_EQ(segment->GetStartPosition(), -1);
  EXPECT_EQ(sheet->GetFrameLines().at(0).rect, (RECT{0, 0, 0, 0}));
}

TEST(PageBuilderTest, SheetGrowsByAThirtiethOfItsHeightForTheCaption) {
  // For a negative height, bottom holds the expected top edge instead, because normalising swaps
  // the two.
  struct Case {
    const char16_t* height;
    int32_t bottom;
  };
  const Case cases[] = {
      {u"300", 310},
      {u"29", 29},
      {u"-60", -62},                        // normalised: the rectangle runs from -62 to 0
      {u"2147483647", kMaxPageCoordinate},  // what a page can hold
  };
  for (const Case& c : cases) {
    const auto root = Build(CString(u"<page width='10' height='") + c.height + u"'/>");
    ASSERT_NE(root, nullptr);
    const RECT& rect = SheetOf(*root)->GetRect(true);
    // 29 / 30 is 0 in whole numbers, so that sheet does not grow. -60 gains -2 and becomes -62,
    // which is the top edge once the rectangle is normalised.
    EXPECT_EQ(c.bottom < 0 ? rect.top : rect.bottom, c.bottom) << CString(c.height).ToUtf8();
  }
}

// Sizes at the ends of the int32 range in every place page XML gives one: each is clamped to the
// page as it is read, so building, arranging and drawing (in every view, arrangement and zoom)
// make no arithmetic that overflows.
TEST(PageBuilderTest, ExtremeSizesAreClampedToThePageBeforeAnyArithmetic) {
  // Horizontal text is measured with fonts and the tree is drawn below, so the application must
  // exist before the first build.
  EnsureGuiApplication();
  const CString kAll = u"-2147483648,-2147483648,2147483647,2147483647";
  // Right and bottom come before left and top, so clamping alone does not give an ordered
  // rectangle.
  const CString kReversed = u"2147483647,2147483647,-2147483648,-2147483648";
  const CString pages[] = {
      u"<page width='2147483647' height='2147483647'><line pos='" + kAll +
          u"' width='2147483647'/>"
          u"<block type='vtext' pos='" +
          kAll + u"'><row pos='" + kAll +
          u"'><segment type='B' page='1' align='bottom'"
          u" image_pos='-2147483648,2147483647' char_pos='-2147483648,0,2147483647' max_height='2147483647' pos='" +
          kAll +
          u"'>天地<note>注</note><mark state='start'/>玄<mark state='end'/><match>黃</match>"
          u"<char type='image' height='2147483647'/><char type='image' number='2147483647'/></segment>"
          u"<segment type='N' mode='compact' pos='" +
          kReversed +
          u"'>宇</segment></row></block>"
          u"<block type='htext' pos='" +
          kAll + u"'><row pos='" + kAll + u"'><segment type='B' align='right' pos='" + kAll +
          u"'>天地<note>注</note><char type='image' height='-2147483648'/>"
          u"<char type='bound_circle'>囗</char><char type='rotate90'>宙</char></segment></row></block>"
          u"<block type='image' id='p' pos='" +
          kAll + u"'/><block type='table' pos='" + kAll + u"'/></page>",
      u"<page width='-2147483648' height='-2147483648'><block type='vtext' pos='" + kReversed +
          u"'>"
          u"<row pos='0,0,2147483647,2147483647'><segment type='B' pos='0,0,2147483647,2147483647'>天</segment>"
          u"</row></block></page>",
  };
  for (const CString& xml : pages) {
    for (bool plainMode : {false, true}) {
      CPageSource source = Source(plainMode);
      // One hit range is passed so that the handling of matches also runs on the extreme sizes.
      const auto root = BuildPageTree(xml.view(), CHitList{CHit{1, 0, 4}}, source, 5);
      ASSERT_NE(root, nullptr);
      const RECT& sheet = SheetOf(*root)->GetRect(true);
      // Holds for the second page as well: its negative size is clamped and normalised, which
      // leaves the same width on the other side of the origin.
      EXPECT_EQ(sheet.right - sheet.left, kMaxPageCoordinate);
      for (const CFrameLine& line : SheetOf(*root)->GetFrameLines()) {
        // Only the first page has a line; for the second this loop runs no times.
        EXPECT_EQ(line.rect, (RECT{-kMaxPageCoordinate, -kMaxPageCoordinate, kMaxPageCoordinate, kMaxPageCoordinate}));
        EXPECT_EQ(line.width, kMaxPageCoordinate);
      }
      for (double zoom : {0.05, 1.0, 30.0}) {
        root->SetZoom(zoom);
        for (int32_t pass : {kPassPicture, kViewPassWithPictures, 0}) {
          for (int32_t flags :
               {kDrawArrangementA, 0, kDrawArrangementA | kDrawPrinting, kDrawArrangementA | kDrawTextLayerOnly}) {
            // Each combination draws into a fresh bitmap and context, so no selected object or
            // setting passes from one to the next.
            CBitmap bitmap;
            ASSERT_TRUE(bitmap.CreateBitmap(32, 32, 1, 32, nullptr));
            CDC dc;
            dc.CreateCompatibleDC(nullptr);
            dc.SelectObject(&bitmap);
            // The pixels are not compared. The test asks only that every combination of zoom, pass
            // and flags runs to its end.
            root->Draw(&dc, root->GetRect(DrawsArrangementA(flags)), pass, flags);
            dc.DeleteDC();
          }
        }
      }
    }
  }
}

TEST(PageBuilderTest, ContentTypeKeepsThePartBeforeTheFirstSemicolon) {
  struct Case {
    const char16_t* given;
    const char16_t* kept;
  };
  // White space around the kept part is removed. When nothing is left, as with an empty text or "
  // ; ", the type becomes a single space rather than an empty text.
  const Case cases[] = {{u"text/x-okb-document4; charset=utf-16", u"text/x-okb-document4"},
                        {u"  text/xml  ", u"text/xml"},
                        {u"", u" "},
                        {u" ; ", u" "}};
  for (const Case& c : cases) {
    CPageSource source = Source();
    source.contentType = c.given;
    EXPECT_EQ(CPageRoot(source).GetContentType(), c.kept) << CString(c.given).ToUtf8();
  }
}

TEST(PageBuilderTest, RowsStretchAcrossTheirBlockInThePageLayout) {
  const auto root = Build(
      uR"(<page width="600" height="300">
  <block type="vtext" pos="100,50,300,280"><row pos="250,60,290,200"/></block>
  <block type="htext" pos="20,20,380,80"><row pos="30,40,300,60"/></block>
</page>)");
  ASSERT_NE(root, nullptr);
  CPageSheet* sheet = SheetOf(*root);
  const auto* vertical = static_cast<CTextRow*>(Container(sheet->GetChild(0))->GetChild(0));
  const auto* horizontal = static_cast<CTextRow*>(Container(sheet->GetChild(1))->GetChild(0));
  EXPECT_TRUE(vertical->IsVertical());
  EXPECT_FALSE(horizontal->IsVertical());
  // A vertical row keeps its left and right and takes the block's top and bottom: 60 to 200
  // becomes 50 to 280.
  EXPECT_EQ(vertical->GetRect(true), (RECT{250, 50, 290, 280}));
  // A horizontal row does the opposite, keeping 40 to 60 and widening from 30 to 300 out to the
  // block's 20 to 380.
  EXPECT_EQ(horizontal->GetRect(true), (RECT{20, 40, 380, 60}));
  // Arrangement B is the flowed one: the page-layout stretch does not touch it.
  EXPECT_EQ(vertical->GetRect(false).right - vertical->GetRect(false).left, 0);
}

namespace {

// Three sheets of the given widths and heights, each with one frame line at its origin.
struct ThreeSheets {
  // Owns the sheets, so the pointers below are valid only as long as this object.
  CPageRoot root;
  CPageSheet* sheets[3] = {};

  ThreeSheets() {
    const RECT sizes[] = {{0, 0, 100, 50}, {0, 0, 200, 80}, {0, 0, 300, 60}};
    for (int32_t i = 0; i < 3; ++i) {
      sheets[i] = page_test::Add(&root, sizes[i], std::make_unique<CPageSheet>(i + 1));
      // The line starts at the sheet's origin, so its left edge shows how far the sheet has been
      // moved.
      sheets[i]->AddFrameLine(CFrameLine{RECT{0, 0, 10, 0}, 1});
    }
  }
};

}  // namespace

TEST(PageBuilderTest, SheetsArePlacedRightToLeftOrAllAtTheOriginInPlainMode) {
  ThreeSheets page;
  page.root.Arrange(kArrangePageLayout, 0, 0, 0);
  // The last sheet at x = 0, each earlier one 20 right of the end of the one after it.
  EXPECT_EQ(page.sheets[2]->GetRect(true), (RECT{0, 0, 300, 60}));
  // Sheet 3 ends at 300, and 300 + 20 = 320 is where sheet 2 starts; that one ends at 520, which
  // puts sheet 1 at 540.
  EXPECT_EQ(page.sheets[1]->GetRect(true), (RECT{320, 0, 520, 80}));
  EXPECT_EQ(page.sheets[0]->GetRect(true), (RECT{540, 0, 640, 50}));
  // Frame lines move with their sheet: 0 to 10 becomes 540 to 550.
  EXPECT_EQ(page.sheets[0]->GetFrameLines()[0].rect, (RECT{540, 0, 550, 0}));
  EXPECT_EQ(page.root.GetRect(true), (RECT{0, 0, 660, 100}));  // tallest 80, plus 20

  // A second set is needed, because the first has already been moved by its own arrangement.
  ThreeSheets plain;
  plain.root.Arrange(kArrangePageLayout, 0, 0, 1);
  for (CPageSheet* sheet : plain.sheets) {
    EXPECT_EQ(sheet->GetRect(true).left, 0);
    EXPECT_EQ(sheet->GetFrameLines()[0].rect.left, 0);
  }
  // With every sheet at the origin the widest one counts, 300 + 20, and the tallest, 80 + 20.
  EXPECT_EQ(plain.root.GetRect(true), (RECT{0, 0, 320, 100}));
}

TEST(PageBuilderTest, FlowedLayoutStacksSheetsAndTheirBlocks) {
  ThreeSheets page;
  // The sheets have no blocks, so their sizes from the page layout play no part: each is 50 + 50 +
  // 20 = 120 wide and 50 + 50 = 100 high.
  page.root.Arrange(kArrangeFlowed, 0, 0, 0);
  // An empty sheet is its 50-unit margin on every side plus the 20 of its width.
  EXPECT_EQ(page.sheets[0]->GetRect(false), (RECT{0, 0, 120, 100}));
  // The gap between sheets is 20, so the second starts at 100 + 20 and the third at 220 + 20.
  EXPECT_EQ(page.sheets[1]->GetRect(false), (RECT{0, 120, 120, 220}));
  EXPECT_EQ(page.sheets[2]->GetRect(false), (RECT{0, 240, 120, 340}));
  // The root adds 20 beyond the widest sheet and 20 below the last: 120 + 20 and 340 + 20.
  EXPECT_EQ(page.root.GetRect(false), (RECT{0, 0, 140, 360}));

  ThreeSheets plain;
  plain.root.Arrange(kArrangeFlowed, 0, 0, 1);
  for (CPageSheet* sheet : plain.sheets) {
    EXPECT_EQ(sheet->GetRect(false), (RECT{0, 0, 120, 100}));
  }
  // The sheets lie on top of each other, so the height is that of one sheet plus 20.
  EXPECT_EQ(plain.root.GetRect(false), (RECT{0, 0, 140, 120}));
}

namespace {

// Adds a square cell whose given rectangle is the page-layout one. The segment owns the glyph; the
// returned pointer is for checking only.
CGlyphElement* AddGlyph(CTextSegment* segment, int32_t size, int32_t position) {
  return segment->AddChild(std::make_unique<CGlyphElement>(CString(u"字"), 1, RECT{0, 0, size, size}, position));
}

}  // namespace

TEST(PageBuilderTest, FlowedTextBlockIsAsHighAsItsRowsAndTwentyWiderThanTheWidest) {
  CPageRoot root;
  auto* sheet = page_test::Add(&root, {0, 0, 600, 300}, std::make_unique<CPageSheet>(1));
  auto* block = page_test::Add(sheet, {300, 0, 600, 300}, std::make_unique<CVTextBlock>());
  auto* picture = page_test::Add(sheet, {10, 20, 110, 70}, std::make_unique<CImageBlock>(u"fig"));
  auto* table = page_test::Add(sheet, {0, 0, 50, 50}, std::make_unique<CTableBlock>());
  auto* after = page_test::Add(sheet, {0, 0, 5, 5}, std::make_unique<CImageBlock>(u"fig2"));
  CTextSegment* segments[2] = {};
  for (int32_t r = 0; r < 2; ++r) {
    // The rows run from right to left on the page, at x 500 to 550 and then 450 to 500. The flowed
    // layout must ignore this and stack them downwards.
    auto* row = page_test::Add(block, {500 - 50 * r, 0, 550 - 50 * r, 300}, std::make_unique<CTextRow>(u"", true));
    segments[r] = page_test::Add(row, row->GetRect(true), std::make_unique<CTextSegment>());
  }
  // Row 0: two 30-unit cells (60 wide, 30 + 10 high); row 1: cells of 40, 20 and 20 (80 wide,
  // 40 + 10 high).
  AddGlyph(segments[0], 30, 0);
  AddGlyph(segments[0], 30, 1);
  // The sizes in this row differ on purpose, so that standing on a shared baseline can be told
  // from hanging at a shared top.
  CGlyphElement* tall = AddGlyph(segments[1], 40, 2);
  CGlyphElement* small = AddGlyph(segments[1], 20, 3);
  AddGlyph(segments[1], 20, 4);

  root.Arrange(kArrangeFlowed, 0, 0, 0);
  // The sheet's margin puts the first row at 50, 50; its cells end at 50 + 30 + 30 = 110 and its
  // height is 30 + 10.
  EXPECT_EQ(block->GetChild(0)->GetRect(false), (RECT{50, 50, 110, 90}));
  // Starts where the first row ends, with no gap between them: 90 + 40 + 10 = 140, and 50 + 40 +
  // 20 + 20 = 130 across.
  EXPECT_EQ(block->GetChild(1)->GetRect(false), (RECT{50, 90, 130, 140}));
  EXPECT_EQ(block->GetRect(false), (RECT{50, 50, 150, 140}));  // 90 high, 80 + 20 wide
  // Cells stand on the row's baseline under its tallest cell; the segment reaches 5 above it.
  EXPECT_EQ(tall->GetRect(false), (RECT{50, 90, 90, 130}));
  // The baseline is at 90 + 40 = 130, so the smaller cell starts at 130 - 20 = 110, right after
  // the tall one's edge at 90.
  EXPECT_EQ(small->GetRect(false), (RECT{90, 110, 110, 130}));
  EXPECT_EQ(segments[1]->GetRect(false), (RECT{50, 85, 130, 130}));
  // A picture keeps its size at the next place; a table takes no room but its gap.
  EXPECT_EQ(picture->GetRect(false), (RECT{50, 150, 150, 200}));
  // The picture ends at 200, so the empty table sits at 210 and the next picture at 220.
  EXPECT_EQ(table->GetRect(false), (RECT{50, 210, 50, 210}));
  EXPECT_EQ(after->GetRect(false), (RECT{50, 220, 55, 225}));
  // The last block ends at 225; the gap of 10 and the margin of 50 give 285. The width is 50 + 100
  // + 50 + 20 = 220.
  EXPECT_EQ(sheet->GetRect(false), (RECT{0, 0, 220, 285}));
  // The page layout is left alone.
  EXPECT_EQ(tall->GetRect(true), (RECT{0, 0, 40, 40}));
}

TEST(PageBuilderTest, FinishingRegistersEverySegmentsMatchRunsInOrder) {
  CPageRoot root;
  auto* sheet = page_test::Add(&root, {0, 0, 100, 100}, std::make_unique<CPageSheet>(1));
  auto* block = page_test::Add(sheet, {0, 0, 100, 100}, std::make_unique<CVTextBlock>());
  auto* row = page_test::Add(block, {0, 0, 100, 100}, std::make_unique<CTextRow>(u"1", true));
  auto* first = page_test::Add(row, {0, 0, 50, 100}, std::make_unique<CTextSegment>());
  auto* second = page_test::Add(row, {50, 0, 100, 100}, std::make_unique<CTextSegment>());
  CGlyphElement* a = AddGlyph(first, 10, 0);
  CGlyphElement* b = AddGlyph(second, 10, 1);
  // The second segment gets its entry first, so the order of these calls differs from the order of
  // the segments in the row.
  second->AddMatchEntry(b, 1);
  first->AddMatchEntry(a, 2);
  first->AddMatchEntry(nullptr, 1);  // dropped: no element
  second->AddMatchEntry(a, 1);       // dropped: a already starts a run

  // Finishing needs no layout beforehand; it gathers the entries of the segments into the root's
  // list.
  root.Arrange(kArrangeFinish, 0, 0, 0);
  // Four entries were offered and two were dropped.
  ASSERT_EQ(root.GetMatchCount(), 2);
  // The first match belongs to the first segment, so the list follows the tree and not the order
  // in which entries were added.
  EXPECT_EQ(root.GetMatch(MatchOperation::kFirst)->element, a);
  EXPECT_EQ(root.GetMatch(MatchOperation::kFirst)->count, 2);
  EXPECT_EQ(root.GetMatch(MatchOperation::kLast)->element, b);
}
