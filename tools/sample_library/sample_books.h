// The books of the sample library and how each is read from the npm package chinese-poetry
// (MIT), unpacked: the Analects (dist/lunyu/lunyu.json), the Book of Songs
// (dist/shijing/shijing.json) and the Three Hundred Tang Poems
// (dist/mengxue/tangshisanbaishou.json). Each becomes one book, one chapter per section or poem,
// with its vertical pages and page table (book_pages.h) and its table of contents.
//
// Through the file layer; any thread.
#pragma once

#include <vector>

#include "platform/cstring.h"
#include "tools/book_package/book_package.h"

// The JSON forms of the package that the books are read from.
enum class SampleForm {
  kSections,   // [{"chapter", "paragraphs": [...]}]: a chapter per section
  kSongs,      // [{"title", "content": [...]}]: a chapter per poem
  kTangPoems,  // {"content": [{"content": [{"chapter", "author", "paragraphs"}]}]}: the author first
};

// One sample book: its catalogue fields and the package file it is read from.
struct CSampleBook {
  const char16_t* doi;
  const char16_t* title;
  const char16_t* creator;
  const char16_t* classPath;  // in the scheme "PMWT" that the set-up writes
  const char16_t* file;       // inside the package folder
  SampleForm form;
};

// The sample books, in the order they are imported.
const std::vector<CSampleBook>& SampleBooks();

// Reads the book from packageFolder (ending in a separator). status::kOk; status::kFileNotFound
// when its file cannot be read; status::kBadParameter when the file is not JSON of the form
// the book is read from, or gives no chapter. *problem then names the file and the reason.
int ReadSampleBook(const CString& packageFolder, const CSampleBook& sample, CBookPackage* book, CString* problem);
