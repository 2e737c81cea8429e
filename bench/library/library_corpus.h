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

// The command line of the programs over these books:
//   --corpus FILE [--queries FILE] [--poems N] [--runs N] [--rounds N] [--keep DIR]
struct CCorpusOptions {
  std::string corpus;
  std::string queries = ORVI_SOURCE_DIR "/bench/fulltext/queries.txt";
  std::string keep;
  int64_t poems = 0;
  int runs = 21;
  int rounds = 5;  // of library_bench's add
};

// False when an option is unknown, lacks its value, or --corpus is missing.
bool ParseCorpusOptions(int argc, char** argv, CCorpusOptions* options);

// The books of the corpus file, in the order their first poems come; at most maxPoems poems
// are read (0: all). Last comes one more book, "bench.long", whose chapters are the first poems
// joined (one paragraph each) into texts of about 25, 50, 100 and 200 KB in UTF-16, for the
// marked reads of long chapters. False when the file cannot be read or a line lacks its four
// fields.
bool ReadCorpusBooks(const std::string& path, int64_t maxPoems, std::vector<CCorpusBook>* books);

// The queries of the file: one a line; empty lines and lines beginning with "#" skipped. False
// when it cannot be read.
bool ReadQueries(const std::string& path, std::vector<CString>* queries);

// The author names the catalogue searches ask for.
inline constexpr const char16_t* kCatalogueQueries[] = {u"李白", u"杜甫",   u"白居易", u"陸游",
                                                        u"苏轼", u"李清照", u"佚名",   u"王維"};

// The class path of a collection (the package folder name); "" for one the scheme has no
// class for.
CString ClassOfCollection(const std::string& collection);
