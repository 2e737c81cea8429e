/*
 * Turns a location text into the loaded page and moves between pages and search matches.
 * OpenLocation is the centre: it fetches the page table and hits when the kept ones do not fit,
 * chooses a page, requests it and stores the new state only after the page has loaded. Paging goes
 * through GotoPageIndex, and match paging through FindMatchTarget, to that same method; a match in
 * another chapter is handed to the host instead. Requests go through CDataSource, while messages
 * about the book, views and history go through the host.
 */
#include "ui/doc/document.h"

#include "common/error_text.h"
#include "common/letter_hex.h"
#include "common/status_codes.h"
#include "common/text_split.h"
#include "service/client/data_source.h"
#include "ui/doc/location.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/command_router.h"
#include "ui/platform/command_state.h"
#include "ui/platform/message_sink.h"

namespace {

constexpr char16_t kFetchingText[] = u"正在從網絡獲取數據，請稍候...";
constexpr char16_t kDoneText[] = u"完成";

// The class path and book of a title from the library tree ("class path//book/chapter"): the text
// up to the first "/" after its "//"; the whole title when it names no chapter.
CString BookPlaceOf(const CString& title) {
  const int classEnd = title.Find(u"//");
  // For "a/b//Book/3" the "//" is at 3, the search goes on from 5 and finds the "/" at 9, which
  // leaves "a/b//Book".
  const int chapter = classEnd < 0 ? -1 : title.Find(u'/', classEnd + 2);
  return chapter < 0 ? title : title.Left(chapter);
}

}  // namespace

// The host is kept as a plain pointer and must outlive the document. With a null host the member
// m_silentHost takes its place, so the other methods need no null check.
COrviReaderDoc::COrviReaderDoc(CDocumentHost* host, DocumentPageFactory pageFactory)
    : m_host(host ? host : &m_silentHost), m_pageFactory(std::move(pageFactory)) {}

COrviReaderDoc::~COrviReaderDoc() = default;

// Returns the status it was given, so that a caller can show the message and leave in one
// statement.
int COrviReaderDoc::Fail(int status) const {
  AfxMessageBox(GetErrorText(status));
  return status;
}

std::optional<CPageTable> COrviReaderDoc::RequestPageTable(const CString& doi) const {
  // m_currentDoi is empty while no table is loaded, so a book whose table came back empty is asked
  // for again next time.
  if (!m_currentDoi.IsEmpty() && doi == m_currentDoi) return std::nullopt;
  CPageTable table;
  // Used without a null check: OpenLocation has already refused a missing data source before it
  // calls this or RequestHits.
  CDataSource* connection = CDataSource::CurrentInstance();
  const CString request =
      FormatText(u"user~%s@request~ZPM_DATA@doi~%s/__PAGE_INFO@", connection->GetSessionToken(), doi);
  int kind = 0;
  int length = 0;
  CString contentType;
  std::unique_ptr<BYTE[]> buffer;
  if (connection->SendRequest(request, kind, contentType, length, buffer) == status::kOk && length > 0) {
    table.ReadPageTable(buffer.get(), static_cast<size_t>(length));
  }
  return table;
}

int COrviReaderDoc::RequestHits(const CString& key, const CString& expression, CHitList* hits) const {
  CDataSource* connection = CDataSource::CurrentInstance();
  const CString request = FormatText(u"user~%s@request~ZPM_DOCUMENT_MATCH@doi~%s@expr2~%s@",
                                     connection->GetSessionToken(), key, EncodeLetterHex(expression));
  int kind = 0;
  int length = 0;
  CString contentType;
  std::unique_ptr<BYTE[]> buffer;
  const int status = connection->SendRequest(request, kind, contentType, length, buffer);
  if (status != status::kOk) return status;
  // An empty reply still counts as success and leaves the list as it was passed in, which for
  // OpenLocation is empty.
  if (length > 0) HitListFromBlob(hits, buffer.get(), static_cast<size_t>(length));
  return status::kOk;
}

CString PageRequestText(const CString& doiField, const CString& fulltextExpression, const CString& version) {
  return FormatText(u"request~ZPM_PAGE@template~XML@doi~%s@expr2~%s@version~%s@", doiField,
                    EncodeLetterHex(fulltextExpression), version);
}

