// CTextPiece: a stretch of chapter markup handed to a markup handler, with the helpers that
// turn it into text. Pure; any thread may call them.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/cstring.h"

// A stretch of the markup being tokenized: it points into the markup and is valid only
// during the callback that receives it. position counts UTF-16 units from the markup's start.
struct CTextPiece {
  const char16_t* text = nullptr;
  int32_t length = 0;
  int32_t position = 0;

  std::u16string_view view() const { return length > 0 ? std::u16string_view(text, length) : std::u16string_view(); }
};

// The piece's units as a new string; "" when its length is 0 or less.
CString PieceToString(const CTextPiece& piece);

// The piece without the units of `units` at its start and its end: its position moves past
// the units skipped at the start, and its length loses both ends. A piece of such units only
// becomes an empty piece at the position after them.
CTextPiece TrimPieceUnits(const CTextPiece& piece, std::u16string_view units);

// The piece's units without the CR, LF and TAB units at its start and end, in place (valid as
// long as the piece is); empty for a piece of only such units.
std::u16string_view TrimPiece(const CTextPiece& piece);

// The piece without the CR, LF, blank, U+3000 and TAB units at its start and end, as
// TrimPieceUnits moves it.
CTextPiece TrimPieceSpaces(const CTextPiece& piece);
