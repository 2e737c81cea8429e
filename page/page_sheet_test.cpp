/*
 * Checks how a page tree answers lookups, selection, marker edits, text requests and hit tests.
 * Tests that need whole sheets build a TwoSheetPage, whose characters spell out their own sheet
 * and row, so a wrong hit shows in the text compared. Smaller tests put segments straight into a
 * row with AddSegment. Events are gathered by a RecordingObserver in a list owned by the test,
 * which clears it before a step so that the count covers that step alone.
 */
#include "page/page_sheet.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "page/glyph_element.h"
#include "page/marker_element.h"
#include "page/page_block.h"
#include "page/page_builder.h"
#include "page/page_locator.h"
#include "page/page_marker_binding.h"
#include "page/segment_layout.h"
#include "page/test_page_tree.h"
#include "page/text_row.h"

namespace {

// Records every event the root raises.
class RecordingObserver : public CPageObserver {
 public:
  // Borrows the list: the test reads it directly, while the observer itself is handed over to the
  // root.
  explicit RecordingObserver(std::vector<std::pair<int32_t, CPageElement*>>* events)
      : CPageObserver(nullptr, nullptr, true), m_events(events) {}
  int32_t OnNotify(int32_t event, const CPageEvent& record) override {
    m_events->push_back({event, record.element});
    return 1;
  }

 protected:
  int32_t InvalidateElement(const CPageEvent&) override { return 1; }

 private:
  std::vector<std::pair<int32_t, CPageElement*>>* m_events;
};

// Adds a segment of the kind to the row and one glyph for each cell, numbered on from
// firstPosition. The row owns the segment, so the returned pointer lasts as long as the segment
// stays in it. The glyphs all share one rectangle, which makes them fit for tests of text and
// position, not of geometry.
CTextSegment* AddSegment(CElementContainer* row, const char16_t* kind, std::initializer_list<const char16_t*> cells,
                         int32_t firstPosition = 0) {
  const CString xml = CString(u"<segment type='") + kind + u"'/>";
  // The element is empty, so the characters come only from the loop over cells.
  const CXmlDocumentPtr doc = CXmlDocument::ParseText(xml.view());
  int32_t running = 0;
  CTextSegment* segment = row->AddChild(CreateTextSegment(false, doc->GetDocumentElement(), &running, {}));
  int32_t position = firstPosition;
  for (const char16_t* cell : cells) {
    segment->AddChild(std::make_unique<CGlyphElement>(CString(cell), 1, RECT{0, 0, 10, 10}, position++));
  }
  return segment;
}

// Two sheets, page number texts "A11" and "A12", each with one vertical block of rows "2" and
// "3"; the characters of a row are its sheet's and row's digits.
struct TwoSheetPage {
  // Owns both sheets; the two arrays below only point into its tree.
  std::unique_ptr<CPageRoot> root;
  CPageSheet* sheets[2] = {};
  CTextRow* rows[2][2] = {};

  TwoSheetPage() {
    CPageSource source;
    source.doi = u"BK01";
    root = std::make_unique<CPageRoot>(source);
    for (int32_t s = 0; s < 2; ++s) {
      // s = 0 gives page number text "A11", s = 1 gives "A12".
      const CString xml = CString(u"<page width='100' height='90' no='A1") + CString(char16_t(u'1' + s)) +
                          u"'><block type='vtext'><row no='2'/><row no='3'/></block></page>";
      const CXmlDocumentPtr doc = CXmlDocument::ParseText(xml.view());
      sheets[s] = root->AddChild(CreatePageSheet(doc->GetDocumentElement(), s + 1, {}));
      auto* block = static_cast<CElementContainer*>(sheets[s]->GetChild(0));
      for (int32_t r = 0; r < 2; ++r) {
        rows[s][r] = static_cast<CTextRow*>(block->GetChild(r));
        // A cell holds two digits: sheet index 1 and row index 1 give "23". With two such cells
        // the whole row reads "2323".
        const char16_t digits[] = {char16_t(u'1' + s), char16_t(u'2' + r), 0};
        // The first row gets positions 0 and 1, the second 10 and 11, so a position alone tells
        // the rows apart.
        AddSegment(rows[s][r], u"B", {digits, digits}, 10 * r);
      }
    }
  }

  // The selected characters of both sheets, the rows' line breaks left out.
  CString SelectedText() const {
    CString text;
    for (CPageSheet* sheet : sheets) {
      text += sheet->GetText(true);
    }
    text.Replace(u"\r\n", u"");
    return text;
  }
};

}  // namespace

