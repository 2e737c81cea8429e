/*
 * Drives the content handler over a fake book store, a fake file system and a small rights
 * database, and checks replies, recorded store calls, files and logs. A test opens a session,
 * which yields a token, wraps that token and a request into one text, and then either serves it
 * through the server entry or parses it and runs the handler directly. Derived fixtures add the
 * state that drops and the message board work on. The handler needs the store lock, so the direct
 * runs take it first.
 */
#include "service/server/content_handler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/error_log.h"
#include "common/error_text.h"
#include "common/file_util.h"
#include "common/letter_hex.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "common/xml_access.h"
#include "platform/byte_order.h"
#include "service/library/book_store.h"
#include "service/library/fake_book_store.h"
#include "service/library/query_result_cache.h"
#include "service/server/local_server.h"
#include "service/server/request_handlers.h"
#include "service/server/rights_request_services.h"
#include "service/server/server_reply.h"
#include "service/server/server_test_fixture.h"
#include "service/server/session_token.h"

namespace {

using orvi::test::ConnectedRightsTest;
using orvi::test::FakeBook;
using orvi::test::FakeDocument;
using orvi::test::Ip;

constexpr uint32_t kLocal = 0x7F000001;
// An address other than loopback, so a session or request from here fails the handler's
// local-address condition for group 201.
const uint32_t kElsewhere = Ip(10, 0, 0, 5);

// Groups 202 and 203 are administrators here; 201, 204 and 206 are not. No user has id 77, which
// lets tests use that id for an account that is gone. No classification is set, so a test about
// restricted classes must set one itself.
constexpr char16_t kRights[] =
    uR"(<rights SessionID="100" maxID="40" maxInterval="600">
<clients><client id="1" name="Open" access="2" maxUser="50"/></clients>
<users>
<user id="11" client="1" name="Li" group="201" user_number="5"/>
<user id="12" client="1" name="Boss" group="202" user_number="5"/>
<user id="13" client="1" name="Root" group="203" user_number="5"/>
<user id="15" client="1" name="Crowd" group="204" user_number="5"/>
<user id="16" client="1" name="Tester" group="206" user_number="5"/>
</users>
</rights>)";

// Where the handler finds its board: the connection's data folder joined with "message.xml". Tests
// write and read this file directly to set up a board or to prove that it did not change.
constexpr char kBoardPath[] = "/data/message.xml";

// What the server entry handed back, copied so that it outlives the entry's buffer. The byte count
// is halved in Text because the loader counts UTF-16 units; stopping at the zero unit drops
// terminators, of which a markers reply has two.
struct Reply {
  int status = 0;
  int kind = 0;
  CString type;
  std::vector<BYTE> bytes;

  // The UTF-16 text up to the first zero unit.
  CString Text() const { return CString(orvi::LoadUtf16LEToZero(bytes.data(), bytes.size() / 2)); }
};

// One account's session, opened from an address.
struct Account {
  int id;
  CString name;
  int group;
  // Goes into both the session record and the token. The address a request comes from is separate:
  // Serve and Run take it as their own argument, with loopback as default.
  uint32_t address;
};

// The rights database's services, whose narrowing to the selection "c1" keeps the ids of
// visible (and notes the table) and fails for any other selection.
class NarrowingServices : public CRightsRequestServices {
 public:
  using CRightsRequestServices::CRightsRequestServices;
  // Notes the table before looking at the selection, so failed calls are recorded too. On failure
  // ids stays as it was, and the caller has to act on the false result. On success the order of
  // ids is kept: with only b1 visible, the list b1, b2 becomes b1.
  bool NarrowIdsToClasses(const CString& table, CIntArray& ids, const CString& selection) override {
    tables.push_back(table);
    if (selection != u"c1") return false;
    CIntArray kept;
    for (const int id : ids) {
      if (std::find(visible.begin(), visible.end(), id) != visible.end()) kept.Add(id);
    }
    ids = std::move(kept);
    return true;
  }
  // Global ids as MakeGlobalId gives them, not row numbers. While this is empty, the selection
  // "c1" hides every book.
  std::vector<int> visible;
  std::vector<CString> tables;
};

// Open and Run take the store lock themselves, and some tests call them with it already held, so
// these tests rely on a lock that the same thread can take again. Use Serve to check what a caller
// receives, and Run to check the status and body exactly as the handler set them.
class ContentHandlerTest : public ConnectedRightsTest {
 protected:
  // WhoMayDropABook calls this again for each of its cases, so each step here has to bear
  // repeating within one test.
  void SetUp() override {
    m_rights = &LoadRights(kRights);
    m_connection->SetSessionLimit(100);
    // Markers files are expected under this folder's "data" and packages under its "storage",
    // which is why the paths in the tests begin with "/store/".
    m_store.library.basePath = u"/store/";
    RegisterContentHandler();
  }
  void TearDown() override {
    // The factory is registered through a free function and not held by the fixture, so an empty
    // one is put in its place before the base fixture goes down.
    SetRequestHandlerFactory(RequestHandlerKind::kContent, {});
    ConnectedRightsTest::TearDown();
  }

