/*
 * Checks the glyph cell's state changes and the free functions that parse and cut its text. Simple
 * cases use a free-standing glyph from Glyph(), while page and row numbers need a small tree
 * because they come from the ancestors. Steps inside a test often share one glyph and build on
 * what earlier steps left, so their order matters. The table-driven loops print the failing input
 * as UTF-8.
 */
#include "page/glyph_element.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/punctuation.h"
#include "page/test_page_tree.h"

using namespace page_test;

namespace {

// The letter in "12a" shows that the page number travels as text; handling it as an integer would
// lose it.
class PagedSheet : public TestSheet {
 public:
  CString GetAttribute(const CString& name) const override {
    return name == u"pageno" ? CString(u"12a") : TestSheet::GetAttribute(name);
  }
};

// For tests in which the cell's place and source position play no part.
CGlyphElement Glyph(const CString& text, int32_t flags = kCharPlain) {
  return CGlyphElement(text, flags, RECT{0, 0, 10, 10}, 7);
}

TEST(GlyphElement, MarksAndEmendationsAreSetAndClearedEmendationFirst) {
  CGlyphElement glyph = Glyph(u"天");
  EXPECT_EQ(glyph.SetMark(u"ignored", u"<，>"), 0);
  EXPECT_EQ(glyph.GetMark(), u"，");
  EXPECT_TRUE(glyph.GetEmendation().IsEmpty());
  // A reading mark stands beside the character and must not change the text.
  EXPECT_EQ(glyph.GetText(false), u"天");

  glyph.SetMark(CString(), u"<。>");  // the other reading mark replaces the first
  EXPECT_EQ(glyph.GetMark(), u"。");
  glyph.SetMark(CString(), u"夫");
  EXPECT_EQ(glyph.GetEmendation(), u"夫");
  EXPECT_EQ(glyph.GetAttribute(u"emendation"), u"夫");
  EXPECT_EQ(glyph.GetText(false), u"夫");
  EXPECT_EQ(glyph.GetAttribute(u"rst"), u"天");  // the page's own text stays
  // Only a highlighted glyph gives its text to a selection, emended or not.
  EXPECT_TRUE(glyph.GetText(true).IsEmpty());
  glyph.SetHighlight(1);
  EXPECT_EQ(glyph.GetText(true), u"夫");

  // The mark "。" was set before the emendation and has to survive this first call; only the second
  // call reaches it.
  EXPECT_EQ(glyph.ClearMark(), 1);
  EXPECT_TRUE(glyph.GetEmendation().IsEmpty());
  EXPECT_EQ(glyph.GetMark(), u"。");
  glyph.ClearMark();
  EXPECT_TRUE(glyph.GetMark().IsEmpty());
  EXPECT_EQ(glyph.ClearMark(), 1);  // nothing left to clear
}

TEST(GlyphElement, AttributesReadAndTheSourceTextKeepsOneWholeCharacter) {
  CGlyphElement glyph = Glyph(u"天", kCharRotate90 + kCharMatch);
  glyph.SetId(3);
  // 16 + 4: the match flag is part of the number, written in decimal.
  EXPECT_EQ(glyph.GetAttribute(u"decorator"), u"20");
  // "id" is not handled by the glyph itself, so this covers the fall-through to the base class.
  EXPECT_EQ(glyph.GetAttribute(u"id"), u"3");
  EXPECT_TRUE(glyph.GetAttribute(u"other").IsEmpty());

  struct Case {
    const char16_t* value;
    const char16_t* kept;
  };
  const Case cases[] = {
      {u"地玄", u"地"},
      {u"\U00020000黄", u"\U00020000"},  // a surrogate pair is one character
      {u"\xD840黄", u"\xD840"},          // a lone high surrogate stands alone
      {u"", u""},
  };
  // The same glyph serves all cases, so the empty value at the end also proves that "rst" can
  // clear an existing text.
  for (const Case& c : cases) {
    EXPECT_EQ(glyph.SetAttribute(u"rst", c.value), 1);
    EXPECT_EQ(glyph.GetAttribute(u"rst"), c.kept) << CString(c.value).ToUtf8();
  }
  // The emendation is readable as an attribute but is set through SetMark; the return value of 1
  // does not tell that the name was ignored.
  EXPECT_EQ(glyph.SetAttribute(u"emendation", u"x"), 1);
  EXPECT_TRUE(glyph.GetEmendation().IsEmpty());
}

TEST(GlyphElement, APictureCellInsideAMatchStaysAPictureUntilEmended) {
  CGlyphElement picture(CString(), kCharImage, RECT{0, 0, 10, 10}, 0, CString(), u"p1");
  EXPECT_TRUE(picture.IsPictureCell());
  // 2 | 4 is 6, and masking out the match flag leaves kCharImage again.
  picture.SetFlags(kCharImage | kCharMatch);
  EXPECT_TRUE(picture.IsPictureCell());
  EXPECT_EQ(picture.GetPictureName(), u"p1");
  picture.SetMark(CString(), u"图");
  EXPECT_FALSE(picture.IsPictureCell());
  // 2 + 16 is 18: with a type flag besides the match flag the comparison fails, even without an
  // emendation.
  EXPECT_FALSE(Glyph(u"天", kCharImage + kCharRotate90).IsPictureCell());
}

TEST(GlyphElement, PageAndRowNumbersComeFromTheSheetAndTheRowIndex) {
  CPageRoot root;
  auto* sheet = Add<PagedSheet>(&root, {0, 0, 100, 100});
  auto* block = Add<TestBlock>(sheet, {0, 0, 100, 100});
  // This row comes first among the children though it lies to the right, so the glyph's row, at
  // index 1, must be number 2 by child order and not by position.
  Add<TestRow>(block, {50, 0, 100, 100});
  auto* row = Add<TestRow>(block, {0, 0, 50, 100});
  auto* segment = Add<TestSegment>(row, {0, 0, 50, 100});
  auto* glyph = segment->AddChild(std::make_unique<CGlyphElement>(u"天", 1, RECT{0, 0, 50, 50}, 0));
  EXPECT_EQ(glyph->GetPageNo(), u"12a");
  EXPECT_EQ(glyph->GetRowNo(), 2);

  CGlyphElement alone = Glyph(u"天");
  EXPECT_TRUE(alone.GetPageNo().IsEmpty());
  EXPECT_EQ(alone.GetRowNo(), 0);
  // Here a row is found but has no parent, the second condition in GetRowNo; without that check a
  // null parent would be used.
  TestRow orphanRow;
  auto* orphan = orphanRow.AddChild(std::make_unique<CGlyphElement>(u"天", 1, RECT{0, 0, 5, 5}, 0));
  EXPECT_EQ(orphan->GetRowNo(), 0);
}

TEST(GlyphElement, TheFlowedArrangementStandsTheCellOnTheBaseline) {
  CGlyphElement glyph(u"天", 1, RECT{300, 40, 330, 70}, 0);
  EXPECT_TRUE(glyph.Arrange(kArrangeFlowed, 10, 100, 0));
  // The cell is 30 high, so a bottom at 100 puts the top at 70. Rectangle A, checked next, must
  // not follow.
  EXPECT_EQ(glyph.GetRect(false), (RECT{10, 70, 40, 100}));
  EXPECT_EQ(glyph.GetRect(true), (RECT{300, 40, 330, 70}));
  // For this kind dx and dy are offsets, not a target: 300 + 5 and 40 - 5.
  glyph.Arrange(kArrangePageLayout, 5, -5, 0);
  EXPECT_EQ(glyph.GetRect(true), (RECT{305, 35, 335, 65}));
  glyph.Arrange(kArrangeFinish, 5, 5, 0);
  EXPECT_EQ(glyph.GetRect(true), (RECT{305, 35, 335, 65}));
  EXPECT_EQ(glyph.GetRect(false), (RECT{10, 70, 40, 100}));
}

TEST(GlyphElement, SplitAtBoxCharsCutsBeforeEveryPositionCharacter) {
  struct Case {
    const char16_t* text;
    std::vector<CString> pieces;
    int32_t sides;
  };
  // Besides plain cuts, the cases cover text before the first position character, neighbouring
  // position characters that form pieces of their own, and text without any.
  const Case cases[] = {
      {u"┏A┓B", {u"┏A", u"┓B"}, kSideLeft | kSideTop | kSideRight},
      {u"C┏A", {u"C", u"┏A"}, kSideLeft | kSideTop},
      {u"", {u""}, 0},
      {u"CD", {u"CD"}, 0},
      {u"┣┫", {u"┣", u"┫"}, kSideLeft | kSideRight},
      {u"┳x┻y┗┛", {u"┳x", u"┻y", u"┗", u"┛"}, kSideTop | kSideBottom | kSideLeft | kSideRight},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitAtBoxChars(c.text), c.pieces) << CString(c.text).ToUtf8();
    EXPECT_EQ(GetBoxSides(c.text), c.sides) << CString(c.text).ToUtf8();
  }
  // The two corners are checked alone because in the combined cases other characters supply the
  // same sides and would hide a wrong entry.
  EXPECT_EQ(GetBoxSides(u"┓"), kSideTop | kSideRight);
  EXPECT_EQ(GetBoxSides(u"┗"), kSideLeft | kSideBottom);
}