// A failed move must leave the index alone, which only a later successful call can show; the steps
// therefore follow failures with kCurrent.
TEST(PageRootTest, GetMatchMovesThroughTheListAndKeepsTheIndexWhenItCannot) {
  CPageRoot root;
  EXPECT_FALSE(root.HasMatches());
  // Every operation, and a number beyond them.
  for (int32_t op = static_cast<int32_t>(MatchOperation::kPrevious);
       op <= static_cast<int32_t>(MatchOperation::kCurrent) + 1; ++op) {
    EXPECT_EQ(root.GetMatch(static_cast<MatchOperation>(op)), nullptr) << op;
  }
  page_test::TestLeaf leaves[3] = {page_test::TestLeaf(kElementGlyph), page_test::TestLeaf(kElementGlyph),
                                   page_test::TestLeaf(kElementGlyph)};
  for (int32_t i = 0; i < 3; ++i) {
    // Run i covers i + 1 elements, so the count identifies the run as well as its element does.
    root.AddMatch(&leaves[i], i + 1);
  }
  root.AddMatch(&leaves[1], 5);  // the same run twice
  root.AddMatch(&leaves[2], 0);  // no length
  EXPECT_EQ(root.GetMatchCount(), 3);

  struct Step {
    MatchOperation operation;
    int32_t leaf;  // -1: null
  };
  // The index starts at 0 and stays there when kPrevious fails. Two kNext reach 2 and the third
  // fails; then come 1, 0, 2 and 1, and the unknown operation leaves it at 1.
  const Step steps[] = {
      {MatchOperation::kCurrent, 0}, {MatchOperation::kPrevious, -1}, {MatchOperation::kCurrent, 0},
      {MatchOperation::kNext, 1},    {MatchOperation::kNext, 2},      {MatchOperation::kNext, -1},
      {MatchOperation::kCurrent, 2}, {MatchOperation::kPrevious, 1},  {MatchOperation::kFirst, 0},
      {MatchOperation::kLast, 2},    {MatchOperation::kPrevious, 1},  {static_cast<MatchOperation>(7), -1},
      {MatchOperation::kCurrent, 1},
  };
  int32_t i = 0;
  for (const Step& step : steps) {
    const CMatchEntry* entry = root.GetMatch(step.operation);
    if (step.leaf < 0) {
      EXPECT_EQ(entry, nullptr) << "step " << i;
    } else {
      // Asserted, not expected: the next lines dereference the entry.
      ASSERT_NE(entry, nullptr) << "step " << i;
      EXPECT_EQ(entry->element, &leaves[step.leaf]) << "step " << i;
      EXPECT_EQ(entry->count, step.leaf + 1) << "step " << i;
    }
    ++i;
  }
}

TEST(PageRootTest, SheetsAreFoundByTheirPageNumberTextExactly) {
  TwoSheetPage page;
  EXPECT_EQ(page.root->FindSheetByPageNo(u"A12"), page.sheets[1]);
  // Case counts here, unlike in CPageSheet::FindByKey, which ignores it for the page.
  EXPECT_EQ(page.root->FindSheetByPageNo(u"a12"), nullptr);
  EXPECT_EQ(page.root->FindSheetByPageNo(u""), nullptr);
  EXPECT_EQ(page.sheets[0]->GetImageName(), u"BK01/A11");
  page.sheets[0]->SetPageNoText(u"OTHER/7");
  EXPECT_EQ(page.sheets[0]->GetImageName(), u"OTHER/7");
}

