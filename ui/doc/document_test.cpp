/*
 * Drives a document through opening and paging against a scripted server and checks three records:
 * the requests sent, the page loads and the calls made on the host. The fixture logs in, scripts a
 * page table for book D and a reply for page requests, and gives the document a factory whose
 * pages write into a list that the fixture owns. Tests set up the host's answers, open a location
 * or dispatch a command, then compare the records in order. Because the request log only grows, a
 * test reads or discards earlier requests before the step it wants to check.
 */
#include "ui/doc/document.h"

#include <gtest/gtest.h>

#include <map>

#include "common/error_text.h"
#include "common/letter_hex.h"
#include "common/status_codes.h"
#include "platform/gui/gui_application.h"
#include "ui/doc/test_page_table.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/command_router.h"
#include "ui/platform/command_state.h"
#include "ui/platform/fake_data_source.h"
#include "ui/platform/message_sink.h"

namespace {

using Texts = std::vector<CString>;

// The arguments of one LoadPage call, without the connection. RecordingPage fills it by position,
// so the order of the fields must stay that of the braces there.
struct PageLoad {
  CString xml;
  CString contentType;
  CHitList hits;
  MatchOperation matchOperation = MatchOperation::kNone;
  CString title;
  CString location;
  int pageNumber = 0;
  int pageCount = 0;
};

// A page that records its load and builds a page unless told not to.
class RecordingPage : public CDocumentPage {
 public:
  // The page does not own the list. Each load gets a new page object, so the records have to live
  // outside it to be compared across loads.
  RecordingPage(std::vector<PageLoad>* loads, bool builds) : m_loads(loads), m_builds(builds) {}
  bool LoadPage(const CString& xml, const CString& contentType, const CHitList& hits, MatchOperation matchOperation,
                const CString& title, const CString& location, CDataSource*, int pageNumber, int pageCount) override {
    m_loads->push_back({xml, contentType, hits, matchOperation, title, location, pageNumber, pageCount});
    // A load that is told to fail is still recorded, but the page then reports that it holds
    // nothing, in step with the false result.
    m_hasPage = m_builds;
    return m_builds;
  }
  bool HasPage() const override { return m_hasPage; }
  void Clear() override { m_hasPage = false; }

 private:
  std::vector<PageLoad>* m_loads;
  bool m_builds;
  bool m_hasPage = false;
};

// Answers the document's questions from fields a test can set, and writes the notifications as
// text into one list. The single list is what lets a test check the order between different kinds
// of call.
class RecordingHost : public CDocumentHost {
 public:
  CString expression;
  bool network = false;
  // Keyed by match key, one table for each direction. A key without an entry gives an empty text,
  // which means that there is no further chapter with matches.
  std::map<CString, CString> adjacentNext;
  std::map<CString, CString> adjacentPrev;
  bool treeShowsBooks = true;  // false: a search filtered every book out of the tree
  Texts calls;

