#include "page/page_marker_binding.h"

#include <gtest/gtest.h>

#include <memory>

#include "page/element_visitor.h"
#include "page/glyph_element.h"
#include "page/page_root.h"
#include "page/page_sheet.h"
#include "page/test_page_tree.h"

namespace {

using page_test::Add;
using page_test::TestBlock;
using page_test::TestRow;
using page_test::TestSegment;

void AddGlyphs(CElementContainer* parent, std::initializer_list<int32_t> positions) {
  for (const int32_t position : positions) {
    parent->AddChild(std::make_unique<CGlyphElement>(CString(u"字"), 1, RECT{0, 0, 10, 10}, position));
  }
}

}  // namespace

// The binding finds glyphs through an index of the sheet's rows; it must pick the very glyph the
// page's own walk picks, wherever keys repeat: the same row number in two blocks, the same
// position twice in a row, a glyph in no row (which every row number reaches), a row inside a
// row, and positions that no glyph has.
TEST(SheetMarkerBindingTest, FindsTheGlyphThePageWalkFinds) {
  CPageRoot root;
  root.SetBothRects(0, 0, 420, 420);
  CPageSheet* sheet = Add<CPageSheet>(&root, {0, 0, 400, 400}, std::make_unique<CPageSheet>(1));
  for (int32_t b = 0; b < 2; ++b) {
    TestBlock* block = Add<TestBlock>(sheet, {0, 0, 200, 400});
    for (int32_t r = 0; r < 3; ++r) {
      TestRow* row = Add<TestRow>(block, {0, 0, 90, 400});
      AddGlyphs(Add<TestSegment>(row, {0, 0, 90, 400}), {0, 1, 2});
      AddGlyphs(Add<TestSegment>(row, {0, 0, 90, 400}), {1, 2, 10 * b + r});
    }
  }
  // A segment straight in a block, between the blocks of rows in the walk.
  TestBlock* loose = Add<TestBlock>(sheet, {0, 0, 200, 400});
  AddGlyphs(Add<TestSegment>(loose, {0, 0, 90, 400}), {2, 40});
  // Row 1 of this block holds row 1 and row 2: only row 1 is entered when asked for 1.
  TestBlock* nested = Add<TestBlock>(sheet, {0, 0, 200, 400});
  TestRow* outer = Add<TestRow>(nested, {0, 0, 90, 400});
  for (int32_t r = 0; r < 2; ++r) AddGlyphs(Add<TestSegment>(Add<TestRow>(outer, {0, 0, 90, 400}), {}), {50 + r, 1});
  Add<TestRow>(nested, {0, 0, 90, 400});
  AddGlyphs(Add<TestSegment>(loose, {0, 0, 90, 400}), {41, 2, 0});

  CSheetMarkerBinding binding(sheet);
  int found = 0;
  for (int32_t row = -1; row <= 5; ++row) {
    for (int32_t position = -1; position <= 52; ++position) {
      CPageElement* expected = FindGlyph(sheet, row, position);
      ASSERT_EQ(binding.SelectGlyph(row, position), expected != nullptr) << row << " " << position;
      if (expected == nullptr) continue;
      ++found;
      ASSERT_EQ(root.GetSingleSelected(), expected) << row << " " << position;
    }
  }
  EXPECT_GT(found, 20);
}