  // The token of a new session of the account.
  CString Open(const Account& account) {
    CScopedLock hold(&CBookStore::GetLock());
    // m_session keeps just the newest session's number. A test that opens a second session can
    // still use the first token, but no longer finds the first number here.
    m_session = m_rights->OpenSession(account.id, account.address, account.group);
    EXPECT_GT(m_session, 0);
    return MakeSessionToken(account.name, account.id, m_session, account.address);
  }
  // Frames a request as key~value pairs, each closed by "@". A request must end with "@" itself,
  // or the encoding pair would run into its last value: token T and "request~ZPM_TOC@doi~b1@"
  // become "=user~T@request~ZPM_TOC@doi~b1@encoding~utf16@".
  static CString Wrap(const CString& token, const CString& request) {
    return u"=user~" + token + u"@" + request + u"encoding~utf16@";
  }
  // The request served end to end by the server entry.
  Reply Serve(const CString& token, const CString& request, uint32_t address = kLocal) {
    Reply reply;
    int length = 0;
    std::unique_ptr<BYTE[]> buffer;
    reply.status =
        ServeLocalRequest(m_server->Get(), Wrap(token, request), address, reply.kind, reply.type, length, buffer);
    // The length counts bytes. Without a buffer the bytes stay empty, which is what the tests of
    // refused requests look for.
    if (buffer) reply.bytes.assign(buffer.get(), buffer.get() + length);
    return reply;
  }
  // The request parsed and its handler run directly, for what the server entry hides.
  std::unique_ptr<CContentHandler> Run(const CString& token, const CString& request, int* status,
                                       uint32_t address = kLocal) {
    // Process asserts that the store lock is held, so the lock covers parsing and running.
    CScopedLock hold(&CBookStore::GetLock());
    CServerRequest parsed;
    EXPECT_EQ(parsed.ParseRequest(Wrap(token, request), address), 0);
    CServerContext& context = m_server->Get();
    // Built directly, without the registered factory and the server entry around it. The body's
    // length is therefore the handler's own, without the terminator that the entry appends.
    auto handler = std::make_unique<CContentHandler>(context, parsed, address);
    *status = handler->Process();
    return handler;
  }

  const Account kLi{11, u"Li", 201, kLocal};
  // The session is opened away from loopback, so the board tests send this account's requests from
  // the same address.
  const Account kBoss{12, u"Boss", 202, kElsewhere};
  const Account kRoot{13, u"Root", 203, kLocal};

  // Must be declared before m_install, which refers to it: members are built in this order and
  // destroyed in reverse, so the services exist for as long as they are installed.
  NarrowingServices m_services{m_server->Get()};
  ScopedRequestServices m_install{m_services};
  orvi::test::ScopedFakeBookStore m_store;
  CRightsDatabase* m_rights = nullptr;
  int m_session = 0;
};

TEST_F(ContentHandlerTest, PagesAndDocumentsPassThroughAndAreLoggedExceptTablesOfContents) {
  auto& library = m_store.library;
  library.documents[u"b1:3"] = FakeDocument{u"<page n='3'/>", u"text/xml", u"書甲", u"卷一"};
  library.documents[u"b1"] = FakeDocument{u"<doc/>", u"text/html", u"書甲", u""};
  library.markedDocuments[u"b1/c1"] = FakeDocument{u"<c>\u4E2D</c>", u"text/xml", u"書甲", u"卷二"};
  library.markedDocuments[u"b1/__TOC"] = FakeDocument{u"<toc/>", u"text/xml", u"書甲", u"目錄"};
  library.markedDocuments[u"b1/__TOC/x"] = FakeDocument{u"<x/>", u"text/xml", u"書甲", u"x"};
  const CString token = Open(kLi);
  // The encoded expression is known only at run time, so the case table holds the mark "{E}" and
  // the loop puts the text in its place.
  const CString expr = EncodeLetterHex(u"中");
  struct Case {
    const char16_t* request;
    const char16_t* call;
    const char16_t* body;
    const char16_t* type;
    const char16_t* logged;  // the browse line's last two fields; null: none
  };
  // The call column shows the DOI, the second expression with its match setting, the version and
  // the constant 1. The log is skipped only when everything after the first slash is "__TOC":
  // "b1/__TOC" leaves no line, while "b1/__TOC/x" leaves one. The PAGE request for "b1/__TOC"
  // finds nothing because that text is stored among the marked documents, which PAGE does not ask
  // for.
  const Case cases[] = {
      {u"request~ZPM_PAGE@template~XML@doi~b1:3@version~2@", u"GetDocument(b1:3,,2,1)", u"<page n='3'/>", u"text/xml",
       u"書甲\t卷一"},
      {u"request~ZPM_PAGE@doi~b1@", u"GetDocument(b1,,,1)", u"<doc/>", u"text/html", u"書甲\t"},
      {u"request~ZPM_DOCUMENT@doi~b1/c1@match~1@expr2~{E}@", u"GetMarkedDocument(b1/c1,中≮match=1≯,,1)",
       u"<c>\u4E2D</c>", u"text/xml", u"書甲\t卷二"},
      {u"request~ZPM_DOCUMENT@doi~b1/__TOC@", u"GetMarkedDocument(b1/__TOC,,,1)", u"<toc/>", u"text/xml", nullptr},
      {u"request~ZPM_DOCUMENT@doi~b1/__TOC/x@", u"GetMarkedDocument(b1/__TOC/x,,,1)", u"<x/>", u"text/xml", u"書甲\tx"},
      {u"request~ZPM_PAGE@doi~b1/__TOC@", u"GetDocument(b1/__TOC,,,1)", nullptr, nullptr, nullptr},
      {u"request~ZPM_DOCUMENT@doi~nothing@", u"GetMarkedDocument(nothing,,,1)", nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.request).ToUtf8());
    library.calls.clear();
    CString request(c.request);
    request.Replace(u"{E}", expr);
    // The log grows from case to case, so its text before the request is kept and only the
    // addition is compared. A case with no line expects an addition of nothing.
    const CString before = Utf16LogFile("Browse-2011-03.log");
    const Reply reply = Serve(token, request);
    EXPECT_EQ(library.calls, std::vector<CString>{c.call});
    if (c.body == nullptr) {
      EXPECT_EQ(reply.status, status::kBadParameter);
      EXPECT_TRUE(reply.bytes.empty());
    } else {
      EXPECT_EQ(reply.status, 0);
      EXPECT_EQ(reply.type, c.type);
      EXPECT_EQ(reply.Text(), c.body);
    }
    const CString line = c.logged ? u"Li\t127.0.0.1\t2011-03-31 12:00:00\t" + CString(c.logged) + u"\r\n" : u"";
    EXPECT_EQ(Utf16LogFile("Browse-2011-03.log"), before + line);
  }

  // Without the session or the account in the rights database the page is served unlogged.
  const CString before = Utf16LogFile("Browse-2011-03.log");
  // The first pair is a known account with a session number it does not have, the second a real
  // session number under an unknown account. Either one must stop the log line but not the page.
  for (const std::pair<int, int>& user : {std::pair{11, 999}, std::pair{77, m_session}}) {
    CScopedLock hold(&CBookStore::GetLock());
    CServerRequest request;
    ASSERT_EQ(request.ParseRequest(Wrap(token, u"request~ZPM_PAGE@doi~b1:3@"), kLocal), 0);
    // Replaces the user and session taken from the token after parsing, which gives the handler a
    // state that a valid token would not produce.
    request.SetUser(user.first, user.second);
    CServerContext& context = m_server->Get();
    CContentHandler handler(context, request, kLocal);
    EXPECT_EQ(handler.Process(), 0);
    EXPECT_EQ(handler.GetBodyText(), u"<page n='3'/>");
  }
  EXPECT_EQ(Utf16LogFile("Browse-2011-03.log"), before);
}