  bool IsNetworkMode() const override { return network; }
  CString FulltextExpression() const override { return expression; }
  // This value comes back as "version~V@" in the text PageRequest expects.
  CString DefaultVersion() const override { return u"V"; }
  void SetStatusPaneText(const CString& text) override { calls.push_back(u"Status(" + text + u")"); }
  // The prefix tells a title taken from the tree apart from one passed to OpenLocation or kept
  // from the shown page.
  CString TreeTitleOf(const CString& location) override { return treeShowsBooks ? u"tree " + location : CString(); }
  CString AdjacentMatchPage(const CString& matchKey, bool next) const override {
    const auto& table = next ? adjacentNext : adjacentPrev;
    const auto found = table.find(matchKey);
    return found == table.end() ? CString() : found->second;
  }
  void SelectOrOpenPage(const CString& location, MatchOperation hitChoice) override {
    // The enum is written as its number, so expected texts such as "SelectOrOpenPage(D/c2,2)"
    // depend on the numeric values of MatchOperation.
    calls.push_back(FormatText(u"SelectOrOpenPage(%s,%d)", location, static_cast<int>(hitChoice)));
  }
  void RecordReading(const CString& location, const CString& title, int pageNumber) override {
    calls.push_back(FormatText(u"RecordReading(%s,%s,%d)", location, title, pageNumber));
  }
  void UpdateAllViews(UpdateHint hint) override {
    calls.push_back(FormatText(u"UpdateAllViews(%d)", static_cast<int>(hint)));
  }
  void ActivateReadingTab() override { calls.push_back(u"ActivateReadingTab"); }
  void PostReapplyView() override { calls.push_back(u"PostReapplyView"); }
};

// Book D: chapter c1 with pages p1, p2, p3 at 0, 100, 200; chapter c2 with q1 at 0.
const std::vector<doc_test::PageRecord> kBookD = {
    {u"p1", u"c1", 0}, {u"p2", u"c1", 100}, {u"p3", u"c1", 200}, {u"q1", u"c2", 0}};

CFakeReply PageTableReply(const std::vector<doc_test::PageRecord>& records) {
  return CFakeReply::Bytes(doc_test::WritePageReply(records).bytes, u"application/octet-stream");
}

CFakeReply HitsReply(const CHitList& hits) {
  // The blob is copied element by element because the reply is built from a vector of BYTE, while
  // the blob is a vector of uint8_t.
  const std::vector<uint8_t> blob = HitListToBlob(hits);
  return CFakeReply::Bytes(std::vector<BYTE>(blob.begin(), blob.end()), u"application/octet-stream");
}

class DocumentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }

  void SetUp() override {
    // A fatal failure here ends SetUp and keeps the test body from running, so no test goes on
    // without a login.
    ASSERT_TRUE(ScopedFakeConnection::LogInAsReader());
    Script().ScriptReply(u"doi~D/__PAGE_INFO@", PageTableReply(kBookD));
    // The match text is only a part of a request. It occurs in each text PageRequest builds, so
    // this one reply serves different pages.
    Script().ScriptReply(u"request~ZPM_PAGE@", CFakeReply::Text(u"<page/>", u"text/x-okb-document4"));
  }

  CFakeDataSourceScript& Script() { return m_fake.Script(); }
  // The update-rule state of a frame showing a tab of the kind over this document.
  CCommandState StateOn(TabKind tabKind) const {
    // Starts from a tab with an existing view, then lets the document add its own part, so the
    // update rules see both sides.
    CCommandState state;
    state.activeTabKind = tabKind;
    state.activeViewExists = true;
    m_doc.FillCommandState(&state);
    return state;
  }
  // Gives the document's commands to m_router, which reads the state of the vertical text tab.
  void RouteCommands() {
    m_doc.RegisterCommands(&m_router);
    // The source is a callback, not a stored state, because each load changes what the document
    // reports and a copy taken here would go stale.
    m_router.SetStateSource([this] { return StateOn(TabKind::kVerticalText); });
  }
  // The requests sent since the last call.
  Texts NewRequests() {
    // Takes the log from m_seen to its end and moves m_seen there. A call whose result is dropped
    // therefore skips the requests made so far.
    const Texts all = Script().Requests();
    Texts fresh(all.begin() + static_cast<std::ptrdiff_t>(m_seen), all.end());
    m_seen = all.size();
    return fresh;
  }

  // The order of the members matters, since they are destroyed in reverse. The router goes before
  // the document it was registered with, and the document before the host, the load list and the
  // message list that it or the callbacks refer to.
  ScopedFakeConnection m_fake;
  size_t m_seen = 0;
  Texts m_messages;
  ScopedMessagePresenter m_presenter{[this](const CString& text, UINT) {
    m_messages.push_back(text);
    return IDOK;
  }};
  std::vector<PageLoad> m_loads;
  // Read each time the factory runs, so a test can make the next load fail after an earlier one
  // succeeded with the same document.
  bool m_pagesBuild = true;
  RecordingHost m_host;
  COrviReaderDoc m_doc{&m_host, [this] { return std::make_unique<RecordingPage>(&m_loads, m_pagesBuild); }};
  CCommandRouter m_router;
};

