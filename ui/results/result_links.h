// The links of the result page: "verb://argument" with the verbs ORVI, GET_TOC (open a document
// path in the library tree), NAVIGATE (page through the results) and SELECT, DSELECT (tick and
// untick a book). The frame owns the state they change and answers them through
// CResultLinkTarget. Pure functions; user-interface thread for the dispatch.
#pragma once

#include <optional>
#include <vector>

#include "platform/cstring.h"

// Records of one result page.
inline constexpr int kResultPageSize = 10;

struct CResultLink {
  CString verb;      // upper case
  CString argument;  // upper case, without one trailing "/"
};

// The link of a raw href: the whole text upper-cased, split at the first "://". None when the
// text has no "://".
std::optional<CResultLink> ParseResultLink(const CString& href);

// The first record of the page that the navigation argument asks for, from start: FIRST, PREV,
// NEXT, LAST[total] and GOTO[total,page]. Unreadable numbers count as 0; any other argument keeps
// start.
int NavigateResultStart(const CString& argument, int start);

// The ticked books. DOIs compare folding ASCII case only.
void AddSelectedDoi(std::vector<CString>& selected, const CString& doi);
void RemoveSelectedDoi(std::vector<CString>& selected, const CString& doi);
bool IsSelectedDoi(const std::vector<CString>& selected, const CString& doi);

// What the link verbs act on.
class CResultLinkTarget {
 public:
  virtual ~CResultLinkTarget() = default;
  // ORVI and GET_TOC: the library tree shows the document path.
  virtual void LocateDocument(const CString& path) = 0;
  virtual void NavigateResults(const CString& argument) = 0;
  virtual void AddSelectedDoi(const CString& doi) = 0;
  virtual void RemoveSelectedDoi(const CString& doi) = 0;
};

// Hands the link to its verb's action: true when the verb is one of the five, false (nothing
// done) for any other text.
bool DispatchResultLink(const CString& href, CResultLinkTarget& target);