// A refused page is answered kBadParameter, as every page without text is; the log says why.
TEST_F(ContentHandlerTest, ARefusedPageKeepsItsCauseInTheLog) {
  ASSERT_TRUE(CErrorLog::GetInstance()->Open(u"/data/error.log", CErrorLog::kFatal));
  m_store.library.refusedDocuments[u"b1:3"] = status::kNoRight;
  const Reply reply = Serve(Open(kLi), u"request~ZPM_PAGE@doi~b1:3@");
  CErrorLog::ReleaseInstance();
  EXPECT_EQ(reply.status, status::kBadParameter);
  EXPECT_TRUE(reply.bytes.empty());
  const std::string logged = m_fs.GetFile("/data/error.log").value_or("");
  // With the numbers filled in, the entry must contain "(-5):", the text for that status and then
  // "--b1:3". The caller sees only kBadParameter, so this entry is the one place where the cause
  // can be found.
  EXPECT_NE(logged.find(FormatText(u"(%d):%s--b1:3", status::kNoRight, GetErrorText(status::kNoRight)).ToUtf8()),
            std::string::npos)
      << logged;
}

// The requested DOI goes into the log as one line: its control characters cannot start an entry.
TEST_F(ContentHandlerTest, ARefusedPagesDoiCannotBreakTheLogsLines) {
  ASSERT_TRUE(CErrorLog::GetInstance()->Open(u"/data/error.log", CErrorLog::kFatal));
  const CString doi = u"b1\n[FATAL]   => forged\r:3";
  // The refusal is keyed by the DOI with its control characters, so the store must be asked for
  // the unchanged text; the replacement concerns the log field alone.
  m_store.library.refusedDocuments[doi] = status::kNoRight;
  const Reply reply = Serve(Open(kLi), u"request~ZPM_PAGE@doi~" + doi + u"@");
  CErrorLog::ReleaseInstance();
  EXPECT_EQ(reply.status, status::kBadParameter);
  const std::string logged = m_fs.GetFile("/data/error.log").value_or("");
  // The single newline is the entry's own end. If the DOI's line feed got through, there would be
  // two, and the forged part would look like a separate entry.
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
  // The three bytes EF BF BD are U+FFFD in UTF-8, the replacement character. It stands once for
  // the line feed and once for the carriage return, so the rest of the DOI remains readable.
  EXPECT_NE(logged.find("--b1\xEF\xBF\xBD[FATAL]   => forged\xEF\xBF\xBD:3"), std::string::npos) << logged;
}

TEST_F(ContentHandlerTest, TableOfContentsChoosesItsTableByHideTitleLevel2) {
  auto& library = m_store.library;
  library.markedDocuments[u"b1/__TOC"] = FakeDocument{u"<toc/>", u"text/xml", u"", u""};
  library.markedDocuments[u"b1/__TOP_TOC"] = FakeDocument{u"<top/>", u"text/xml", u"", u""};
  const CString token = Open(kLi);
  struct Case {
    const char16_t* metadata;
    const char16_t* tableDoi;
    const char16_t* table;  // what the table request gives; null: nothing
  };
  // The title switch is found at any depth and its surrounding white space does not count, so " 1"
  // with a line end still chooses the top table. The comparison is with the whole text: "11" and
  // "2" choose the full table, as does a missing element. The last case has no table to give, and
  // the metadata is still answered alone with status 0.
  const Case cases[] = {
      {u"<m><HideTitleLevel2>1</HideTitleLevel2></m>", u"b1/__TOP_TOC", u"<top/>"},
      {u"<m><x><HideTitleLevel2> 1\r\n</HideTitleLevel2></x></m>", u"b1/__TOP_TOC", u"<top/>"},
      {u"<m><HideTitleLevel2>2</HideTitleLevel2></m>", u"b1/__TOC", u"<toc/>"},
      {u"<m><HideTitleLevel2>11</HideTitleLevel2></m>", u"b1/__TOC", u"<toc/>"},
      {u"<m/>", u"b1/__TOC", u"<toc/>"},
      {u"<m/>", u"b1/__TOC", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.metadata).ToUtf8());
    library.books = {FakeBook{1, 4, u"b1", c.metadata}};
    // The erased table is not put back for a later case, so the case without a table has to stay
    // last.
    if (c.table == nullptr) library.markedDocuments.erase(u"b1/__TOC");
    library.calls.clear();
    const Reply reply = Serve(token, u"request~ZPM_TOC@doi~b1@");
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.type, u"text/xml");
    EXPECT_EQ(reply.Text(), u"<books>" + CString(c.metadata) + CString(c.table ? c.table : u"") + u"</books>");
    // The fake does not record the book lookups here, so the table request must be the one entry.
    // This also proves which of the two tables was asked for, apart from what came back.
    EXPECT_EQ(library.calls, std::vector<CString>{u"GetMarkedDocument(" + CString(c.tableDoi) + u",,,1)"});
  }

  // A DOI no book has is unknown: -202 and no body, as for a page of it.
  for (const char16_t* doi : {u"nobook", u""}) {
    library.calls.clear();
    const Reply reply = Serve(token, u"request~ZPM_TOC@doi~" + CString(doi) + u"@");
    EXPECT_EQ(reply.status, status::kBadParameter) << CString(doi);
    EXPECT_TRUE(reply.bytes.empty());
    EXPECT_TRUE(library.calls.empty());
  }

  // Metadata that is missing or not XML: status 0 and no body, and no table asked for.
  for (const char16_t* metadata : {u"", u"<m>"}) {
    library.books = {FakeBook{1, 4, u"b1", metadata}};
    library.calls.clear();
    // Starts at a value that is not the expected one, so a status that was never set cannot pass
    // as success.
    int status = -1;
    auto handler = Run(token, u"request~ZPM_TOC@doi~b1@", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(handler->GetBodyLength(), 0);
    EXPECT_TRUE(library.calls.empty());
  }
}

