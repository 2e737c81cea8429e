// What running a history item again reaches: the main frame and its document. Seams, so that
// the histories work, and are tested, apart from the windows.
#pragma once

#include "page/match_operation.h"
#include "platform/cstring.h"
#include "ui/platform/scroll_request.h"

// The document's part: opening a location.
class CHistoryDocument {
 public:
  virtual ~CHistoryDocument() = default;
  // COrviReaderDoc::OpenLocation: title shown with the page, the location text, the scroll
  // request and the hit choice; 0 when the page was loaded.
  virtual int OpenLocation(const CString& title, const CString& location, ScrollRequest scrollRequest,
                           MatchOperation hitChoice) = 0;
};

// The main frame's part.
class CHistoryFrame {
 public:
  virtual ~CHistoryFrame() = default;
  // Makes conditionXml (a search condition's XML form) the application's current condition and
  // shows the first page of its result list, as a new search of it shows it.
  virtual void ShowSearchAgain(const CString& conditionXml) = 0;
  // Activates tab index of the reader view (0: the result tab).
  virtual void ActivateTab(int index) = 0;
  // The frame's document; null when it has none.
  virtual CHistoryDocument* GetReaderDoc() = 0;
  // Posts message 1042 (wParam 0, lParam 0): zoom, tool and placement are applied again once
  // the page has loaded.
  virtual void PostReapplyView() = 0;
};
