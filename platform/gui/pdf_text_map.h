// The text layer of the PDFs Qt writes. Qt's writer names each glyph in a font's text map
// (ToUnicode) by the lowest code point the face maps to it, and the Noto CJK faces draw a radical
// and its ideograph (U+2F26 and 子) with one glyph, so copied or searched text would give the
// radical. These calls name such glyphs by the ideograph instead.
#pragma once

#include <QPrinter>
#include <string>

// In pdf, every destination code of a text map (a "/Ordering (UCS)" CMap written in the clear)
// that is a radical with an equivalent unified ideograph in the BMP becomes that ideograph. The
// bytes keep their length, so every offset of the file stays. The number of codes changed.
// Pure; any thread.
int PreferIdeographsInTextMaps(std::string* pdf);

// For a printer that wrote a PDF file: rewrites the codes PreferIdeographsInTextMaps changes in
// that file, in place. True when the file's text maps are so (also when nothing needed a change,
// or the printer writes no PDF file); false when the file cannot be read or a write fails, the
// file then still whole (each code is rewritten whole). User-interface thread.
bool PreferIdeographsInPrintedPdf(const QPrinter& printer);