TEST_F(ContentHandlerTest, MetadataIsLookedUpByTheFirstGivenParameter) {
  auto& library = m_store.library;
  library.books = {FakeBook{1, 4, u"b1", u"<m>one</m>"}, FakeBook{2, 9, u"b2", u"<m>two</m>"}};
  // Links a chapter DOI to the global id of its book, database 2 and row 9. Only the document_doi
  // path uses this link.
  library.chapterBooks[u"b2/c1"] = MakeGlobalId(2, 9);
  const CString token = Open(kLi);
  struct Case {
    const char16_t* parameters;
    const char16_t* body;  // null: status::kBadParameter
  };
  // metadata_doi wins when both DOIs are given, and an empty one counts as not given, so
  // document_doi is used next. A DOI that finds no book gives status 0 with an empty body; a
  // request without any of the three lookup parameters is an error, and db_id is not one of them.
  const Case cases[] = {
      {u"metadata_doi~b1@document_doi~b2/c1@", u"<m>one</m>"},
      {u"metadata_doi~b2@", u"<m>two</m>"},
      {u"document_doi~b2/c1@", u"<m>two</m>"},
      {u"metadata_doi~@document_doi~b2/c1@", u"<m>two</m>"},
      {u"metadata_doi~missing@", u""},
      {u"document_doi~b2/none@", u""},
      {u"db_id~1@", nullptr},
      {u"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.parameters).ToUtf8());
    int status = -1;
    auto handler = Run(token, u"request~ZPM_METADATA@" + CString(c.parameters), &status);
    EXPECT_EQ(status, c.body ? 0 : status::kBadParameter);
    if (c.body) {
      EXPECT_EQ(handler->GetBodyText(), c.body);
      EXPECT_EQ(handler->GetContentType(), u"text/xml");
    }
  }

  // metadata_id: the list document, the item wrapped for the web editor with its id escaped.
  const int id = MakeGlobalId(2, 9);
  for (const char16_t* client : {u"reader", u"web_modify"}) {
    SCOPED_TRACE(CString(client).ToUtf8());
    library.calls.clear();
    int status = -1;
    auto handler = Run(token, FormatText(u"request~ZPM_METADATA@metadata_id~%d@client_type~%s@", id, client), &status);
    ASSERT_EQ(status, 0);
    const CString body = handler->GetBodyText();
    CString item = FormatText(u"<metadata id='%d'><m>two</m></metadata>", id);
    if (CString(client) == u"web_modify") {
      item = FormatText(u"<item id='%d' pos='0' checked='0' booked='0' >%s</item>", id, item);
    }
    // The expected start stops inside the result element, whose remaining attributes are not fixed
    // by this test. Only its total and the closing nine units, seven of the end tag and two of the
    // line end, are checked after it.
    const CString head = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<data>\r\n" + item + u"<result ";
    EXPECT_EQ(body.Left(head.GetLength()), head);
    EXPECT_EQ(body.Right(9), u"</data>\r\n");
    EXPECT_NE(body.Find(u" total='1'"), -1) << body.ToUtf8();
    EXPECT_EQ(library.calls, std::vector<CString>{FormatText(u"MetadataListXml(%d)", id)});
  }
  int status = -1;
  auto handler = Run(token, u"request~ZPM_METADATA@metadata_id~1'x@client_type~web_modify@", &status);
  // The item's id repeats the parameter's text as it came, not the number read from it. The quote
  // must therefore be escaped, or it would close the attribute early.
  EXPECT_NE(handler->GetBodyText().Find(u"\r\n<item id='1&apos;x' pos='0' "), -1) << handler->GetBodyText().ToUtf8();
}

// An account whose class "c1" holds book b1 but not b2 gets b2's catalogue record from no
// path: METADATA answers it as missing, TOC as an unknown DOI (-202, no body) and asks for no table.
TEST_F(ContentHandlerTest, AnAccountReadsOnlyTheCatalogueOfItsClasses) {
  // The test changes the account in the rights database and runs several requests against it, so
  // it holds the lock from start to end and the helpers take it again inside.
  CScopedLock hold(&CBookStore::GetLock());
  auto& library = m_store.library;
  library.books = {FakeBook{1, 4, u"b1", u"<m>one</m>"}, FakeBook{2, 9, u"b2", u"<m>two</m>"}};
  library.chapterBooks[u"b1/c1"] = MakeGlobalId(1, 4);
  library.chapterBooks[u"b2/c1"] = MakeGlobalId(2, 9);
  library.markedDocuments[u"b1/__TOC"] = FakeDocument{u"<toc/>", u"text/xml", u"", u""};
  library.markedDocuments[u"b2/__TOC"] = FakeDocument{u"<toc/>", u"text/xml", u"", u""};
  m_services.visible = {MakeGlobalId(1, 4)};
  // Without a classification the account would read both books, as the tests above do. Setting
  // "c1" sends the ids through NarrowingServices, which lets just b1 pass.
  m_rights->FindUserById(11)->m_classify = u"c1";
  const CString token = Open(kLi);
  const struct {
    CString request;
    const char16_t* body;
    int status;
  } cases[] = {
      {u"request~ZPM_METADATA@metadata_doi~b1@", u"<m>one</m>", 0},
      {u"request~ZPM_METADATA@metadata_doi~b2@", u"", 0},
      {u"request~ZPM_METADATA@document_doi~b1/c1@", u"<m>one</m>", 0},
      {u"request~ZPM_METADATA@document_doi~b2/c1@", u"", 0},
      {u"request~ZPM_TOC@doi~b1@", u"<books><m>one</m><toc/></books>", 0},
      {u"request~ZPM_TOC@doi~b2@", u"", status::kBadParameter},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.ToUtf8());
    int status = -1;
    auto handler = Run(token, c.request, &status);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(handler->GetBodyText(), c.body);
  }
  library.calls.clear();
  int status = -1;
  auto list = Run(token, FormatText(u"request~ZPM_METADATA@metadata_id~%d@", MakeGlobalId(2, 9)), &status);
  EXPECT_EQ(list->GetBodyText().Find(u"<metadata"), -1) << list->GetBodyText().ToUtf8();
  // The empty parentheses show that b2's id was taken out before the store was asked for the list.
  // The list document is still written, only without an item.
  EXPECT_EQ(library.calls, std::vector<CString>{u"MetadataListXml()"});
  EXPECT_EQ(std::count(m_services.tables.begin(), m_services.tables.end(), CString(u"metadata")),
            static_cast<long>(m_services.tables.size()));

  // A selection that cannot be narrowed shows nothing.
  m_rights->FindUserById(11)->m_classify = u"c9";
  EXPECT_EQ(Run(token, u"request~ZPM_METADATA@metadata_doi~b1@", &status)->GetBodyText(), u"");
}

