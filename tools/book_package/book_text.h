// The plain-text form of a book that orvi_make_book reads (docs/formats/book_text.md): a title
// line, "@field value" lines, then chapters, each a "# heading" line followed by one paragraph
// per line.
//
// Pure functions, except LoadBookTextFile, which reads through the file layer; any thread.
#pragma once

#include <string_view>

#include "platform/cstring.h"
#include "tools/book_package/book_package.h"

// Where and why a text was refused: its 1-based line (0 for the text as a whole) and a message.
struct CBookTextError {
  int line = 0;
  CString message;
};

// The book of the text: chapters "c1", "c2", … of type "text/x-okb-document" with their markup
// made by MakeChapterMarkup, and the catalogue record of the fields. status::kOk, or
// status::kBadParameter with *error set and *book left as it was.
int ParseBookText(std::u16string_view text, CBookPackage* book, CBookTextError* error);

// ParseBookText of the UTF-8 file at path (a leading byte-order mark skipped). A file that
// cannot be read gives status::kFileNotFound with error line 0.
int LoadBookTextFile(const CString& path, CBookPackage* book, CBookTextError* error);
