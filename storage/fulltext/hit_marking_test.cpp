/*
 * Tests clipping, lengthening and mark writing, first separately and then chained as
 * ClipHitsToRuns into WriteMarkedPieces. The clipping tests share the runs of one small tagged
 * text, and the tables pair each input with its exact output. Damaged runs are checked only for
 * bounds, and the last test parses the marked text as XML to see that tags and text survive.
 */
#include "storage/fulltext/hit_marking.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/utf.h"
#include "platform/xml_document.h"

namespace {

using orvi::Utf16ToUtf8;

// As both pos and len it makes an end of 2^32 - 2, which fits only in the 64-bit sums.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// The runs the tagged text reader records for A<b>B</b>C.
const CHitList kTaggedRuns = {{0, 0, 1}, {0, 4, 1}, {0, 9, 1}};

// In the first case the hit covers units 0 to 10. The walk takes unit 0, skips "<b>" to reach 4,
// skips "</b>" to reach 9, and stops at 10 with three pieces that all carry id 7.
TEST(ClipHitsToRunsTest, KeepsThePartsOfHitsThatLieInRuns) {
  const struct {
    const char* what;
    CHitList hits;
    CHitList pieces;
  } cases[] = {
      {"a hit across two tags gives a piece on each side", {{7, 0, 10}}, {{7, 0, 1}, {7, 4, 1}, {7, 9, 1}}},
      {"a hit inside markup gives nothing", {{1, 1, 3}}, {}},
      {"a hit from markup into a run keeps the run's part", {{1, 2, 3}}, {{1, 4, 1}}},
      {"a hit past every run gives nothing", {{1, 10, 4}}, {}},
      {"hits in any order come out in position order", {{2, 9, 1}, {1, 0, 5}}, {{1, 0, 1}, {1, 4, 1}, {2, 9, 1}}},
      {"empty and negative hits give nothing", {{1, 0, 0}, {2, 4, -3}}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClipHitsToRuns(c.hits, kTaggedRuns), c.pieces) << c.what;
  }
}

TEST(ClipHitsToRunsTest, AStretchPastTheRunsOrBeforeOneGivesAnEmptyPiece) {
  size_t runIndex = 0;
  // With no run left the piece sits at the stretch's end, 10 + 4 = 14, and the index equals the
  // run count.
  EXPECT_EQ(ClipHitToRun(3, 10, 4, kTaggedRuns, &runIndex), (CHit{3, 14, 0}));
  EXPECT_EQ(runIndex, kTaggedRuns.size());
  // Reset by hand, since ClipHitToRun only moves the index forward and would still find no run.
  runIndex = 0;
  // The stretch ends at 3, before the run at 4, so the piece is empty but takes the run's start as
  // its position.
  EXPECT_EQ(ClipHitToRun(3, 1, 2, kTaggedRuns, &runIndex), (CHit{3, 4, 0}));
  EXPECT_EQ(runIndex, 1u);
}

// Runs come from stored converted texts: unsorted, overlapping, negative or huge ones must
// neither loop nor overflow (UBSan sees any signed overflow).
TEST(ClipHitsToRunsTest, DamagedRunsStayBounded) {
  const CHitList runs = {{0, 5, -3}, {0, 2, 8}, {0, 0, 4}, {0, kMax, kMax}, {0, -kMax, 3}, {0, 20, 0}};
  const CHitList pieces = ClipHitsToRuns({{1, 0, kMax}, {2, kMax, kMax}, {3, -5, 30}}, runs);
  for (const CHit& piece : pieces) EXPECT_GT(piece.len, 0);
  // Three hits over six runs allow at most 18 pieces; which pieces come out of unsorted runs is
  // left open.
  EXPECT_LE(pieces.size(), 3 * runs.size());
}

TEST(SupplementaryUnitsTest, HitsGrowOverCharactersOfTwoUnits) {
  // 甲𠀀乙𠀁: supplementary characters at offsets 1 and 4.
  const std::vector<int32_t> offsets = {4, 1};
  // The offsets above are unsorted on purpose, as both functions sort a copy. The hit {0, 0, 2}
  // covers offset 1 and grows to 3.
  CHitList hits = {{0, 0, 2}, {1, 3, 1}, {2, 0, 5}, {3, 2, 0}};
  AddSupplementaryUnits(&hits, offsets);
  EXPECT_EQ(hits, (CHitList{{0, 0, 3}, {1, 3, 1}, {2, 0, 7}, {3, 2, 0}}));

  // Here only the last unit counts: {0, 0, 2} ends on offset 1 and grows, {2, 0, 1} ends on unit 0
  // and stays. The empty hit at 2 stays too, though the unit before it is an offset.
  hits = {{0, 0, 2}, {1, 1, 1}, {2, 0, 1}, {3, 2, 0}, {4, 4, 1}};
  ExtendHitsEndingOnSupplementary(&hits, offsets);
  EXPECT_EQ(hits, (CHitList{{0, 0, 3}, {1, 1, 2}, {2, 0, 1}, {3, 2, 0}, {4, 4, 2}}));
}

// In the last case the hit at 0 ends between units 1 and 2 of the pair and is widened to 3. That
// leaves nothing of the hit at 2, so only id 1 is written.
TEST(WrapHitsWithIdsTest, WritesNumberedMarksInPositionOrder) {
  const struct {
    const char* what;
    std::u16string text;
    CHitList hits;
    std::u16string marked;
  } cases[] = {
      {"no hits", u"甲乙", {}, u"甲乙"},
      {"hits in any order",
       u"甲乙丙丁",
       {{5, 3, 1}, {4, 0, 2}},
       u"<orvi.emphersize id='4'>甲乙</orvi.emphersize>丙<orvi.emphersize id='5'>丁</orvi.emphersize>"},
      {"an overlapping hit starts where the one before ends",
       u"甲乙丙丁",
       {{0, 0, 2}, {1, 1, 2}},
       u"<orvi.emphersize id='0'>甲乙</orvi.emphersize><orvi.emphersize id='1'>丙</orvi.emphersize>丁"},
      {"a hit inside the one before is dropped",
       u"甲乙丙",
       {{0, 0, 3}, {1, 1, 1}},
       u"<orvi.emphersize id='0'>甲乙丙</orvi.emphersize>"},
      {"hits past the end are cut or dropped",
       u"甲乙",
       {{0, 1, 5}, {1, 2, 1}, {2, kMax, kMax}},
       u"甲<orvi.emphersize id='0'>乙</orvi.emphersize>"},
      {"a hit before the text is cut at its start",
       u"甲乙",
       {{0, -3, 4}},
       u"<orvi.emphersize id='0'>甲</orvi.emphersize>乙"},
      {"a surrogate pair is never split",
       u"甲\U00020000乙",
       {{0, 2, 1}, {1, 0, 2}},
       u"<orvi.emphersize id='1'>甲\U00020000</orvi.emphersize>乙"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WrapHitsWithIds(c.text, c.hits).str(), c.marked) << c.what;
  }
}

TEST(WriteMarkedPiecesTest, AHitAcrossTagsIsMarkedOnEachSideOfThem) {
  const std::u16string text = u"A<b>B</b>C";
  EXPECT_EQ(WriteMarkedPieces(text, ClipHitsToRuns({{0, 0, 10}}, kTaggedRuns), true).str(),
            u"<orvi.emphersize>A</orvi.emphersize><b><orvi.emphersize>B</orvi.emphersize></b>"
            u"<orvi.emphersize>C</orvi.emphersize>");
  // An empty list returns the text unchanged even when joining is asked for.
  EXPECT_EQ(WriteMarkedPieces(text, {}, true).str(), text);
}

TEST(WriteMarkedPiecesTest, TheJoinFlagMergesPiecesAcrossBlanksOnly) {
  const struct {
    const char* what;
    std::u16string text;
    bool join;
    std::u16string marked;
  } cases[] = {
      {"blanks, joined", u"甲 \u3000乙丙", true, u"<orvi.emphersize>甲 \u3000乙</orvi.emphersize>丙"},
      {"blanks, not joined", u"甲 \u3000乙丙", false,
       u"<orvi.emphersize>甲</orvi.emphersize> \u3000<orvi.emphersize>乙</orvi.emphersize>丙"},
      {"another character", u"甲，乙丙", true,
       u"<orvi.emphersize>甲</orvi.emphersize>，<orvi.emphersize>乙</orvi.emphersize>丙"},
      {"a tab is no blank", u"甲\t乙丙", true,
       u"<orvi.emphersize>甲</orvi.emphersize>\t<orvi.emphersize>乙</orvi.emphersize>丙"},
  };
  for (const auto& c : cases) {
    // Looked up because the gap differs: two blanks put the second piece at 3, a single character
    // puts it at 2.
    const int32_t second = static_cast<int32_t>(c.text.find(u'乙'));
    EXPECT_EQ(WriteMarkedPieces(c.text, {{0, 0, 1}, {0, second, 1}}, c.join).str(), c.marked) << c.what;
  }
  // Touching pieces, and three pieces in a row, become one.
  EXPECT_EQ(WriteMarkedPieces(u"甲乙 丙丁", {{0, 3, 1}, {0, 0, 1}, {0, 1, 1}}, true).str(),
            u"<orvi.emphersize>甲乙 丙</orvi.emphersize>丁");
}

// Overlapping, unordered and overlong hits over markup still give well-formed XML with the
// original text, neither repeated nor cut.
TEST(WriteMarkedPiecesTest, MarkedMarkupStaysWellFormed) {
  const std::u16string text = u"<p>甲乙<b>丙</b>丁 戊</p>";
  // The runs cover units 3 and 4, unit 8, and units 13 to 15, blank included; everything else is
  // markup.
  const CHitList runs = {{0, 3, 2}, {0, 8, 1}, {0, 13, 3}};
  // In position order, the hit at 0 gives pieces at 3 and 8. The hit at 4 gives 8 again, which
  // FitHitsToText drops, and then 13 to 15. The last two hits find no run left.
  const CHitList hits = {{0, 4, 20}, {1, 0, 9}, {2, 14, 1}, {3, 15, kMax}};
  for (bool join : {false, true}) {
    const CString marked = WriteMarkedPieces(text, ClipHitsToRuns(hits, runs), join);
    const CXmlDocumentPtr document = CXmlDocument::ParseText(marked);
    ASSERT_NE(document, nullptr) << Utf16ToUtf8(marked.str());
    // Comparing the document's text shows lost or repeated characters, which well-formedness alone
    // would not reveal.
    EXPECT_EQ(document->GetDocumentElement().GetText().str(), u"甲乙丙丁 戊") << Utf16ToUtf8(marked.str());
  }
}

}  // namespace