// The book "b2" of database 2, row 5, with its two package files and a neighbour's.
class DropTest : public ContentHandlerTest {
 protected:
  void SetUp() override {
    ContentHandlerTest::SetUp();
    // The row number becomes the package's file name: row 5 belongs to P_00000005 and row 6 to
    // P_00000006.
    m_store.library.books = {FakeBook{2, 5, u"b2", u"<m/>"}, FakeBook{2, 6, u"b3", u"<m/>"}};
    for (const char* file : kFiles) m_fs.PutFile(file, "package");
    // A probe for the cache: a successful drop resets all cached query results, so finding this
    // entry afterwards means that no book was dropped.
    CQueryResultCache::GetInstance()->Add(u"key", CIntArray(std::vector<int32_t>{1}), 0);
  }
  void TearDown() override {
    CQueryResultCache::ReleaseInstance();
    ContentHandlerTest::TearDown();
  }
  // Keeps the order of kFiles, so results can be compared directly with kAll and kNeighbours.
  std::vector<std::string> FilesLeft() const {
    std::vector<std::string> left;
    for (const char* file : kFiles) {
      if (m_fs.Exists(file)) left.push_back(file);
    }
    return left;
  }
  bool CacheKept() {
    CIntArray ids;
    return CQueryResultCache::GetInstance()->Lookup(u"key", ids) == 1;
  }
  // The files left once the drops are committed, as the next clean close of the databases does.
  std::vector<std::string> FilesLeftAfterCommit() {
    // Expects all four files to be present still, so this can follow any number of refused drops
    // but only the first committed one. Later checks in the same test must use FilesLeft.
    EXPECT_EQ(FilesLeft(), kAll);  // the committed rows still name them until then
    CScopedLock hold(&CBookStore::GetLock());
    // Closing the databases commits the deletes, and only then are the files queued through
    // AfterCommit removed.
    CBookStore::GetInstance()->GetDatabaseSet().CloseAll();
    return FilesLeft();
  }

  // The first two are the two package files of b2. The third has the same row number in another
  // database and the fourth is another row in the same database, so a path built from a wrong
  // database or row would remove a neighbour.
  static constexpr const char* kFiles[] = {
      "/store/storage/dbBook2/package/P_00000005.pkg", "/store/storage/dbBook2/package/P_00000005.pkg2",
      "/store/storage/dbBook1/package/P_00000005.pkg", "/store/storage/dbBook2/package/P_00000006.pkg"};
  const std::vector<std::string> kAll{kFiles, kFiles + 4};
  // What must remain once b2 is dropped. The indexes depend on the order of kFiles, so both have
  // to change together.
  const std::vector<std::string> kNeighbours{kFiles[2], kFiles[3]};
};

constexpr char16_t kDropped[] = u"<message type='success'>刪除成功！</message>";
constexpr char16_t kNotDropped[] = u"<message type='error'>刪除失败！</message>";
// The id is status::kNoRight and the text is what GetErrorText gives for it, so a change to either
// must be repeated here.
constexpr char16_t kRefused[] = u"<message type='error' id='-5'>用戶沒有權限</message>";

TEST_F(DropTest, WhoMayDropABook) {
  struct Case {
    Account account;
    const char16_t* answer;
  };
  const Case cases[] = {
      {{11, u"Li", 201, kLocal}, kDropped},  // the offline reader's own account
      {{12, u"Boss", 202, kElsewhere}, kDropped}, {{13, u"Root", 203, kLocal}, kDropped},
      {{11, u"Li", 201, kElsewhere}, kRefused},  // group 201 from anywhere else
      {{15, u"Crowd", 204, kLocal}, kRefused},    {{16, u"Tester", 206, kLocal}, kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account.name.ToUtf8() + " from " + std::to_string(c.account.address));
    // Puts back the books, the files, the cache entry and the rights, so that a drop in one case
    // leaves nothing missing for the next. The store's call record is not covered by this and is
    // cleared separately.
    SetUp();
    m_store.library.calls.clear();
    const CString token = Open(c.account);
    // A "client" parameter changes nothing.
    const Reply reply = Serve(token, u"request~ZPM_METADATA.DROP@metadata_doi~b2@client~Open@", c.account.address);
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.Text(), c.answer);
    const bool dropped = CString(c.answer) == kDropped;
    EXPECT_EQ(FilesLeftAfterCommit(), dropped ? kNeighbours : kAll);
    EXPECT_EQ(m_store.library.FindBook(2, u"b2") == nullptr, dropped);
    EXPECT_EQ(CacheKept(), !dropped);
    if (!dropped) {
      // The right is checked before any lookup, so a refused request must not reach the store in a
      // way that it records.
      EXPECT_TRUE(m_store.library.calls.empty());
    }
  }
}

