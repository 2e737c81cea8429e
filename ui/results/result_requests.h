// The request texts of the result view and the stylesheet of each: a result page of ten records
// (full text or catalogue), a book's table of contents and the server's messages. Each ends with
// the match options of the current condition. Pure; any thread.
#pragma once

#include <optional>

#include "platform/cstring.h"

struct CResultRequest {
  CString text;
  CString stylesheet;  // the file name in the program's "xslt" folder
};

// What a result page is asked with.
struct CResultQuery {
  int codePage = 936;
  int start = 0;
  int classId = -1;  // -1 the whole library
  CString expr;      // catalogue expression, plain
  CString expr2;     // full-text expression, plain; not empty makes it a full-text page
  CString scheme;    // classification scheme name
  CString version;   // default text version
  CString matchOptions;
};

// None when a raw value (the scheme, the version) is refused.
std::optional<CResultRequest> SearchResultsRequest(const CResultQuery& query);
// None when the DOI is refused.
std::optional<CResultRequest> TocRequest(const CString& doi, const CString& matchOptions);
std::optional<CResultRequest> MessagesRequest(int codePage, const CString& matchOptions);
