#include "storage/fulltext/text_index.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Positions of the node of the term, or nothing when it has no node.
std::optional<std::vector<int32_t>> PositionsOf(CTextIndex* index, int32_t term) {
  CPositionSource* node = index->GetTermNode(term, false);
  if (!node) return std::nullopt;
  node->ReleaseUse();
  return static_cast<CTermNode*>(node)->GetPositions();
}

std::vector<int32_t> CodesOf(std::u16string_view text) { return std::vector<int32_t>(text.begin(), text.end()); }

// The variant table of the process holds one relation: "a" may stand for "A".
class TextIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* map = static_cast<CCharVariantFile*>(CCharVariantMap::GetInstance(CCharVariantMap::kVariantFile));
    const std::vector<BYTE> table = EncodeCharVariantTable({{u'A', u'a', 1}});
    map->LoadBytes(table.data(), table.size());
  }
  void TearDown() override { CCharVariantMap::ReleaseInstance(CCharVariantMap::kVariantFile); }
};

TEST_F(TextIndexTest, BuildGivesPositionsOnlyToQueryCharactersAndTheirVariants) {
  CTextIndex index;
  index.Build(u"A\U00020000", CodesOf(u"xAyaBA"));
  EXPECT_EQ(PositionsOf(&index, u'A'), (std::vector<int32_t>{1, 5}));
  EXPECT_EQ(PositionsOf(&index, u'a'), (std::vector<int32_t>{3}));
  EXPECT_EQ(PositionsOf(&index, 0x20000), std::vector<int32_t>{});
  EXPECT_EQ(PositionsOf(&index, u'B'), std::nullopt);
  EXPECT_EQ(PositionsOf(&index, u'x'), std::nullopt);
  EXPECT_EQ(index.GetTermSize(u'A'), 2);
  EXPECT_EQ(index.GetTermSize(u'B'), 0);
  // Looking at sizes and positions leaves the use counts as they were.
  EXPECT_EQ(index.GetTermNode(u'A', false)->UseCount(), 2);
}

TEST_F(TextIndexTest, TheOneDocumentEndsAtTheEndMarker) {
  CTextIndex index;
  EXPECT_EQ(index.GetEndPosition(), 0);
  index.Build(u"B", CodesOf(u"ABC"));
  EXPECT_EQ(index.GetEndPosition(), 4);
  EXPECT_EQ(index.GetLastDocument(), 0);
  EXPECT_EQ(index.GetDocumentStart(-1), -1);
  EXPECT_EQ(index.GetDocumentStart(0), -1);
  EXPECT_EQ(index.GetDocumentStart(1), 5);
  EXPECT_EQ(index.FindDocument(7, 3), 0);
  EXPECT_EQ(index.FindDocument(0, 4), 1);
  EXPECT_EQ(index.GetFlags(), 0u);
}

TEST_F(TextIndexTest, NextWalksUpAndThenStaysOnePastTheEndMarker) {
  CTextIndex index;
  index.Build(u"Az", CodesOf(u"AxAxxA"));
  CPositionSource* a = index.GetTermNode(u'A', false);
  CReadState state;
  const struct {
    int32_t after;
    int32_t expected;
  } steps[] = {{-1, 0}, {0, 2}, {1, 2}, {4, 5}, {5, 8}, {0, 8}};
  for (const auto& step : steps) {
    EXPECT_EQ(a->Next(&state, step.after), step.expected) << step.after;
  }
  EXPECT_EQ(a->NextWithSkip(&state, -1), 8);
  // Another reader keeps its own place; a place past the positions answers the end at once.
  CReadState other;
  EXPECT_EQ(a->NextWithSkip(&other, 1), 2);
  CReadState beyond{0, 9};
  EXPECT_EQ(a->Next(&beyond, -1), 8);
  // A query character the text lacks has a node with no positions.
  CReadState none;
  EXPECT_EQ(index.GetTermNode(u'z', false)->Next(&none, -1), 8);
  EXPECT_EQ(index.GetTermNode(u'z', false)->OccurrenceCount(), 0);
}

TEST_F(TextIndexTest, GetTermNodeMakesANodeOnlyWhenAsked) {
  CTextIndex index;
  EXPECT_EQ(index.GetTermNode(u'Q', false), nullptr);
  CPositionSource* made = index.GetTermNode(u'Q', true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->UseCount(), 1);
  EXPECT_EQ(index.GetTermNode(u'Q', true), made);
  EXPECT_EQ(made->UseCount(), 2);
  // A build drops the nodes made before it.
  index.Build(u"A", CodesOf(u"QA"));
  EXPECT_EQ(index.GetTermNode(u'Q', false), nullptr);
  EXPECT_EQ(index.GetTermNode(u'A', false)->EndMarker(), 3);
}

TEST_F(TextIndexTest, MarksGetPositionsOnlyForTheCodesAsked) {
  CTextIndex index;
  const CIndexableText text = index.Analyse(u"<p>AB</p><q>A</q>", PunctuationMode::kKeep, false);
  const int32_t p = index.GetStringId(u"p");
  const int32_t q = index.GetStringId(u"q");
  ASSERT_EQ(p, 1);
  ASSERT_EQ(q, 3);
  EXPECT_EQ(index.GetStringId(u"/q"), 4);

  index.BuildWithTwoMarks(u"A", text.codes, text.tagMarks, -p, -(p + 1));
  EXPECT_EQ(PositionsOf(&index, -p), (std::vector<int32_t>{0}));
  EXPECT_EQ(PositionsOf(&index, -(p + 1)), (std::vector<int32_t>{2}));
  EXPECT_EQ(PositionsOf(&index, -q), std::nullopt);
  EXPECT_EQ(PositionsOf(&index, u'A'), (std::vector<int32_t>{0, 2}));

  const std::vector<int32_t> set{-q - 1, -p};
  index.BuildWithMarks(u"", text.codes, text.tagMarks, set);
  EXPECT_EQ(PositionsOf(&index, -p), (std::vector<int32_t>{0}));
  EXPECT_EQ(PositionsOf(&index, -(q + 1)), (std::vector<int32_t>{3}));
  EXPECT_EQ(PositionsOf(&index, -q), std::nullopt);
  EXPECT_EQ(PositionsOf(&index, u'A'), std::nullopt);
}

TEST_F(TextIndexTest, StoredMarksOutOfOrderOrOutOfTheTextAreSortedOrDropped) {
  // Marks as a damaged stored record may hold them: out of order, before the text, past its end.
  const std::vector<CTagMark> marks{{3, -1}, {1, -1}, {-1, -1}, {4, -1}, {2, -1}, {3, 0}};
  CTextIndex index;
  index.BuildWithTwoMarks(u"", CodesOf(u"abc"), marks, -1, 0);
  EXPECT_EQ(PositionsOf(&index, -1), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(PositionsOf(&index, 0), std::nullopt);
}

}  // namespace