TEST_F(DropTest, ABookThatIsNotFoundOrNotDeletedKeepsEveryFile) {
  struct Case {
    const char* name;
    const char16_t* parameters;
    int deleteStatus;
  };
  // A db_id of 1 or more is taken as given, without falling back to the database that has the
  // book: b2 with db_id 1 fails although it exists in database 2. A chapter DOI is not shortened
  // to its book's. In the last case the book is found but the delete reports an error, and the
  // cache and files must stay just the same.
  const Case cases[] = {
      {"unknown DOI", u"metadata_doi~b9@", 0},
      {"empty DOI", u"metadata_doi~@db_id~2@", 0},
      {"another database", u"metadata_doi~b2@db_id~1@", 0},
      {"a database out of range", u"metadata_doi~b2@db_id~50@", 0},
      {"a chapter DOI", u"metadata_doi~b2/c1@", 0},
      {"the delete fails", u"metadata_doi~b2@", status::kBadParameter},
  };
  const CString token = Open(kRoot);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_store.library.deleteStatus = c.deleteStatus;
    const Reply reply = Serve(token, u"request~ZPM_METADATA.DROP@" + CString(c.parameters));
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.Text(), kNotDropped);
    EXPECT_EQ(FilesLeftAfterCommit(), kAll);
    EXPECT_TRUE(CacheKept());
  }
  // The database named outright is used; the files are looked for in it.
  m_store.library.deleteStatus = 0;
  EXPECT_EQ(Serve(token, u"request~ZPM_METADATA.DROP@metadata_doi~b2@db_id~2@").Text(), kDropped);
  EXPECT_EQ(FilesLeftAfterCommit(), kNeighbours);
  // Missing package files do not make a dropped book a failure.
  EXPECT_EQ(Serve(token, u"request~ZPM_METADATA.DROP@metadata_doi~b3@").Text(), kDropped);
  // FilesLeft is used because two files are already gone and FilesLeftAfterCommit would expect all
  // four. b3's file is still here, waiting for the commit below.
  EXPECT_EQ(FilesLeft(), kNeighbours);
  CScopedLock hold(&CBookStore::GetLock());
  CBookStore::GetInstance()->GetDatabaseSet().CloseAll();
  EXPECT_EQ(FilesLeft(), std::vector<std::string>{kFiles[2]});
}

// MESSAGE with a sub-verb the board has no case for, or none, is METADATA; so is RECORD
// with one that is neither GET_LIST nor the board's.
TEST_F(DropTest, OtherSubVerbsOfMessageAndRecordAreMetadataRequests) {
  const CString token = Open(kRoot);
  // The board answers just GET, ADD and DELETE. SAVE and LOAD belong to neither the board nor
  // GET_LIST, so they end at the metadata lookup and return the book's record.
  for (const char16_t* verb : {u"ZPM_MESSAGE", u"ZPM_MESSAGE.LOAD", u"ZPM_RECORD.LOAD", u"ZPM_RECORD.SAVE"}) {
    SCOPED_TRACE(CString(verb).ToUtf8());
    const Reply reply = Serve(token, u"request~" + CString(verb) + u"@metadata_doi~b2@");
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.Text(), u"<m/>");
  }
  // With no lookup parameter the metadata path has nothing to look for, which shows that the
  // request did not end at the board.
  EXPECT_EQ(Serve(token, u"request~ZPM_RECORD.LOAD@").status, status::kBadParameter);
  EXPECT_EQ(FilesLeft(), kAll);

  // DROP through either is the checked drop.
  const CString reader = Open({11, u"Li", 201, kElsewhere});
  EXPECT_EQ(Serve(reader, u"request~ZPM_RECORD.DROP@metadata_doi~b2@", kElsewhere).Text(), kRefused);
  EXPECT_EQ(FilesLeft(), kAll);
  EXPECT_EQ(Serve(token, u"request~ZPM_MESSAGE.DROP@metadata_doi~b2@").Text(), kDropped);
  EXPECT_EQ(Serve(token, u"request~ZPM_RECORD.DROP@metadata_doi~b3@").Text(), kDropped);
  // Both drops are committed by one close, so b2's two files and b3's one go together and only the
  // file of database 1 is left.
  EXPECT_EQ(FilesLeftAfterCommit(), std::vector<std::string>{kFiles[2]});
}

class MessageBoardTest : public ContentHandlerTest {
 protected:
  static std::string BoardBytes(std::u16string_view xml) { return Utf16FileBytes(xml); }
  // The text for a missing file cannot equal a board's bytes, so a comparison fails plainly if the
  // board disappears.
  std::string Board() const { return m_fs.GetFile(kBoardPath).value_or("(missing)"); }
  Reply Add(const CString& token, const CString& title, const char16_t* verb = u"request~ZPM_MESSAGE") {
    // The title is letter-hex encoded because the handler decodes this parameter, which lets it
    // carry any character past the request's own separators. The ids in Delete are sent as they
    // are.
    return Serve(token, CString(verb) + u".ADD@title~" + EncodeLetterHex(title) + u"@", m_address);
  }
  Reply Delete(const CString& token, const CString& ids) {
    return Serve(token, u"request~ZPM_MESSAGE.DELETE@message_id~" + ids + u"@", m_address);
  }
  // Add and Delete send from here. The default matches the session of kBoss; a test with loopback
  // accounts has to set it to kLocal before using them.
  uint32_t m_address = kElsewhere;
};