int COrviReaderDoc::OpenLocation(const CString& givenTitle, const CString& locationText, ScrollRequest scrollRequest,
                                 MatchOperation hitChoice) {
  const CLocation location = CLocation::Parse(locationText);
  // The location's values are about to go into request texts whose fields are marked off by "~"
  // and "@", so they are checked before a request is built.
  if (!IsSafeLocation(location)) return Fail(status::kBadParameter);
  CDataSource* connection = CDataSource::CurrentInstance();
  if (connection == nullptr) return Fail(status::kNoDataSource);
  const CString title = givenTitle.IsEmpty() ? UntitledPlaceTitle(locationText, location) : givenTitle;
  if (m_host->IsNetworkMode()) m_host->SetStatusPaneText(kFetchingText);

  // Everything is worked out in locals and kept only once the page has loaded.
  const std::optional<CPageTable> newTable = RequestPageTable(location.doi);
  // Refers to the new table or to the kept one without copying. The kept table stays unchanged
  // until the page has loaded, so the lookups below all use one table.
  const CPageTable& table = newTable ? *newTable : m_pageTable;
  const CString expression = m_host->FulltextExpression();
  const bool search = !expression.IsEmpty();
  CString page = location.page;
  // Hits belong to the chapter they were found in: a page of another chapter asks for its own.
  const bool keepHits = search && !page.IsEmpty() && location.key == m_matchKey;
  CHitList hits = keepHits ? m_hits : CHitList();
  CString matchKey = m_matchKey;
  if (search && !keepHits) {
    const int status = RequestHits(location.key, expression, &hits);
    // When ShowBookPackageFault returns true the status goes back without Fail, so the user does
    // not get a second, general message.
    if (status != status::kOk) return m_host->ShowBookPackageFault() ? status : Fail(status);
    matchKey = location.key;
  }
  if (page.IsEmpty()) {
    // Without a page in the location, the page of the first or last hit is preferred. If there are
    // no hits, or the table does not place the hit, page stays empty and the chapter's first page
    // is taken.
    if (!hits.empty()) {
      const int pos = hitChoice == MatchOperation::kFirst ? hits.front().pos : hits.back().pos;
      const int index = table.FindPageByChapterPos(location.chapter, pos);
      if (index >= 0) page = table.GetEntry(index).pageId;
    }
    if (page.IsEmpty()) page = table.FirstPageOfChapter(location.chapter);
    // This page id comes from the page table, not from the checked location, so it needs its own
    // check before it goes into the request.
    if (!IsSafeLocationValue(page)) return Fail(status::kBadParameter);
  }

  // A location that names its page is sent as it stands; otherwise the chosen page is added, so
  // "doi/chapter" with page 12 becomes "doi/chapter:12".
  const CString request = PageRequestText(location.pageGiven ? location.part : location.part + u":" + page, expression,
                                          m_host->DefaultVersion());
  CString contentType;
  CString reply;
  const int status = CDataSource::SendUserRequest(request, contentType, reply);
  // A book whose package cannot be read is named with the file. A page the library does not hold
  // (a history item of another library's book) is refused as a bad parameter: the user is told
  // which book it is, not that a parameter was wrong.
  if (status != status::kOk && m_host->ShowBookPackageFault()) return status;
  if (status == status::kBadParameter) {
    AfxMessageBox(m_host->GetUiText(u"location_not_in_library") + location.key);
    return status;
  }
  if (status != status::kOk) return Fail(status);
  if (reply.IsEmpty()) return status::kFailed;

  const int index = table.FindPageIndex(page);
  // Counts from 1: index 4 gives page 5. Zero means the table does not list the page, and the
  // status text then shows the title alone.
  const int pageNumber = index >= 0 ? index + 1 : 0;
  std::unique_ptr<CDocumentPage> loaded = m_pageFactory();
  // Loads into a fresh page object, so a reply that cannot be read leaves the page on display
  // untouched.
  if (!loaded->LoadPage(reply, contentType, hits, hitChoice, title, location.part, connection, pageNumber,
                        table.GetCount())) {
    return Fail(status::kXmlDamaged);
  }

  // From here on nothing returns early: the fields change together, and only then are the views
  // told, as they read them from the document.
  m_page = std::move(loaded);
  if (newTable) {
    m_pageTable = *newTable;
    m_currentDoi = m_pageTable.IsEmpty() ? CString() : location.doi;
  }
  m_scrollRequest = scrollRequest;
  m_anchor = location.anchor;
  m_docKey = location.key;
  m_currentPage = page;
  m_hits = std::move(hits);
  m_matchKey = matchKey;
  m_title = title;
  m_statusText = pageNumber > 0 ? FormatText(u"%s 第%d页", title, pageNumber) : title;

  m_host->RecordReading(location.part, title, pageNumber);
  m_host->UpdateAllViews(UpdateHint::kPageLoaded);
  m_host->ActivateReadingTab();
  m_host->PostReapplyView();
  if (m_host->IsNetworkMode()) m_host->SetStatusPaneText(kDoneText);
  return status::kOk;
}

CString COrviReaderDoc::UntitledPlaceTitle(const CString& locationText, const CLocation& location) {
  const CString tree = m_host->TreeTitleOf(locationText);
  return tree.IsEmpty() ? location.key : tree;
}

CString COrviReaderDoc::PagingTitle(const CString& locationText) {
  // Compares chapters, not pages: another page of the shown chapter keeps the title, even one the
  // tree would name differently.
  if (!m_title.IsEmpty() && CLocation::Parse(locationText).key == m_docKey) return m_title;
  const CString tree = m_host->TreeTitleOf(locationText);
  return tree.IsEmpty() ? BookPlaceOf(m_title) : tree;
}

int COrviReaderDoc::OpenPagedLocation(const CString& location, MatchOperation hitChoice) {
  return OpenLocation(PagingTitle(location), location, ScrollRequest::kPlaceByMatch, hitChoice);
}

