// What the document reaches outside itself: the page it shows (the page holder) and the
// windows around it (frame, library tree, reading history, search condition). Both are seams
// so that the document works, and is tested, before those parts exist.
#pragma once

#include <functional>
#include <memory>

#include "page/match_operation.h"
#include "platform/cstring.h"
#include "storage/fulltext/hit_list.h"

class CDataSource;

// The loaded page. A new one is made for every load; the document keeps it only when its load
// succeeded, so a failed load leaves the shown page as it was.
class CDocumentPage {
 public:
  virtual ~CDocumentPage() = default;

  // Builds the page from the page XML of a reply. pageNumber counts from 1; 0 when the page is
  // not in the page table (no page number is shown then). True when a page was built.
  virtual bool LoadPage(const CString& xml, const CString& contentType, const CHitList& hits,
                        MatchOperation matchOperation, const CString& title, const CString& location,
                        CDataSource* connection, int pageNumber, int pageCount) = 0;
  virtual bool HasPage() const = 0;
  virtual void Clear() = 0;
};

using DocumentPageFactory = std::function<std::unique_ptr<CDocumentPage>()>;

// The update hints of the views.
enum class UpdateHint {
  kDisplayOptions = 1053,  // the display options changed: repaint
  kPageLoaded = 1054,      // a page was loaded or cleared
};

// The windows around the document. Every operation has a neutral default.
class CDocumentHost {
 public:
  virtual ~CDocumentHost() = default;

  virtual bool IsNetworkMode() const { return false; }
  // The full-text expression of the current search condition; empty when it has no full-text
  // keyword.
  virtual CString FulltextExpression() const { return CString(); }
  virtual CString DefaultVersion() const { return CString(); }
  // Status pane 0 of the frame.
  virtual void SetStatusPaneText(const CString&) {}
  // The library tree's display text of a location.
  virtual CString TreeTitleOf(const CString&) { return CString(); }
  // The library tree's next (or previous) chapter with matches after matchKey; "" when none.
  virtual CString AdjacentMatchPage(const CString&, bool) const { return CString(); }
  virtual void SelectOrOpenPage(const CString&, MatchOperation) {}
  // Adds the location, read at pageNumber of its book (0: not in the page table), to the reading
  // history unless it holds it already, and refreshes the tree's history nodes.
  virtual void RecordReading(const CString&, const CString&, int) {}
  virtual void UpdateAllViews(UpdateHint) {}
  virtual void ActivateReadingTab() {}
  // Message 1042 to the frame: re-apply zoom, tool and placement after the load.
  virtual void PostReapplyView() {}
  // The interface text of key (etc/reader.xml) in the interface's code page.
  virtual CString GetUiText(const CString&) const { return CString(); }
  // Tells the user of the book's package that the last request could not read, when there is
  // one; true when it did.
  virtual bool ShowBookPackageFault() const { return false; }
};