TEST_F(MessageBoardTest, AddsNewestFirstAndDeletesByIds) {
  const CString token = Open(kBoss);
  EXPECT_EQ(Serve(token, u"request~ZPM_MESSAGE.GET@language~0@", kElsewhere).Text(), u"<message></message>");

  // A missing board is created with the message as item 1.
  const Reply first =
      Serve(token, u"request~ZPM_MESSAGE.ADD@title~" + EncodeLetterHex(u"a<b>&'\"c") + u"@", kElsewhere);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.Text(), u"<message type='success'>添加消息成功！</message>");
  // The characters with a meaning in XML are stored as look-alikes, such as U+3008 for the opening
  // angle bracket and U+FF06 for the ampersand, so the saved title needs no escaping. A reader of
  // the board gets the look-alikes back, not the characters that were typed.
  EXPECT_EQ(Board(), BoardBytes(u"<message maxID='1'>\r\n<item id='1' title='a\u3008b\u3009\uFF06\u2019\u201Dc' "
                                u"time='2011-03-31 12:00:00' /></message>"));

  // maxID 7 gives id 8, in front; the root's maxID follows.
  m_fs.PutFile(kBoardPath, BoardBytes(u"<message maxID=\"7\"><item id=\"3\" title=\"c\" time=\"t\"/>"
                                      u"<item id=\"5\" title=\"e\" time=\"t\"/><item id=\"6\" title=\"f\" "
                                      u"time=\"t\"/></message>"));
  EXPECT_EQ(Add(token, u"新").status, 0);
  CXmlDocumentPtr board = LoadXmlFile(CString::FromUtf8(kBoardPath));
  ASSERT_NE(board, nullptr);
  const CXmlNode root = board->GetDocumentElement();
  // The largest item id on this board is 6, so an id counted from the items would be 7. Getting 8
  // proves that the new id comes from the root's maxID, which keeps the ids of deleted messages
  // from being used again.
  EXPECT_EQ(root.GetAttribute(u"maxID"), u"8");
  EXPECT_EQ(root.GetFirstChild().GetAttribute(u"id"), u"8");
  EXPECT_EQ(root.GetFirstChild().GetAttribute(u"title"), u"新");
  EXPECT_EQ(root.GetFirstChild().GetAttribute(u"time"), u"2011-03-31 12:00:00");
  EXPECT_EQ(Serve(token, u"request~ZPM_RECORD.GET@", kElsewhere).Text(), board->GetXml());

  // "3,5,99": both go, the unknown id is passed over; RECORD.DELETE is the same verb.
  const Reply deleted = Delete(token, u"3,5,99");
  EXPECT_EQ(deleted.status, 0);
  EXPECT_EQ(deleted.Text(), u"<message type='success'>删除消息成功！</message>");
  board = LoadXmlFile(CString::FromUtf8(kBoardPath));
  std::vector<CString> ids;
  for (const CXmlNode& item : board->SelectNodes(u"/message/item")) ids.push_back(item.GetAttribute(u"id"));
  EXPECT_EQ(ids, (std::vector<CString>{u"8", u"6"}));
  EXPECT_EQ(Serve(token, u"request~ZPM_RECORD.DELETE@message_id~8@", kElsewhere).status, 0);
  EXPECT_EQ(LoadXmlFile(CString::FromUtf8(kBoardPath))->SelectNodes(u"/message/item").size(), 1u);
}

TEST_F(MessageBoardTest, ADamagedBoardIsReportedAndKept) {
  const CString token = Open(kBoss);
  const std::string damaged = BoardBytes(u"<message maxID='2'><item id='1'");
  m_fs.PutFile(kBoardPath, damaged);
  EXPECT_EQ(Add(token, u"x").status, status::kXmlDamaged);
  // The two writers report the same damaged file differently: adding gives kXmlDamaged, deleting
  // gives kBadParameter. Neither may replace it with a new board.
  EXPECT_EQ(Delete(token, u"1").status, status::kBadParameter);
  EXPECT_EQ(Board(), damaged);

  // A board at the largest id cannot grow.
  const std::string full = BoardBytes(u"<message maxID='2147483647'/>");
  m_fs.PutFile(kBoardPath, full);
  EXPECT_EQ(Add(token, u"x").status, status::kXmlDamaged);
  EXPECT_EQ(Board(), full);

  // A write that fails leaves the old board.
  const std::string good = BoardBytes(u"<message maxID='1'><item id='1' title='a' time='t'/></message>");
  m_fs.PutFile(kBoardPath, good);
  // Renames fail from the first one on. The saved board only takes effect through a rename, so a
  // failure there must leave the old file with its full content.
  m_fs.FailCallsFrom(orvi::test::FsCall::kRename, 1);
  EXPECT_EQ(Add(token, u"x").status, status::kFileOpen);
  EXPECT_EQ(Delete(token, u"1").status, status::kFileOpen);
  m_fs.Heal();
  EXPECT_EQ(Board(), good);
  // An empty id list matches no message and counts as success, unlike the failed writes above.
  EXPECT_EQ(Delete(token, u"").status, 0);
  EXPECT_EQ(Board(), good);
}

TEST_F(MessageBoardTest, OnlyAdministratorsWriteTheBoard) {
  const std::string good = BoardBytes(u"<message maxID='1'><item id='1' title='a' time='t'/></message>");
  m_fs.PutFile(kBoardPath, good);
  m_address = kLocal;
  // The first account, with this session and address, may drop books, but the board asks for an
  // administrator and makes no exception for loopback. Reading stays open to both accounts.
  for (const Account& account : {Account{11, u"Li", 201, kLocal}, Account{16, u"Tester", 206, kLocal}}) {
    SCOPED_TRACE(account.name.ToUtf8());
    const CString token = Open(account);
    for (const char16_t* verb : {u"request~ZPM_MESSAGE", u"request~ZPM_RECORD"}) {
      EXPECT_EQ(Add(token, u"x", verb).Text(), kRefused);
    }
    EXPECT_EQ(Delete(token, u"1").Text(), kRefused);
    EXPECT_EQ(Serve(token, u"request~ZPM_MESSAGE.GET@").Text(), ReadUnicodeTextFile(CString::FromUtf8(kBoardPath)));
  }
  EXPECT_EQ(Board(), good);
  const CString root = Open(kRoot);
  EXPECT_EQ(Add(root, u"x", u"request~ZPM_RECORD").status, 0);
  EXPECT_NE(Board(), good);
}