int COrviReaderDoc::GotoPageIndex(int n) {
  // Also what stops paging at both ends, since OnNextPage and OnPrevPage pass numbers just outside
  // the table there.
  if (n < 1 || n > m_pageTable.GetCount()) return -1;
  const CPageTableEntry& entry = m_pageTable.GetEntry(n - 1);
  return OpenPagedLocation(m_currentDoi + u"/" + entry.chapter + u":" + entry.pageId, MatchOperation::kFirst);
}

int COrviReaderDoc::ClearPage() {
  // The page object itself stays, as do the page table, hits and title.
  if (m_page) m_page->Clear();
  m_host->UpdateAllViews(UpdateHint::kPageLoaded);
  return 0;
}

int COrviReaderDoc::NextHitStart(int pos) const {
  for (const CHit& hit : m_hits) {
    // With hits at 10 (length 5) and 30 (length 2), pos 12 gives 12, pos 15 gives 30 because the
    // first hit ends there, and pos 32 gives -1. The sum is made in 64 bits so that a large
    // position cannot overflow.
    if (static_cast<int64_t>(hit.pos) + hit.len > pos) return pos >= hit.pos ? pos : hit.pos;
  }
  return -1;
}

int COrviReaderDoc::PrevHitStart(int pos) const {
  // Runs backwards so the first match is the nearest one: with hits at 10 and 30, pos 29 gives 10
  // and pos 9 gives -1.
  for (auto hit = m_hits.rbegin(); hit != m_hits.rend(); ++hit) {
    if (hit->pos <= pos) return hit->pos;
  }
  return -1;
}

// The index counts from 0 and GotoPageIndex from 1, hence 2 for one page on: on page 5 the index
// is 4 and entry 6 is opened.
void COrviReaderDoc::OnNextPage() { GotoPageIndex(m_pageTable.FindPageIndex(m_currentPage) + 2); }

// The index of the current page is already the number of the page before it: index 4, page 5,
// opens entry 4.
void COrviReaderDoc::OnPrevPage() { GotoPageIndex(m_pageTable.FindPageIndex(m_currentPage)); }

COrviReaderDoc::MatchTarget COrviReaderDoc::FindMatchTarget(bool next) const {
  if (m_host->FulltextExpression().IsEmpty() || !HasPage()) return {};
  const int current = m_pageTable.FindPageIndex(m_currentPage);
  int start = 0;
  int end = 0;
  if (m_pageTable.GetPageRange(current, &start, &end)) {
    // Searches from just outside the current page. On a page covering 100 to 199, next starts at
    // 200, so a hit at 195 of length 10 gives 200 and leads to the page where it continues.
    const int pos = next ? NextHitStart(end + 1) : PrevHitStart(start - 1);
    CString doi;
    CString chapter;
    SplitAtFirst(m_matchKey, u"/", &doi, &chapter);
    // A negative target means no hit was found on that side, and the tree is then asked for the
    // adjacent chapter.
    const int target = pos >= 0 ? m_pageTable.FindPageByChapterPos(chapter, pos) : -2;
    // The current page as its own target would reopen it for ever.
    if (target >= 0 && target != current) {
      const CPageTableEntry& entry = m_pageTable.GetEntry(target);
      return {m_currentDoi + u"/" + entry.chapter + u":" + entry.pageId, true};
    }
  }
  return {m_host->AdjacentMatchPage(m_matchKey, next), false};
}

void COrviReaderDoc::OpenMatchPage(bool next) {
  const MatchTarget target = FindMatchTarget(next);
  if (target.location.IsEmpty()) return;
  // Going back lands on the last match of the page reached, so stepping through matches keeps its
  // direction.
  const MatchOperation hitChoice = next ? MatchOperation::kFirst : MatchOperation::kLast;
  if (target.inChapter) {
    OpenPagedLocation(target.location, hitChoice);
  } else {
    m_host->SelectOrOpenPage(target.location, hitChoice);
  }
}

void COrviReaderDoc::FillCommandState(CCommandState* state) const {
  state->hasPage = HasPage();
  state->pageCount = m_pageTable.GetCount();
  const int index = m_pageTable.FindPageIndex(m_currentPage);
  state->pageIndex = index >= 0 ? index : -1;
  state->hasFulltextKeyword = !m_host->FulltextExpression().IsEmpty();
  // Runs the same search as the commands, so the state agrees with what OpenMatchPage would find.
  state->prevMatchTargetExists = !FindMatchTarget(false).location.IsEmpty();
  state->nextMatchTargetExists = !FindMatchTarget(true).location.IsEmpty();
}

void COrviReaderDoc::RegisterCommands(CCommandRouter* router) {
  // The handlers capture this document, so it must live as long as the router may call them.
  router->SetHandler(ID_PREV_PAGE, [this](int) { OnPrevPage(); });
  router->SetHandler(ID_NEXT_PAGE, [this](int) { OnNextPage(); });
  router->SetHandler(ID_PREV_MATCH_PAGE, [this](int) { OnPrevMatchPage(); });
  router->SetHandler(ID_NEXT_MATCH_PAGE, [this](int) { OnNextMatchPage(); });
}