TEST(PageLocatorTest, LocatorsSelectTheCharactersOfTheRowTheyName) {
  struct Case {
    const char16_t* locator;
    int32_t sheet;  // -1: not found
    int32_t row;
  };
  // The row column is an index: number "3" is index 1, as the numbers start at 2. Row numbers are
  // compared as text, so "03" finds nothing. The [ID] part does not change which row is found.
  const Case cases[] = {
      {u"[PAGE]=A12[ROW]=3[ID]=p7", 1, 1},
      {u"[PAGE]=a12[ROW]=2", 1, 0},  // the sheet compares its page ignoring case
      {u"3", 0, 1},                  // any sheet: the first row so numbered
      {u"[PAGE]=[ROW]=3[ID]=", 0, 1},
      {u"[PAGE]=A99[ROW]=3[ID]=x", -1, 0},
      {u"[PAGE]=A12", -1, 0},  // no row
      {u"[PAGE]=A12[ROW]=03", -1, 0},
      {u"", -1, 0},
  };
  for (const Case& c : cases) {
    // A new page for each case, since a locator that succeeds changes the selection.
    TwoSheetPage page;
    // Selects one "12" cell beforehand: a locator that fails must leave it, one that succeeds must
    // replace it.
    static_cast<CElementContainer*>(page.rows[0][0]->GetChild(0))->GetChild(0)->SetHighlight(1);
    CPageElement* row = SelectLocatedRow(page.root.get(), c.locator);
    const std::string name = CString(c.locator).ToUtf8();
    if (c.sheet < 0) {
      EXPECT_EQ(row, nullptr) << name;
      EXPECT_EQ(page.SelectedText(), u"12") << name;  // the selection stays
      continue;
    }
    EXPECT_EQ(row, page.rows[c.sheet][c.row]) << name;
    const char16_t digits[] = {char16_t(u'1' + c.sheet), char16_t(u'2' + c.row), 0};
    // Both cells of the row and nothing else: sheet index 1, row index 1 must give "2323", with
    // the earlier "12" gone.
    EXPECT_EQ(page.SelectedText(), CString(digits) + digits) << name;
  }
}

TEST(PageRootTest, HandleCodesFollowTheSingleSelectedElement) {
  page_test::FourRowPage page;
  CPageElement* block = page.blocks[0];        // (200, 0, 400, 400)
  CPageElement* row = page.rows[0][0];         // (310, 0, 400, 400)
  CPageElement* glyph = page.glyphs[0][0][1];  // (310, 100, 400, 190)
  struct Case {
    CPageElement* selected;
    int32_t x, y;
    ElementType type;
    int32_t code;
  };
  // Edge codes need a point close to the selected element's edge: x = 205 is 5 units inside the
  // block's left edge, x = 398 is 2 units inside the row's right edge, and (312, 102) is 2 units
  // from two edges of the glyph. With nothing selected a point on a glyph still gives 10, but the
  // block point gives 12. At y = 195 the first glyph has ended at 190, and no other covers the
  // point.
  const Case cases[] = {
      {block, 205, 200, kElementBlock, 2},                                      // near its left edge
      {nullptr, 205, 200, kElementBlock, 12}, {row, 398, 200, kElementRow, 0},  // right edge
      {row, 350, 2, kElementRow, 12},                                           // top edge: not a row handle
      {glyph, 312, 102, kElementGlyph, 5},    {glyph, 350, 150, kElementGlyph, 9},
      {glyph, 350, 250, kElementGlyph, 10},                                            // over another glyph
      {nullptr, 350, 250, kElementGlyph, 10}, {nullptr, 350, 195, kElementGlyph, 12},  // between two cells
  };
  for (const Case& c : cases) {
    // One page serves all cases, so each sets the selection afresh; the empty list clears what the
    // case before left.
    SetSelection(page.root.get(),
                 c.selected != nullptr ? std::vector<CPageElement*>{c.selected} : std::vector<CPageElement*>{});
    EXPECT_EQ(page.root->GetHandleCodeAt(c.x, c.y, c.type, true), c.code) << c.x << "," << c.y << " " << c.type;
  }
}