TEST_F(ContentHandlerTest, MarkersAreSavedAndFetchedPerUser) {
  m_fs.PutFolder("/store");  // the store's folder, which holds no "data" folder yet
  const CString token = Open(kLi);
  // No file yet: the empty markers, the length counting the text's zero unit.
  int status = -1;
  auto handler = Run(token, u"request~ZPM_USER_INFO.GET@", &status);
  EXPECT_EQ(status, 0);
  const CString empty = u"<markers maxid='1' />";
  // The text has 21 units, so the length is 42 bytes plus 2 for the zero unit, 44 in all.
  EXPECT_EQ(handler->GetBodyLength(), 2 * empty.GetLength() + 2);
  EXPECT_EQ(handler->GetBodyText(), empty);
  EXPECT_EQ(handler->GetContentType(), u"text/xml");

  const CString marks = u"<markers maxid='3'><m n='\u4E2D'/></markers>";
  const Reply saved = Serve(token, u"request~ZPM_USER_INFO.SAVE@data~" + EncodeLetterHex(marks) + u"@");
  EXPECT_EQ(saved.status, 0);
  EXPECT_EQ(m_fs.GetFile("/store/data/mark_11.xml"), Utf16FileBytes(marks.view()));
  // Durable once answered: the folder made for it as well as the file.
  m_fs.Crash();
  EXPECT_EQ(m_fs.GetFile("/store/data/mark_11.xml"), Utf16FileBytes(marks.view()));
  const CString again = Open(kLi);

  // The reply: the text, its counted zero unit and the entry's own terminator.
  const Reply fetched = Serve(again, u"request~ZPM_USER_INFO.GET@");
  EXPECT_EQ(fetched.status, 0);
  EXPECT_EQ(fetched.kind, ReplyKind::kXml);
  EXPECT_EQ(fetched.bytes.size(), static_cast<size_t>(2 * marks.GetLength() + 4));
  EXPECT_EQ(fetched.Text(), marks);
  // The file name carries the user id, so another account sees the empty markers and not the ones
  // just saved.
  EXPECT_EQ(Serve(Open(kRoot), u"request~ZPM_USER_INFO.GET@").Text(), empty);

  // Text that is not XML would make GET's reply ill-formed: refused, the saved file kept.
  for (const char16_t* bad : {u"not xml", u"<markers maxid='4'>", u"<a/><b/>"}) {
    SCOPED_TRACE(CString(bad).ToUtf8());
    EXPECT_EQ(Serve(token, u"request~ZPM_USER_INFO.SAVE@data~" + EncodeLetterHex(bad) + u"@").status,
              status::kBadParameter);
    EXPECT_EQ(Serve(token, u"request~ZPM_USER_INFO.GET@").Text(), marks);
  }

  // A request without a valid session never reaches the handler; nor does a shared file get made.
  const Reply anonymous = Serve(u"nobody", u"request~ZPM_USER_INFO.SAVE@data~" + EncodeLetterHex(u"x") + u"@");
  EXPECT_LT(anonymous.status, 0);
  CScopedLock hold(&CBookStore::GetLock());
  CServerRequest request;
  request.ParseRequest(Wrap(token, u"request~ZPM_USER_INFO.SAVE@data~41@"), kLocal);
  // A negative id stands for a session check that failed. The handler turns away ids below 1
  // before it builds a path, so no file named after the status can appear.
  request.SetUser(-202, 0);
  CServerContext& context = m_server->Get();
  EXPECT_EQ(CContentHandler(context, request, kLocal).Process(), status::kUserNotFound);
  EXPECT_EQ(m_fs.Exists("/store/data/mark_-202.xml"), false);
  // USER_INFO has no case for LOAD and answers it with status 0 and no body, where an unknown verb
  // would give an error.
  EXPECT_EQ(Run(token, u"request~ZPM_USER_INFO.LOAD@", &status)->GetBodyLength(), 0);
  EXPECT_EQ(status, 0);
}

TEST_F(ContentHandlerTest, RecordListClassIdAndVerbsWithoutACase) {
  CScopedLock hold(&CBookStore::GetLock());
  m_store.library.books = {FakeBook{1, 4, u"b1", u"<m>one</m>"}};
  const CString token = Open(kLi);
  // The fake lists the book of database 1, row 4 under id 4, so this selection is exactly the one
  // book above.
  m_rights->FindUserById(11)->AddSessionHistory(m_session, CIntArray(std::vector<int32_t>{4}));
  int status = -1;
  auto list = Run(token, u"request~ZPM_RECORD.GET_LIST@start~0@number~10@", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(list->GetBodyText().Find(u"<metadata id='4'><m>one</m></metadata>"), -1) << list->GetBodyText().ToUtf8();
  for (const std::pair<int, int>& user : {std::pair{77, m_session}, std::pair{11, 999}}) {
    CServerRequest request;
    ASSERT_EQ(request.ParseRequest(Wrap(token, u"request~ZPM_RECORD.GET_LIST@"), kLocal), 0);
    request.SetUser(user.first, user.second);
    CServerContext& context = m_server->Get();
    // The account is looked up before the session, so the unknown account 77 is reported as such
    // even though its session number is a real one.
    EXPECT_EQ(CContentHandler(context, request, kLocal).Process(),
              user.first == 77 ? status::kUserNotFound : status::kSessionTimedOut);
  }

  m_connection->classId = 1203;
  const Reply classId = Serve(token, u"request~ZPM_CLASS_ID@doi~b1@classType~PMWT@template~page@");
  EXPECT_EQ(classId.status, 0);
  EXPECT_EQ(classId.type, u"text/plain");
  EXPECT_EQ(classId.Text(), u"1203");
  // The connection gets the class type first and the DOI second. The template parameter is not
  // passed on.
  EXPECT_EQ(m_connection->classIdCalls, (std::vector<std::pair<CString, CString>>{{u"PMWT", u"b1"}}));

  for (const char16_t* verb : {u"ZPM_DICTIONARY@doi~b1@", u"ZPM_FILE@doi~b1@"}) {
    EXPECT_EQ(Serve(token, u"request~" + CString(verb)).status, status::kBadParameter);
  }
  // Just the first list request reached a recorded store call. The two requests without an account
  // or session and the unserved verbs ended before that.
  EXPECT_EQ(m_store.library.calls, std::vector<CString>{u"MetadataListXml(4)"});
}

}  // namespace