TEST(GlyphElement, CharTypesAndTheCharacterMap) {
  struct Case {
    const char16_t* keyword;
    int32_t code;
  };
  // The codes are written as numbers, not as the kChar constants, so changing a constant makes the
  // test fail. "Image" shows that case counts.
  const Case cases[] = {{u"image", 2},
                        {u"rotate90", 16},
                        {u"rotate180", 32},
                        {u"rotate270", 64},
                        {u"bound_circle", 256},
                        {u"bound_square", 512},
                        {u"bound_six", 1024},
                        {u"reflect90", 4096},
                        {u"reflect180", 8192},
                        {u"composite", 0x10000},
                        {u"decorator", 0x20000},
                        {u"Image", 1},
                        {u"", 1},
                        {u"plain", 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(ParseCharType(c.keyword), c.code) << CString(c.keyword).ToUtf8();
  }

  // All entries start at 0, meaning "not mapped", so only "a" is replaced and the lookup at 0xFFFF
  // returns its own unit.
  std::vector<uint16_t> table(kPunctMapSize, 0);
  table[u'a'] = u'b';
  EXPECT_EQ(MapChar(table.data(), u'a'), u'b');
  EXPECT_EQ(MapChar(table.data(), u'c'), u'c');  // entry 0
  EXPECT_EQ(MapChar(table.data(), 0xFFFF), 0xFFFF);
  EXPECT_EQ(MapChar(table.data(), 0x10000), 0x10000);  // outside the table
  EXPECT_EQ(MapChar(table.data(), -1), -1);
  EXPECT_EQ(MapChar(nullptr, u'a'), u'a');
}

}  // namespace