TEST(PageSheetTest, MarkersAreAddedFoundEditedAndRemovedWithTheirEvents) {
  TwoSheetPage page;
  std::vector<std::pair<int32_t, CPageElement*>> events;
  page.root->GetObservers().Add(std::make_unique<RecordingObserver>(&events));
  CPageSheet* sheet = page.sheets[1];
  CGlyphElement* selected = static_cast<CGlyphElement*>(page.root->CollectGlyphs().front());
  selected->SetHighlight(1);
  // Drops whatever the set-up raised, so the count below is that of AddMarker alone.
  events.clear();

  // Put back when a page loads: the selection stays.
  CMarkerElement* loaded = sheet->AddMarker(CMarkerValues{100, 200, u"4", u"note", 1700000000}, false);
  // A marker is 20 units square with its top-left corner at the given point, and both of its
  // rectangles start out equal.
  EXPECT_EQ(loaded->GetRect(true), (RECT{100, 200, 120, 220}));
  EXPECT_EQ(loaded->GetRect(false), (RECT{100, 200, 120, 220}));
  EXPECT_EQ(loaded->GetTime(), 1700000000);
  EXPECT_EQ(sheet->GetChild(sheet->GetChildCount() - 1), loaded);
  EXPECT_EQ(page.root->GetSingleSelected(), selected);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (std::pair<int32_t, CPageElement*>{kEventMarkerAdded, loaded}));

  // Added by the user: it becomes the only selected element.
  CMarkerElement* added = sheet->AddMarker(CMarkerValues{5, 6, u"5", u"", 0}, true);
  EXPECT_EQ(page.root->GetSingleSelected(), added);
  // Only the last event is compared: selecting comes first and may raise events of its own.
  EXPECT_EQ(events.back(), (std::pair<int32_t, CPageElement*>{kEventMarkerAdded, added}));

  EXPECT_EQ(sheet->FindMarker(u"4"), loaded);
  EXPECT_EQ(sheet->FindMarker(u"6"), nullptr);
  EXPECT_EQ(page.sheets[0]->FindMarker(u"4"), nullptr);
  // The marker has no page number of its own to give; the answer is its sheet's text.
  EXPECT_EQ(loaded->GetAttribute(u"pageno"), u"A12");
  sheet->SetMarkerContent(u"4", u"edited");
  // No marker has this number, so the call must change nothing.
  sheet->SetMarkerContent(u"9", u"nowhere");
  loaded->SetAttribute(u"no", u"77");  // the number never changes
  EXPECT_EQ(loaded->GetAttribute(u"content"), u"edited");
  EXPECT_EQ(loaded->GetAttribute(u"no"), u"4");

  events.clear();
  EXPECT_EQ(sheet->RemoveMarker(u"5"), 1);
  ASSERT_EQ(events.size(), 1u);
  // Only the event code is compared. The marker was destroyed when RemoveMarker returned, so
  // neither the recorded pointer nor `added` may be followed from here on.
  EXPECT_EQ(events[0].first, kEventMarkerRemoved);
  EXPECT_EQ(sheet->FindMarker(u"5"), nullptr);
  EXPECT_EQ(page.root->GetSingleSelected(), nullptr);  // the removed marker left the selection
  // Removing it again still returns 1, so the unchanged event count is what shows that nothing
  // happened.
  EXPECT_EQ(sheet->RemoveMarker(u"5"), 1);
  EXPECT_EQ(events.size(), 1u);
}

TEST(SheetMarkerBindingTest, EmendationsAndReadingMarksGoOnTheGlyphAtRowAndPosition) {
  TwoSheetPage page;
  std::vector<std::pair<int32_t, CPageElement*>> events;
  page.root->GetObservers().Add(std::make_unique<RecordingObserver>(&events));
  CPageSheet* sheet = page.sheets[0];
  // Keys are a row and a position within this one sheet; the other sheet has the same keys and
  // must stay untouched.
  CSheetMarkerBinding binding(sheet);
  // Row 2 of the block (its second row) holds positions 10 and 11.
  auto* glyph = static_cast<CGlyphElement*>(static_cast<CElementContainer*>(page.rows[0][1]->GetChild(0))->GetChild(1));

  // Text in angle brackets becomes the reading mark, stored without the brackets, and the
  // character keeps its text "13". Text without them, as in the next call, replaces the character
  // and leaves the mark.
  binding.SetEmendation(2, 11, u"13", u"<，>");
  EXPECT_EQ(glyph->GetMark(), u"，");
  EXPECT_EQ(glyph->GetText(false), u"13");
  binding.SetEmendation(2, 11, u"13", u"甲");
  EXPECT_EQ(glyph->GetText(false), u"甲");
  // One event for each of the two calls.
  EXPECT_EQ(events.size(), 2u);
  EXPECT_EQ(events.back(), (std::pair<int32_t, CPageElement*>{kEventHighlightChanged, glyph}));

  // Each kind is cleared on its own: the mark first leaves the replacement.
  binding.ClearEmendation(2, 11, EmendationKind::kReadingMark);
  EXPECT_EQ(glyph->GetText(false), u"甲");
  EXPECT_EQ(glyph->GetMark(), u"");
  binding.ClearEmendation(2, 11, EmendationKind::kReplacement);
  // The original text comes back, so the replacement never overwrote it.
  EXPECT_EQ(glyph->GetText(false), u"13");

  // No glyph at the key: nothing changes and nothing is raised.
  events.clear();
  // Three ways to miss: row 1 holds only positions 0 and 1, the block has no third row, and row 2
  // has no position 99.
  binding.SetEmendation(1, 11, u"", u"乙");
  binding.SetEmendation(3, 10, u"", u"乙");
  binding.ClearEmendation(2, 99, EmendationKind::kReplacement);
  EXPECT_TRUE(events.empty());
  // Searches both sheets, so a replacement put on a wrong glyph would show as well.
  EXPECT_EQ(page.sheets[1]->GetText(false).Find(u'乙'), -1);
  EXPECT_EQ(sheet->GetText(false).Find(u'乙'), -1);
}

