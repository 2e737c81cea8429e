/*
 * Trims chosen units off both ends of a text piece without copying the text, moving the piece's
 * position forward by the number of units dropped in front.
 */
#include "service/library/text_piece.h"

CString PieceToString(const CTextPiece& piece) { return CString(piece.view()); }

CTextPiece TrimPieceUnits(const CTextPiece& piece, std::u16string_view units) {
  const std::u16string_view text = piece.view();
  const size_t first = text.find_first_not_of(units);
  if (first == std::u16string_view::npos) {
    // With nothing left to keep, the result is an empty piece at the old end, so pointer and
    // position still agree.
    return {piece.text + text.size(), 0, piece.position + static_cast<int32_t>(text.size())};
  }
  const size_t last = text.find_last_not_of(units);
  // For "\r\nab\t" at position 10, first is 2 and last is 3, which gives "ab" with length 2 at
  // position 12.
  return {piece.text + first, static_cast<int32_t>(last + 1 - first), piece.position + static_cast<int32_t>(first)};
}

std::u16string_view TrimPiece(const CTextPiece& piece) {
  // Most pieces neither begin nor end with a line break or tab: they are taken as they are.
  const std::u16string_view text = piece.view();
  const auto trimmed = [](char16_t unit) { return unit == u'\r' || unit == u'\n' || unit == u'\t'; };
  if (!text.empty() && !trimmed(text.front()) && !trimmed(text.back())) return text;
  return TrimPieceUnits(piece, u"\r\n\t").view();
}

CTextPiece TrimPieceSpaces(const CTextPiece& piece) { return TrimPieceUnits(piece, u"\r\n \u3000\t"); }
