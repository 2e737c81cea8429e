// COrviReaderDoc: the one document. It turns a location text into a loaded page: it keeps the
// page table of the open book and the hit ranges of the current search, chooses the page,
// requests it, and keeps it. It also owns the zoom and scroll position of the two view groups
// and the paging and match-paging commands. A location is opened whole or not at all: every
// field changes only once the new page has loaded.
// User-interface thread only.
#pragma once

#include <memory>
#include <optional>

#include "platform/cstring.h"
#include "storage/fulltext/hit_list.h"
#include "ui/doc/document_seams.h"
#include "ui/doc/page_table.h"
#include "ui/platform/scroll_request.h"

class CCommandRouter;
struct CCommandState;
struct CLocation;

struct CScrollPoint {
  int x = 0;
  int y = 0;
};

// The page request of a book page: doiField is "doi/chapter:page" (or a key that names its page),
// the full-text expression is sent hex-encoded, with the text version.
CString PageRequestText(const CString& doiField, const CString& fulltextExpression, const CString& version);

class COrviReaderDoc {
 public:
  // host may be null (every window then stays silent); the factory makes the page of each load.
  COrviReaderDoc(CDocumentHost* host, DocumentPageFactory pageFactory);
  ~COrviReaderDoc();
  COrviReaderDoc(const COrviReaderDoc&) = delete;
  COrviReaderDoc& operator=(const COrviReaderDoc&) = delete;

  // Opens a location. hitChoice kFirst places the page of the first hit, any other the page of
  // the last; it is the match operation the page's load selects. The title names the page in the
  // status text, the reading history and the markers; an empty one (a file written without it)
  // becomes the library tree's title of the location, else its DOI and chapter. The hits of a
  // search are those of the location's chapter: kept when the page is of the chapter they were
  // found in, else asked for. 0 when the page was loaded; otherwise the status of the refused
  // location, the failed request or the failed load, shown in a message (an empty page reply
  // shows none and gives status::kFailed), with the document as it was.
  int OpenLocation(const CString& title, const CString& location, ScrollRequest scrollRequest,
                   MatchOperation hitChoice);
  // Opens entry n (from 1) of the page table, titled as paging titles it (PagingTitle):
  // OpenLocation's result, or -1 when n is outside.
  int GotoPageIndex(int n);
  // Clears the page and updates the views; 0.
  int ClearPage();

  // For the hits in order, the first whose end lies after pos: pos when pos lies inside it,
  // else its start; -1 when none.
  int NextHitStart(int pos) const;
  // The last hit start that is not after pos; -1 when none.
  int PrevHitStart(int pos) const;

  void OnNextPage();
  void OnPrevPage();
  void OnNextMatchPage() { OpenMatchPage(true); }
  void OnPrevMatchPage() { OpenMatchPage(false); }
  // The document's part of the update rules: the page, the table and the match targets.
  void FillCommandState(CCommandState* state) const;
  // Hands the four paging commands to the router.
  void RegisterCommands(CCommandRouter* router);

  double GetZoom(bool group1) const { return m_zoom[group1 ? 1 : 0]; }
  void SetZoom(double zoom, bool group1) { m_zoom[group1 ? 1 : 0] = zoom; }
  CScrollPoint GetScrollPos(bool group1) const { return m_scrollPos[group1 ? 1 : 0]; }
  void SetScrollPos(int x, int y, bool group1) { m_scrollPos[group1 ? 1 : 0] = {x, y}; }
  ScrollRequest GetScrollRequest() const { return m_scrollRequest; }
  void SetScrollRequest(ScrollRequest request) { m_scrollRequest = request; }
  int GetEmendationId() const { return m_emendationId; }
  void SetEmendationId(int id) { m_emendationId = id; }
  const CString& GetClassPath() const { return m_classPath; }
  void SetClassPath(const CString& path) { m_classPath = path; }
  CScrollPoint GetMenuPoint() const { return m_menuPoint; }
  void SetMenuPoint(int x, int y) { m_menuPoint = {x, y}; }

  CDocumentPage* GetPage() const { return m_page.get(); }
  bool HasPage() const { return m_page && m_page->HasPage(); }
  const CString& GetDocKey() const { return m_docKey; }
  const CString& GetAnchor() const { return m_anchor; }
  const CString& GetStatusText() const { return m_statusText; }
  const CPageTable& GetPageTable() const { return m_pageTable; }
  const CString& GetCurrentDoi() const { return m_currentDoi; }
  const CString& GetCurrentPage() const { return m_currentPage; }
  const CHitList& GetHits() const { return m_hits; }
  const CString& GetMatchKey() const { return m_matchKey; }

 private:
  struct MatchTarget {
    CString location;
    bool inChapter = false;
  };

  // The page table of the location's book: none when it is the loaded one, else the reply,
  // read; empty when the request or the reply fails.
  std::optional<CPageTable> RequestPageTable(const CString& doi) const;
  int RequestHits(const CString& key, const CString& expression, CHitList* hits) const;
  // The title of a location opened without one: the library tree's, else its DOI and chapter.
  CString UntitledPlaceTitle(const CString& locationText, const CLocation& location);
  // The title of a page that paging reaches, from the shown page and never from what the tree
  // shows of it: the shown page's own title for a page of its chapter; for another chapter the
  // tree's title of it, or, when the tree does not show it (a search filtered the book out), the
  // class path and book of the shown page's title.
  CString PagingTitle(const CString& locationText);
  // Opens a location that paging reached, titled by PagingTitle, placed by its match.
  int OpenPagedLocation(const CString& location, MatchOperation hitChoice);
  // The next (or previous) match page: inside the match chapter, else the tree's adjacent
  // chapter; empty location when there is none.
  MatchTarget FindMatchTarget(bool next) const;
  void OpenMatchPage(bool next);
  int Fail(int status) const;

  CDocumentHost* m_host;
  CDocumentHost m_silentHost;
  DocumentPageFactory m_pageFactory;
  std::unique_ptr<CDocumentPage> m_page;
  CString m_docKey;
  CString m_anchor;
  CString m_statusText;
  CString m_title;  // of the loaded page
  CScrollPoint m_menuPoint;
  ScrollRequest m_scrollRequest = ScrollRequest::kKeep;
  int m_emendationId = 0;
  CString m_classPath;
  double m_zoom[2] = {1.0, 1.0};
  CScrollPoint m_scrollPos[2];
  CPageTable m_pageTable;
  CString m_currentDoi;  // the book of m_pageTable; empty while no table is loaded
  CString m_currentPage;
  CHitList m_hits;
  CString m_matchKey;
};
