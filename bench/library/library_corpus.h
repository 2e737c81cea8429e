// The books of library_bench: the poems of the full-text benchmark's corpus (make_corpus.sh
// --fields: collection, author, title, poem per line) grouped into one book per collection and
// author, one chapter a poem, each book with a class of the scheme fixture by its collection.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/book_package/book_package.h"

struct CCorpusBook {
  CBookPackage package;   // record, chapters ("c1", … in corpus order) as the writer takes them
  CString classPath;      // "" for the unclassified class
  CString title;          // collection "·" author
  int64_t textBytes = 0;  // UTF-8 bytes of its poems, the measure of the add rate
};

// The books of the corpus file, in the order their first poems come; at most maxPoems poems
// are read (0: all). Last comes one more book, "bench.long", whose chapters are the first poems
// joined (one paragraph each) into texts of about 25, 50, 100 and 200 KB in UTF-16, for the
// marked reads of long chapters. False when the file cannot be read or a line lacks its four
// fields.
bool ReadCorpusBooks(const std::string& path, int64_t maxPoems, std::vector<CCorpusBook>* books);

// The class path of a collection (the package folder name); "" for one the scheme has no
// class for.
CString ClassOfCollection(const std::string& collection);
