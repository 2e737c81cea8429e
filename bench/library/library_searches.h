// The timed operations of library_bench on a filled store: catalogue searches and full-text searches
// (the first result page of ten records, with snippets for chapters, as the search handlers ask
// SearchXml for it), marked chapters with their hit blobs. Each takes the request a client would
// send, as an account that sees every class.
#pragma once

#include <functional>
#include <vector>

#include "service/library/local_library.h"
#include "service/request/request_services.h"

// The local library with its tables open to the benchmark, for the class counts that no store
// operation gives yet.
class CBenchLibrary : public CLocalLibrary {
 public:
  using CBookStore::OpenTableForSearch;
};

// The account of every request: it sees every class.
class CBenchRequestServices : public CRequestServices {
 public:
  static constexpr int kUserId = 1;
  bool FindUserClassRestriction(int userId, CUserClassRestriction* restriction) override {
    restriction->seesEverything = true;
    return userId == kUserId;
  }
};

// What one run of an operation found.
struct CFound {
  int count = 0;         // books or chapters listed (the whole list, not the page)
  int documentSize = 0;  // units of the document or marked text
};

// The first page (start 0, ten records) of the catalogue search for expression (the books'
// "index"), in the class subtree classes when not empty.
CFound CataloguePage(CLocalLibrary* library, const CString& expression, const CString& classes);
// The first page of the full-text search for query over the chapters, one record per chapter with
// its snippets, in the class subtree classes when not empty; then the class tree of the whole
// hit list with its counts (chapters and hits per class, as the tables count them: the count
// document the classification handlers give beside a page).
CFound FullTextPage(CBenchLibrary* library, const CString& query, const CString& classes);
// The full-text search alone, as SearchChapters answers it (from the result cache when it is warm):
// (chapter id, match count) pairs.
CIdValueList FullTextHits(CLocalLibrary* library, const CString& query);
// The chapter's text with the hits of query marked, and its hit blob.
CFound MarkedChapter(CLocalLibrary* library, const CString& chapterDoi, const CString& query);

// Milliseconds of runs runs of operation after one untimed run; with cold the search-result cache
// is emptied before each run (and the untimed one), so that every run searches.
std::vector<double> TimeRuns(int runs, bool cold, const std::function<void()>& operation);
