/*
 * Checks that trimming a piece moves its text pointer, position and length together, and that a
 * piece of only trimmed units ends up empty.
 */
#include "service/library/text_piece.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextPieceTest, TrimmingMovesThePositionPastWhatItDrops) {
  const std::u16string markup = u"ab\r\n\tx y\t\ncd";
  // Eight units from index 2: three go at the start and two at the end, which leaves 8 - 3 - 2 = 3
  // units at position 5.
  const CTextPiece piece{markup.data() + 2, 8, 2};  // "\r\n\tx y\t\n"
  const CTextPiece trimmed = TrimPieceUnits(piece, u"\r\n\t");
  EXPECT_EQ(trimmed.text, markup.data() + 5);
  EXPECT_EQ(trimmed.length, 3);
  EXPECT_EQ(trimmed.position, 5);
  EXPECT_EQ(TrimPiece(piece), u"x y");

  const CTextPiece onlyTrimmed{markup.data() + 2, 3, 2};  // "\r\n\t"
  const CTextPiece empty = TrimPieceUnits(onlyTrimmed, u"\r\n\t");
  EXPECT_EQ(empty.length, 0);
  EXPECT_EQ(empty.position, 5);
  EXPECT_TRUE(TrimPiece(onlyTrimmed).empty());
  EXPECT_EQ(PieceToString({markup.data(), -1, 0}), CString());
}

}  // namespace
