#include "service/library/text_piece.h"

CString PieceToString(const CTextPiece& piece) { return CString(piece.view()); }

CTextPiece TrimPieceUnits(const CTextPiece& piece, std::u16string_view units) {
  const std::u16string_view text = piece.view();
  const size_t first = text.find_first_not_of(units);
  if (first == std::u16string_view::npos) {
    return {piece.text + text.size(), 0, piece.position + static_cast<int32_t>(text.size())};
  }
  const size_t last = text.find_last_not_of(units);
  return {piece.text + first, static_cast<int32_t>(last + 1 - first), piece.position + static_cast<int32_t>(first)};
}

std::u16string_view TrimPiece(const CTextPiece& piece) { return TrimPieceUnits(piece, u"\r\n\t").view(); }

CTextPiece TrimPieceSpaces(const CTextPiece& piece) { return TrimPieceUnits(piece, u"\r\n \u3000\t"); }