TEST(PageTextTest, RowsBracketTheirNotesAndEndInALineBreak) {
  struct Case {
    std::vector<std::pair<const char16_t*, const char16_t*>> segments;  // kind, one cell's text
    const char16_t* text;
  };
  // Neighbouring notes share one outer pair of brackets, and each has an inner pair of its own.
  // The outer pair closes at the next "B" segment or at the end of the row, before the line break.
  // A row without segments is just its line break.
  const Case cases[] = {
      {{{u"B", u"甲"}, {u"N", u"注"}, {u"B", u"乙"}}, u"甲〖〖注〗〗乙\r\n"},
      {{{u"N", u"注"}, {u"B", u"乙"}}, u"〖〖注〗〗乙\r\n"},
      {{{u"B", u"甲"}, {u"N", u"注"}}, u"甲〖〖注〗〗\r\n"},
      {{{u"N", u"注"}, {u"M", u"疏"}}, u"〖〖注〗〖疏〗〗\r\n"},
      {{}, u"\r\n"},
  };
  for (const Case& c : cases) {
    CTextRow row(u"1", true);
    for (const auto& [kind, cell] : c.segments) {
      AddSegment(&row, kind, {cell});
    }
    EXPECT_EQ(row.GetText(false), c.text) << CString(c.text).ToUtf8();
  }

  // Only highlighted characters and the line break; a note with none leaves nothing, and so does
  // a row with none.
  CTextRow row(u"1", true);
  CTextSegment* body = AddSegment(&row, u"B", {u"甲", u"乙"});
  AddSegment(&row, u"N", {u"注"});
  EXPECT_EQ(row.GetText(true), u"");
  // One highlighted character is enough to bring the row's line break back.
  body->GetChild(1)->SetHighlight(1);
  EXPECT_EQ(row.GetText(true), u"乙\r\n");
  // The note has no highlighted character, so not even its brackets appear.
  EXPECT_EQ(row.GetChild(1)->GetText(true), u"");
}

TEST(PageTextTest, BlockWithDownwardDirectionReversesItsTextByCharacter) {
  CVTextBlock block;
  auto* row = block.AddChild(std::make_unique<CTextRow>(u"1", true));
  // The middle character takes two UTF-16 units; reversing unit by unit would swap its halves and
  // spoil it.
  AddSegment(row, u"B", {u"甲", u"\U00020000", u"乙"});
  EXPECT_EQ(block.GetText(false), u"甲\U00020000乙\r\n");
  block.SetDirection(u"↓");
  // The surrogate pair and the row's line break stay in order.
  EXPECT_EQ(block.GetText(false), u"\r\n乙\U00020000甲");
}

TEST(PageTextTest, RowHitTestFallsBackToTheSegmentAboveThePoint) {
  CTextRow row(u"1", true);
  CTextSegment* upper = AddSegment(&row, u"B", {});
  CTextSegment* lower = AddSegment(&row, u"B", {});
  // The segments have no glyphs and meet at y = 100, so a hit inside one can only be the segment
  // itself.
  upper->SetBothRects(0, 0, 10, 100);
  lower->SetBothRects(0, 100, 10, 200);
  struct Case {
    int32_t x, y;
    CPageElement* hit;
  };
  // x = 50 lies right of both segments, so y alone decides. At y = 100 the answer is still the
  // upper one, because the lower one's top is not above the point. A point at -5 gives the upper
  // segment, one at 0 the row itself.
  const Case cases[] = {
      {5, 150, lower}, {50, 150, lower}, {50, 50, upper}, {50, 100, upper}, {50, -5, upper}, {50, 0, &row},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(row.HitTest(c.x, c.y, true), c.hit) << c.x << "," << c.y;
  }
  // With no segment to fall back to, the row answers with itself.
  CTextRow empty(u"2", true);
  EXPECT_EQ(empty.HitTest(0, 0, true), &empty);
}