const CString kTableRequestD = u"user~T@request~ZPM_DATA@doi~D/__PAGE_INFO@";

// Without an expression the request still carries an empty "expr2~@". Unlike the table and match
// requests, the text begins with "=".
CString PageRequest(const CString& doiAndPage, const CString& hexExpression = u"") {
  return FormatText(u"=user~T@request~ZPM_PAGE@template~XML@doi~%s@expr2~%s@version~V@encoding~utf16@", doiAndPage,
                    hexExpression);
}

// The location names no page, so the table has to arrive first: it gives p1 as the first page of
// c1, and only then can the page request name "D/c1:p1".
TEST_F(DocumentTest, OpensAChapterAndRequestsTheTableOncePerBook) {
  EXPECT_EQ(m_doc.OpenLocation(u"论语", u"D/c1", ScrollRequest::kRestore, MatchOperation::kFirst), 0);
  EXPECT_EQ(NewRequests(), (Texts{kTableRequestD, PageRequest(u"D/c1:p1")}));
  EXPECT_EQ(m_doc.GetStatusText(), u"论语 第1页");
  EXPECT_EQ(m_doc.GetCurrentDoi(), u"D");
  EXPECT_EQ(m_doc.GetCurrentPage(), u"p1");
  EXPECT_EQ(m_doc.GetDocKey(), u"D/c1");
  EXPECT_EQ(m_doc.GetScrollRequest(), ScrollRequest::kRestore);
  ASSERT_EQ(m_loads.size(), 1u);
  EXPECT_EQ(m_loads[0].xml, u"<page/>");
  EXPECT_EQ(m_loads[0].contentType, u"text/x-okb-document4");
  // The page and the history receive the location as it was given, without the page that the
  // document chose.
  EXPECT_EQ(m_loads[0].location, u"D/c1");
  EXPECT_EQ(m_loads[0].pageNumber, 1);
  // The count covers the whole book, three pages of c1 and one of c2, not just the opened chapter.
  EXPECT_EQ(m_loads[0].pageCount, 4);
  EXPECT_EQ(m_host.calls,
            (Texts{u"RecordReading(D/c1,论语,1)", u"UpdateAllViews(1054)", u"ActivateReadingTab", u"PostReapplyView"}));

  // The same book again, with a page and an anchor: the table is not asked for, the page part is
  // sent as it is and the anchor stays here.
  EXPECT_EQ(m_doc.OpenLocation(u"论语", u"D/c2:q1#row7", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
  EXPECT_EQ(NewRequests(), (Texts{PageRequest(u"D/c2:q1")}));
  EXPECT_EQ(m_doc.GetAnchor(), u"row7");
  // q1 is the fourth entry of the table, at index 3, and page numbers run through the book instead
  // of restarting with each chapter.
  EXPECT_EQ(m_doc.GetStatusText(), u"论语 第4页");
}

TEST_F(DocumentTest, NetworkModeShowsTheFetchAndItsEnd) {
  m_host.network = true;
  ASSERT_EQ(m_doc.OpenLocation(u"T", u"D/c1", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
  // Only the ends of the list are compared: the fetch text must come before any other host call,
  // and the completion text after all of them.
  EXPECT_EQ(m_host.calls.front(), u"Status(正在從網絡獲取數據，請稍候...)");
  EXPECT_EQ(m_host.calls.back(), u"Status(完成)");
}

// In c1 the pages cover 0 to 99, 100 to 199, and 200 onwards. With hits at 150 and 250 the first
// choice opens p2 and the last p3. A hit at exactly 100 belongs to p2, and one at 5000 to p3,
// because the chapter's last page has no upper limit.
TEST_F(DocumentTest, ChoosesThePageOfTheFirstOrLastHit) {
  struct Case {
    const char* name;
    bool search;
    CHitList hits;
    MatchOperation hitChoice;
    const char16_t* page;
  };
  const Case cases[] = {
      {"no search", false, {}, MatchOperation::kFirst, u"p1"},
      {"a search without hits", true, {}, MatchOperation::kFirst, u"p1"},
      {"first hit", true, {{1, 150, 4}, {2, 250, 4}}, MatchOperation::kFirst, u"p2"},
      {"last hit", true, {{1, 150, 4}, {2, 250, 4}}, MatchOperation::kLast, u"p3"},
      {"first hit at a page start", true, {{1, 100, 4}, {2, 250, 4}}, MatchOperation::kFirst, u"p2"},
      {"last hit at a page start", true, {{1, 50, 4}, {2, 200, 4}}, MatchOperation::kLast, u"p3"},
      {"a hit on the chapter's last page", true, {{1, 5000, 4}}, MatchOperation::kFirst, u"p3"},
      {"hits on the first page only", true, {{1, 5, 4}, {2, 60, 4}}, MatchOperation::kLast, u"p1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.search) Script().ScriptReply(u"ZPM_DOCUMENT_MATCH@", HitsReply(c.hits));
    RecordingHost host;
    host.expression = c.search ? u"学而" : u"";
    // A new document for each case starts without a table, which is why each expected request list
    // begins with the table request.
    COrviReaderDoc doc(&host, [this] { return std::make_unique<RecordingPage>(&m_loads, true); });

    ASSERT_EQ(doc.OpenLocation(u"T", u"D/c1", ScrollRequest::kKeep, c.hitChoice), 0);
    EXPECT_EQ(doc.GetCurrentPage(), c.page);
    EXPECT_EQ(doc.GetHits(), c.hits);
    EXPECT_EQ(m_loads.back().hits, c.hits);
    EXPECT_EQ(m_loads.back().matchOperation, c.hitChoice);
    const CString hex = EncodeLetterHex(host.expression);
    Texts expected = {kTableRequestD};
    // A match request is expected only for a search, between the table and the page: the table
    // turns hit positions into pages, and the chosen page goes into the last request.
    if (c.search) {
      expected.push_back(u"user~T@request~ZPM_DOCUMENT_MATCH@doi~D/c1@expr2~" + hex + u"@");
      EXPECT_EQ(doc.GetMatchKey(), u"D/c1");
    }
    expected.push_back(PageRequest(u"D/c1:" + CString(c.page), hex));
    EXPECT_EQ(NewRequests(), expected);
  }
}

// Everything a failed open must leave as it was.
struct DocumentFields {
  // Compared by address, so replacing the shown page with another object counts as a change even
  // if both would show the same content.
  CDocumentPage* page;
  CString docKey, anchor, statusText, currentDoi, currentPage, matchKey;
  ScrollRequest scrollRequest;
  CPageTable table;
  CHitList hits;

  explicit DocumentFields(const COrviReaderDoc& doc)
      : page(doc.GetPage()),
        docKey(doc.GetDocKey()),
        anchor(doc.GetAnchor()),
        statusText(doc.GetStatusText()),
        currentDoi(doc.GetCurrentDoi()),
        currentPage(doc.GetCurrentPage()),
        matchKey(doc.GetMatchKey()),
        scrollRequest(doc.GetScrollRequest()),
        table(doc.GetPageTable()),
        hits(doc.GetHits()) {}
  // The default comparison takes in each field, so a field added to this struct is checked without
  // further work once the constructor fills it.
  bool operator==(const DocumentFields&) const = default;
};

// First opens a page with hits, an anchor and a scroll request, so that the fields have contents
// to lose, then runs opens that fail at different stages and compares the whole state after each.
TEST_F(DocumentTest, AFailedOpenLeavesEveryFieldAndShowsWhy) {
  m_host.expression = u"学而";
  Script().ScriptReply(u"ZPM_DOCUMENT_MATCH@doi~D/c1@", HitsReply({{1, 150, 4}}));
  Script().ScriptReply(u"ZPM_DOCUMENT_MATCH@", HitsReply({}));
  // Gives the other books one page, e1 in chapter x. "E2/x" therefore resolves to "E2/x:e1", the
  // text that the failing page replies below are matched against.
  Script().ScriptReply(u"__PAGE_INFO@", PageTableReply({{u"e1", u"x", 0}}));
  ASSERT_EQ(m_doc.OpenLocation(u"论语", u"D/c1#a", ScrollRequest::kRestore, MatchOperation::kFirst), 0);
  const DocumentFields before(m_doc);
  // The hit at 150 lies on p2, which proves that the starting state came from a search and not
  // from the chapter's first page.
  ASSERT_EQ(before.currentPage, u"p2");
  NewRequests();

  struct Case {
    const char* name;
    const char16_t* location;
    const char16_t* scriptMatch;  // what the failing reply answers
    CFakeReply reply;
    bool pagesBuild;
    int status;
    bool message;
  };
  // The rows follow the course of an open: a bad location, a bad page id from the table, then
  // failures of the hit request, the page request, the reply's content and the building of the
  // page. The empty reply is the one case that fails without a message.
  const Case cases[] = {
      {"a DOI that would add request keys", u"X@metadata_doi~Y/c", nullptr, {}, true, status::kBadParameter, true},
      {"a chapter holding ~", u"E0/x~1", nullptr, {}, true, status::kBadParameter, true},
      {"a page id from the table that would add request keys", u"E5/x", u"doi~E5/__PAGE_INFO@",
       PageTableReply({{u"e1@user~X", u"x", 0}}), true, status::kBadParameter, true},
      {"the hit request fails", u"E1/x", u"ZPM_DOCUMENT_MATCH@doi~E1/x@", CFakeReply::Failure(status::kNoRight), true,
       status::kNoRight, true},
      {"the page request fails", u"E2/x", u"template~XML@doi~E2/x:e1@", CFakeReply::Failure(status::kNoConnection),
       true, status::kNoConnection, true},
      {"an empty page reply", u"E3/x", u"template~XML@doi~E3/x:e1@", CFakeReply::Text(u""), true, status::kFailed,
       false},
      {"a page that does not build", u"E4/x", u"template~XML@doi~E4/x:e1@", CFakeReply::Text(u"<damaged"), false,
       status::kXmlDamaged, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.scriptMatch != nullptr) Script().ScriptReply(c.scriptMatch, c.reply);
    m_pagesBuild = c.pagesBuild;
    m_messages.clear();
    m_host.calls.clear();
    // Title, scroll request and match choice differ from those of the first open, so a field
    // written too early would show up in the comparison.
    EXPECT_EQ(m_doc.OpenLocation(u"新", c.location, ScrollRequest::kShowEmendation, MatchOperation::kLast), c.status);
    EXPECT_TRUE(DocumentFields(m_doc) == before);
    EXPECT_TRUE(m_doc.HasPage());
    EXPECT_EQ(m_messages, c.message ? Texts{GetErrorText(c.status)} : Texts{});
    // A failed open must not reach the reading history, refresh the views or switch the tab.
    EXPECT_EQ(m_host.calls, Texts{});
    // Rows without a scripted reply are refused on the location text alone, before even the table
    // is asked for.
    if (c.scriptMatch == nullptr) {
      EXPECT_EQ(NewRequests(), Texts{});
    }
  }
}

// A page named in the location can be opened without its table, so a bad table costs the page
// number and paging but not the page. The document must also forget the table of book D, or paging
// would walk the wrong book.
TEST_F(DocumentTest, AnUnreadableTableIsNotKeptAndIsAskedForAgain) {
  ASSERT_EQ(m_doc.OpenLocation(u"论语", u"D/c1", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
  std::vector<std::pair<std::string, CFakeReply>> replies = {
      {"failed request", CFakeReply::Failure(status::kNoConnection)}, {"no body", CFakeReply::Bytes({}, u"")}};
  for (doc_test::DamagedReply& damaged : doc_test::DamagedPageReplies()) {
    // The bytes can be moved out because the list is a temporary that lives until the loop ends
    // and each element is visited once.
    replies.emplace_back(damaged.name, CFakeReply::Bytes(std::move(damaged.bytes), u"application/octet-stream"));
  }
  for (size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE(replies[i].first);
    // Each reply gets a book of its own, so a good table from an earlier round cannot answer for
    // it.
    const CString doi = FormatText(u"F%d", static_cast<int>(i));
    Script().ScriptReply(u"doi~" + doi + u"/__PAGE_INFO@", replies[i].second);
    // The same request is scripted twice: the first open gets the unusable reply and the second
    // this table, where f2 is the second entry and so page 2.
    Script().ScriptReply(u"doi~" + doi + u"/__PAGE_INFO@", PageTableReply({{u"f1", u"x", 0}, {u"f2", u"x", 9}}));
    NewRequests();

    // The page still opens, without a page number, and no table answers for this book.
    ASSERT_EQ(m_doc.OpenLocation(u"孟子", doi + u"/x:f2", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
    EXPECT_TRUE(m_doc.GetPageTable().IsEmpty());
    EXPECT_EQ(m_doc.GetCurrentDoi(), u"");
    EXPECT_EQ(m_doc.GetStatusText(), u"孟子");
    EXPECT_EQ(m_loads.back().pageNumber, 0);
    EXPECT_FALSE(UpdateCommandUi(ID_NEXT_PAGE, StateOn(TabKind::kVerticalText)).enabled);
    EXPECT_FALSE(UpdateCommandUi(ID_PREV_PAGE, StateOn(TabKind::kVerticalText)).enabled);

    // The next open of the book asks again.
    ASSERT_EQ(m_doc.OpenLocation(u"孟子", doi + u"/x:f2", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
    const CString tableRequest = u"user~T@request~ZPM_DATA@doi~" + doi + u"/__PAGE_INFO@";
    // Requests were last cleared before the first open, so the list holds both rounds. The
    // repeated table request shows that the failure was not remembered.
    EXPECT_EQ(NewRequests(),
              (Texts{tableRequest, PageRequest(doi + u"/x:f2"), tableRequest, PageRequest(doi + u"/x:f2")}));
    EXPECT_EQ(m_doc.GetStatusText(), u"孟子 第2页");
  }
}

TEST_F(DocumentTest, PagingWalksTheTableAndStopsAtBothEnds) {
  RouteCommands();
  ASSERT_EQ(m_doc.OpenLocation(u"论语", u"D/c1", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
  NewRequests();
  // p1 is the first entry of the table, so the command is off and Dispatch returns false.
  EXPECT_FALSE(m_router.Dispatch(ID_PREV_PAGE));
  // Pages of the chapter keep its title; another chapter's is the tree's.
  for (const char16_t* page : {u"D/c1:p2", u"D/c1:p3", u"D/c2:q1"}) {
    EXPECT_TRUE(m_router.Dispatch(ID_NEXT_PAGE));
    EXPECT_EQ(NewRequests(), Texts{PageRequest(page)});
    EXPECT_EQ(m_doc.GetScrollRequest(), ScrollRequest::kPlaceByMatch);
  }
  // The last load but one is p3, still in c1, and so carries the title given at the open.
  EXPECT_EQ(m_loads[m_loads.size() - 2].title, u"论语");
  EXPECT_EQ(m_loads.back().title, u"tree D/c2:q1");
  EXPECT_EQ(m_doc.GetStatusText(), u"tree D/c2:q1 第4页");
  EXPECT_FALSE(m_router.Dispatch(ID_NEXT_PAGE));
  EXPECT_TRUE(m_router.Dispatch(ID_PREV_PAGE));
  EXPECT_EQ(NewRequests(), Texts{PageRequest(u"D/c1:p3")});

  // A page missing from the table: no page number, and both commands enabled and harmless.
  ASSERT_EQ(m_doc.OpenLocation(u"论语", u"D/c1:zz", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
  EXPECT_EQ(m_doc.GetStatusText(), u"论语");
  EXPECT_EQ(m_loads.back().pageNumber, 0);
  NewRequests();
  EXPECT_TRUE(m_router.Dispatch(ID_NEXT_PAGE));
  EXPECT_TRUE(m_router.Dispatch(ID_PREV_PAGE));
  // Dispatch returned true for both commands, yet nothing was fetched: with zz not in the table
  // there is no neighbour to go to.
  EXPECT_EQ(NewRequests(), Texts{});

  // The result tab disables both.
  EXPECT_FALSE(UpdateCommandUi(ID_NEXT_PAGE, StateOn(TabKind::kResult)).enabled);
}

// With the tree silent, the title has to come from the shown page. Within the chapter it is kept
// whole; in another chapter its last part, the chapter's name, is dropped and the rest stays.
TEST_F(DocumentTest, PagingKeepsThePlaceOfTheShownPageWhenTheTreeDoesNotShowIt) {
  RouteCommands();
  m_host.treeShowsBooks = false;
  const CString title = u"經部/四書類//論語/学而篇";
  ASSERT_EQ(m_doc.OpenLocation(title, u"D/c1:p1", ScrollRequest::kPlaceFromHistory, MatchOperation::kFirst), 0);
  m_host.calls.clear();
  EXPECT_TRUE(m_router.Dispatch(ID_NEXT_PAGE));
  EXPECT_EQ(m_loads.back().title, title);
  EXPECT_EQ(m_doc.GetStatusText(), title + u" 第2页");
  EXPECT_EQ(m_host.calls.front(), u"RecordReading(D/c1:p2," + title + u",2)");
  // Another chapter: the class path and book stay.
  m_doc.GotoPageIndex(4);
  EXPECT_EQ(m_loads.back().title, u"經部/四書類//論語");
  EXPECT_EQ(m_doc.GetStatusText(), u"經部/四書類//論語 第4页");

  // A place stored without a title (files of earlier versions): the tree's, else its book and chapter.
  ASSERT_EQ(m_doc.OpenLocation(u"", u"D/c1:p3", ScrollRequest::kPlaceFromHistory, MatchOperation::kFirst), 0);
  EXPECT_EQ(m_loads.back().title, u"D/c1");
  EXPECT_EQ(m_doc.GetStatusText(), u"D/c1 第3页");
  m_host.treeShowsBooks = true;
  ASSERT_EQ(m_doc.OpenLocation(u"", u"D/c1:p3", ScrollRequest::kPlaceFromHistory, MatchOperation::kFirst), 0);
  EXPECT_EQ(m_loads.back().title, u"tree D/c1:p3");
}

// Hit positions are relative to a chapter, so hits may be reused only while the match key stays
// the same. Carried over to c2, the hit at 150 would mark unrelated text on q1.
TEST_F(DocumentTest, HitsStayOnTheChapterTheyWereFoundIn) {
  RouteCommands();
  m_host.expression = u"学";
  const CHitList hits = {{1, 150, 4}};
  Script().ScriptReply(u"ZPM_DOCUMENT_MATCH@doi~D/c1@", HitsReply(hits));
  Script().ScriptReply(u"ZPM_DOCUMENT_MATCH@doi~D/c2@", HitsReply({}));
  ASSERT_EQ(m_doc.OpenLocation(u"论语", u"D/c1", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
  ASSERT_EQ(m_doc.GetCurrentPage(), u"p2");
  NewRequests();
  const CString hex = EncodeLetterHex(u"学");

  // A page of the same chapter keeps them without asking.
  EXPECT_TRUE(m_router.Dispatch(ID_NEXT_PAGE));
  EXPECT_EQ(NewRequests(), Texts{PageRequest(u"D/c1:p3", hex)});
  // The hit lies on p2 and not on p3, yet the page receives the chapter's whole list.
  EXPECT_EQ(m_loads.back().hits, hits);
  // A page of the next chapter gets that chapter's, none here.
  EXPECT_TRUE(m_router.Dispatch(ID_NEXT_PAGE));
  EXPECT_EQ(NewRequests(),
            (Texts{u"user~T@request~ZPM_DOCUMENT_MATCH@doi~D/c2@expr2~" + hex + u"@", PageRequest(u"D/c2:q1", hex)}));
  EXPECT_TRUE(m_loads.back().hits.empty());
  EXPECT_TRUE(m_doc.GetHits().empty());
  // The key moves on even when the answer holds no hits, so an empty list is still known to belong
  // to c2.
  EXPECT_EQ(m_doc.GetMatchKey(), u"D/c2");
  // Back in the first chapter they are asked for again.
  EXPECT_TRUE(m_router.Dispatch(ID_PREV_PAGE));
  EXPECT_EQ(m_loads.back().hits, hits);
  EXPECT_EQ(m_doc.GetMatchKey(), u"D/c1");
}

// The hit at 95 with length 10 starts on p1 and runs into p2, and counts for p1, where it starts.
// Going forward, the hits at 100 and 250 lead to p2 and p3.
TEST_F(DocumentTest, MatchPagingMovesPastTheShownPageAndThenToTheTree) {
  RouteCommands();
  // No search: both commands are off.
  ASSERT_EQ(m_doc.OpenLocation(u"论语", u"D/c1", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
  EXPECT_FALSE(m_router.Dispatch(ID_NEXT_MATCH_PAGE));

  // A hit reaching over the end of p1, one starting exactly at p2's start, one on p3.
  m_host.expression = u"学";
  // Only the forward direction gets an entry, so the step back from p1 at the end finds no
  // chapter.
  m_host.adjacentNext[u"D/c1"] = u"D/c2";
  Script().ScriptReply(u"ZPM_DOCUMENT_MATCH@", HitsReply({{1, 95, 10}, {2, 100, 2}, {3, 250, 3}}));
  // The chapter is opened again because the expression was set after the first open, which
  // therefore asked for no hits.
  ASSERT_EQ(m_doc.OpenLocation(u"论语", u"D/c1", ScrollRequest::kKeep, MatchOperation::kFirst), 0);
  ASSERT_EQ(m_doc.GetCurrentPage(), u"p1");
  NewRequests();
  const CString hex = EncodeLetterHex(u"学");
  for (const char16_t* page : {u"D/c1:p2", u"D/c1:p3"}) {
    EXPECT_TRUE(m_router.Dispatch(ID_NEXT_MATCH_PAGE));
    EXPECT_EQ(NewRequests(), Texts{PageRequest(page, hex)});
    EXPECT_EQ(m_loads.back().matchOperation, MatchOperation::kFirst);
    EXPECT_EQ(m_loads.back().hits.size(), 3u);
  }
  // After the chapter's last hit the tree names the next chapter with matches.
  m_host.calls.clear();
  EXPECT_TRUE(m_router.Dispatch(ID_NEXT_MATCH_PAGE));
  EXPECT_EQ(m_host.calls, Texts{u"SelectOrOpenPage(D/c2,2)"});
  // The document hands the move to the host and sends nothing itself.
  EXPECT_EQ(NewRequests(), Texts{});

  // Going back from p3, the nearest earlier hit is the one at 100 on p2, then the one at 95 on p1.
  // The last hit is asked for, so that the reader enters each page from its end.
  for (const char16_t* page : {u"D/c1:p2", u"D/c1:p1"}) {
    EXPECT_TRUE(m_router.Dispatch(ID_PREV_MATCH_PAGE));
    EXPECT_EQ(NewRequests(), Texts{PageRequest(page, hex)});
    EXPECT_EQ(m_loads.back().matchOperation, MatchOperation::kLast);
  }
  // Before the first hit, with no earlier chapter in the tree, there is nowhere to go.
  EXPECT_FALSE(m_router.Dispatch(ID_PREV_MATCH_PAGE));
}

}  // namespace
