/*
 * Drives the data handler with request texts and compares status, kind, type and bytes of the
 * answers. Most tests go through ServeLocalRequest; a few build a CDataHandler themselves, and
 * then hold the store lock as the server would. SetUp puts a scripted store and connection behind
 * the process-wide factories, the tests fill their maps and lists, and the recorded calls show
 * afterwards how far a request got. TearDown must undo those factories, or the next test would
 * inherit them. The last two tests need no server: one checks the name rule of program files, the
 * other the registration.
 */
#include "service/server/data_handler.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/letter_hex.h"
#include "common/status_codes.h"
#include "common/xsl_template_cache.h"
#include "service/client/stub_data_source.h"
#include "service/library/fake_book_store.h"
#include "service/request/fake_request_services.h"
#include "service/server/local_server.h"
#include "service/server/request_handlers.h"
#include "service/server/server_reply.h"
#include "service/server/server_test_fixture.h"
#include "storage/containers/hex_dump_for_tests.h"
#include "storage/fulltext/hit_list.h"
#include "tests/support/fault_file_system_fixture.h"

namespace {

using orvi::test::FsCall;

constexpr uint32_t kLocalHost = 0x7F000001;
const std::string kGoldenFolder = "service/server/testdata";

// Expected replies are kept as hex text and turned back into raw bytes here, so a comparison also
// covers zero bytes.
std::string Golden(const char* name) {
  return orvi::test::ParseHexDump(orvi::test::ReadGoldenText(name, kGoldenFolder));
}

// A store with scripted resources and hit blobs; it records what it was asked and whether the
// store lock was held.
// Its books are "B1" (global id 1) and "B2" (global id 2) of database 1.
class ScriptedDataStore : public orvi::test::FakeBookStore {
 public:
  // The base constructor runs before the members of this class exist, so the library it points to
  // is a function static: built on the first call, then shared by the stores of later tests.
  ScriptedDataStore() : FakeBookStore(&Books()) {}
  static orvi::test::FakeLibrary& Books() {
    static orvi::test::FakeLibrary books = [] {
      orvi::test::FakeLibrary library;
      library.books = {{1, 1, u"B1", u"<m/>"}, {1, 2, u"B2", u"<m/>"}};
      return library;
    }();
    return books;
  }

  struct Resource {
    std::string bytes;
    CString type;
  };
  struct HitCall {
    CString doi;
    CString expression;
    CString version;
  };

  // The name is recorded before the lookup, so fetched also lists names that were not found. On a
  // miss the output arguments stay as the caller set them.
  int FetchResource(const CString& name, std::unique_ptr<BYTE[]>& bytes, int& length, CString& mimeType) override
      REQUIRES(GetLock()) {
    fetched.push_back(name);
    // Latches: one call without the lock turns the flag false, and later locked calls cannot turn
    // it back.
    allLocked = allLocked && IsLockHeld();
    const auto it = resources.find(name);
    if (it == resources.end()) return status::kBadParameter;
    bytes = Copy(it->second.bytes);
    length = static_cast<int>(it->second.bytes.size());
    mimeType = it->second.type;
    return status::kOk;
  }
  // The blob is chosen by the DOI alone. Expression and version are just recorded, so a test must
  // check them through hitCalls.
  int GetDocumentHits(CServerRequest&, const CString& doi, const CString& expression, const CString& version,
                      std::unique_ptr<BYTE[]>& blob, int& length) override REQUIRES(GetLock()) {
    hitCalls.push_back({doi, expression, version});
    allLocked = allLocked && IsLockHeld();
    const auto it = hitBlobs.find(doi);
    if (it == hitBlobs.end()) return status::kBadParameter;
    blob = Copy(it->second);
    length = static_cast<int>(it->second.size());
    return status::kOk;
  }

  std::map<CString, Resource> resources;
  std::map<CString, std::string> hitBlobs;  // by chapter DOI
  std::vector<CString> fetched;
  std::vector<HitCall> hitCalls;
  bool allLocked = true;

 private:
  // Allocates exactly the size of the text, with no terminator. An empty text gives a zero-length
  // array, not a null pointer.
  static std::unique_ptr<BYTE[]> Copy(const std::string& bytes) {
    auto copy = std::make_unique<BYTE[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    return copy;
  }
};

// A connection whose GetTotal answers the scripted ids and records each expression.
class TotalsConnection : public CStubDataSource {
 public:
  // The expression does not influence the answer, so a test that cares what was searched must look
  // at expressions.
  std::vector<int> GetTotal(const CString& expression) override {
    expressions.push_back(expression);
    return totals;
  }
  std::vector<int> totals;
  std::vector<CString> expressions;
};

// What one served request gave back. kind and length start at -1, so a 0 seen by a test was
// written by the server and is not a leftover default.
struct Reply {
  int status = 0;
  int kind = -1;
  CString type;
  bool hasBuffer = false;
  std::string bytes;
  int length = -1;
};

// The data handler registered, served through the server entry on the fault file system: the
// program folder "/program/" (with the stylesheet "xslt/page.xsl"), no data folder (so no
// request log is written), the fake session "good" and the scripted store and connection.
class DataHandlerTest : public orvi::test::WithFaultFileSystem {
 protected:
  // Each singleton is released before its new settings or factory are used; an instance surviving
  // from elsewhere would otherwise be returned instead of the scripted one.
  void SetUp() override {
    m_fs.PutFile("/program/xslt/page.xsl",
                 "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                 "<xsl:template match='/'><p>wrapped</p></xsl:template></xsl:stylesheet>");
    CXslTemplateCache::ReleaseInstance();
    CXslTemplateCache::GetInstance()->SetBasePath(u"/program/");
    CBookStore::ReleaseInstance();
    CBookStore::SetFactory([] { return new ScriptedDataStore; });
    // The cast holds because the old instance was just released and the factory above makes this
    // type. The singleton keeps the ownership, so m_store dangles once ReleaseInstance runs.
    m_store = static_cast<ScriptedDataStore*>(CBookStore::GetInstance());
    CDataSource::SetFactory(ConnectionKind::kLocal, [] { return new TotalsConnection; });
    // Here the fixture takes ownership of the connection; destroying it also clears
    // CDataSource::CurrentInstance, which one test below relies on.
    m_connection.reset(static_cast<TotalsConnection*>(CDataSource::GetInstance(0)));
    ASSERT_NE(m_connection, nullptr);
    m_connection->Init(u"", u"", 0, u"/program", u"");
    // The context keeps the raw connection pointer, so it is made after the connection and reset
    // before it in TearDown.
    m_server.emplace(m_connection.get(), &m_services);
    // The session's account sees every class unless a test narrows it.
    m_services.restrictions[5] = {};
    RegisterDataHandler();
  }
  // Takes things down from the user to the used: the server context first, then the rights
  // database, then the connection both worked with. The factories are emptied so that no later
  // test creates scripted objects.
  void TearDown() override {
    SetRequestHandlerFactory(RequestHandlerKind::kData, {});
    m_server.reset();
    CRightsDatabase::Release();  // it answered for the test's connection
    m_connection.reset();
    CDataSource::SetFactory(ConnectionKind::kLocal, {});
    CBookStore::ReleaseInstance();
    CBookStore::SetFactory({});
    CXslTemplateCache::ReleaseInstance();
  }

  // Runs one request text through the server entry and copies the answer out of the buffer, which
  // is freed on return. hasBuffer is kept apart from bytes because a null buffer and an empty one
  // would both give an empty string.
  Reply Serve(const CString& text) {
    Reply reply;
    std::unique_ptr<BYTE[]> buffer;
    int length = -1;
    reply.status = ServeLocalRequest(m_server->Get(), text, kLocalHost, reply.kind, reply.type, length, buffer);
    reply.length = length;
    reply.hasBuffer = buffer != nullptr;
    // The length is tested as well as the pointer, since a length of 0 or the initial -1 gives no
    // range to copy.
    if (buffer && length > 0) reply.bytes.assign(buffer.get(), buffer.get() + length);
    return reply;
  }
  // Puts the token of the known session in front; a request given to Serve directly carries just
  // the token it spells out itself, or none.
  Reply ServeUser(const CString& request) { return Serve(u"=user~good@" + request); }
  // Serves each request text and expects it refused (with expected, or any failure for 0)
  // with no reply, and no file opened on the way.
  void ExpectRefusedWithoutOpening(const std::vector<CString>& requests, int expected) {
    // Counted as a difference, so opens made by the setup or by earlier requests of the test do
    // not matter.
    const int64_t opens = m_fs.CallCount(FsCall::kOpen);
    for (const CString& request : requests) {
      SCOPED_TRACE(request.ToUtf8());
      const Reply reply = Serve(request);
      if (expected != 0) {
        EXPECT_EQ(reply.status, expected);
      } else {
        EXPECT_NE(reply.status, 0);
      }
      EXPECT_FALSE(reply.hasBuffer);
      EXPECT_EQ(reply.length, 0);
    }
    EXPECT_EQ(m_fs.CallCount(FsCall::kOpen), opens);
  }

  // Declared before m_install and m_server, which refer to it: members are destroyed in reverse
  // order, so it outlives both.
  orvi::test::FakeRequestServices m_services;
  ScopedRequestServices m_install{m_services};
  // Borrowed from the CBookStore singleton; invalid after CBookStore::ReleaseInstance.
  ScriptedDataStore* m_store = nullptr;
  std::unique_ptr<TotalsConnection> m_connection;
  std::optional<orvi::test::TestServerContext> m_server;  // over m_connection and m_services
};

// Three ids give 12 bytes: 300 is 0x0000012C and so goes out as 2C 01 00 00. The expression
// travels as letter-hex, and the connection must receive it decoded.
TEST_F(DataHandlerTest, GetTotalGivesTheIdsAsLittleEndianInt32s) {
  m_connection->totals = {7, 300, 40000003};
  const Reply reply = ServeUser(u"request~ZPM_GET_TOTAL@expr~" + EncodeLetterHex(u"學而") + u"@");
  ASSERT_EQ(reply.status, 0);
  EXPECT_EQ(reply.kind, ReplyKind::kBinary);
  EXPECT_EQ(reply.type, u"data/app");
  EXPECT_EQ(reply.bytes, Golden("get_total_reply.hexdump"));
  EXPECT_EQ(m_connection->expressions, std::vector<CString>{u"學而"});

  // No ids is a success with length 0 and a null buffer, but the type is still set.
  m_connection->totals = {};
  const Reply none = ServeUser(u"request~ZPM_GET_TOTAL@expr~" + EncodeLetterHex(u"無") + u"@");
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.length, 0);
  EXPECT_FALSE(none.hasBuffer);
  EXPECT_EQ(none.type, u"data/app");
}

// The hit blob must arrive byte for byte, while the request's parameters are reshaped on their way
// to the store.
TEST_F(DataHandlerTest, DocumentMatchPassesTheStoresHitBlobThrough) {
  const std::vector<uint8_t> blob = HitListToBlob({{1, 10, 2}, {2, 40, 4}});
  m_store->hitBlobs[u"B1/c1"] = std::string(blob.begin(), blob.end());
  const Reply reply = ServeUser(u"request~ZPM_DOCUMENT_MATCH@doi~B1/c1@expr2~" + EncodeLetterHex(u"學") + u"@match~1@");
  ASSERT_EQ(reply.status, 0);
  EXPECT_EQ(reply.kind, ReplyKind::kBinary);
  EXPECT_EQ(reply.type, u"data/app");
  EXPECT_EQ(reply.bytes, Golden("match_list_reply.hexdump"));
  ASSERT_EQ(m_store->hitCalls.size(), 1u);
  EXPECT_EQ(m_store->hitCalls[0].doi, u"B1/c1");
  // match~1 does not reach the store as a parameter of its own: it is appended to the decoded
  // expr2 as a bracketed suffix.
  EXPECT_EQ(m_store->hitCalls[0].expression, u"學≮match=1≯");
  EXPECT_EQ(m_store->hitCalls[0].version, u"");
  EXPECT_TRUE(m_store->allLocked);

  // No blob is scripted for B1/c9, so the store reports kBadParameter. The handler turns that into
  // status 0 with an empty answer.
  const Reply unknown = ServeUser(u"request~ZPM_DOCUMENT_MATCH@doi~B1/c9@expr2~" + EncodeLetterHex(u"學") + u"@");
  EXPECT_EQ(unknown.status, 0);
  EXPECT_EQ(unknown.length, 0);
  EXPECT_EQ(unknown.type, u"data/app");
}

// Bytes and type come from the store unchanged, whatever they are. The reply kind differs: the
// picture is answered as kImage, the other resources as kBinary.
TEST_F(DataHandlerTest, DataGivesTheStoresBytesAndType) {
  // The explicit length 9 is needed because the bytes contain zeros; built from the bare literal,
  // the string would stop after the first 4.
  const std::string pageTable("\x23\x22\x11\x11\x00\x00\x02\x00\xff", 9);
  m_store->resources[u"B1/__PAGE_INFO"] = {pageTable, u"data/app"};
  m_store->resources[u"B1/p1.png"] = {std::string("\x89PNG\r\n\x1a\n\0", 9), u"image/png"};
  m_store->resources[u"B1/untyped"] = {"raw", u""};
  struct Case {
    const char16_t* request;
    int kind;
    const char16_t* type;
    std::string bytes;
  };
  const Case cases[] = {
      {u"=user~good@request~ZPM_DATA@doi~B1/__PAGE_INFO@", ReplyKind::kBinary, u"data/app", pageTable},
      // The page pictures ask without any token.
      {u"request~ZPM_DATA@template~XML@doi~B1/p1.png@", ReplyKind::kImage, u"image/png",
       m_store->resources[u"B1/p1.png"].bytes},
      {u"=user~good@request~ZPM_DATA@doi~B1/untyped@", ReplyKind::kBinary, u"", "raw"},
      {u"=user~good@request~ZPM_DATA@doi~B1/missing@", ReplyKind::kBinary, u"", ""},
  };
  // The row for B1/missing expects status 0 and length 0, so a client cannot tell an absent
  // resource from an empty one by the status.
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.request).ToUtf8());
    const Reply reply = Serve(c.request);
    ASSERT_EQ(reply.status, 0);
    EXPECT_EQ(reply.kind, c.kind);
    EXPECT_EQ(reply.type, c.type);
    EXPECT_EQ(reply.bytes, c.bytes);
    EXPECT_EQ(reply.length, static_cast<int>(c.bytes.size()));
  }
  // Covers the fetches of the whole loop, including the one that found nothing.
  EXPECT_TRUE(m_store->allLocked);
}

// Sends the same request with and without a template and expects equal answers from the four data
// verbs.
TEST_F(DataHandlerTest, ATemplateChangesNoAnswer) {
  m_store->resources[u"B1/__PAGE_INFO"] = {"table", u"text/xml"};
  // The content does not matter here, but it must not be empty, because the loop insists on a
  // body.
  m_store->hitBlobs[u"B1/c1"] = std::string(8, '\0');
  m_connection->totals = {5};
  m_fs.PutFile("/program/html/a.xml", "<a/>");
  // The template is real: a wrapped "text/xml" answer would be transformed, or refused as no XML.
  ASSERT_NE(CXslTemplateCache::GetInstance()->GetTemplate(u"template.page"), nullptr);
  const char16_t* requests[] = {
      u"request~ZPM_DATA@doi~B1/__PAGE_INFO@",
      u"request~ZPM_DOCUMENT_MATCH@doi~B1/c1@",
      u"request~ZPM_GET_TOTAL@expr~x@",
      u"request~ZPM_GET_FILE@doi~html/a.xml@",
  };
  for (const char16_t* request : requests) {
    SCOPED_TRACE(CString(request).ToUtf8());
    const Reply plain = ServeUser(request);
    // The value page belongs to the cache name template.page, which the assertion above found in
    // the stylesheet folder.
    const Reply templated = ServeUser(CString(request) + u"template~page@");
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(templated.status, 0);
    EXPECT_EQ(templated.kind, plain.kind);
    EXPECT_EQ(templated.type, plain.type);
    EXPECT_EQ(templated.bytes, plain.bytes);
    // Without this, two empty answers would compare equal and the test would prove nothing.
    EXPECT_FALSE(plain.bytes.empty());
  }
}

// An account whose classes hold book B1 and the chapters 7 and 40000003 reads only those
// through a token; a picture asked for without one is not narrowed.
TEST_F(DataHandlerTest, AnAccountReadsOnlyTheBooksAndChaptersOfItsClasses) {
  // Narrows the account to class c1. The set below mixes book and chapter ids: 1 is the global id
  // of B1, while 7 and 40000003 are ids that GetTotal returns.
  m_services.restrictions[5] = {false, u"c1", u""};
  m_services.visible[u"c1"] = {1, 7, 40000003};
  m_connection->totals = {7, 300, 40000003};
  const Reply totals = ServeUser(u"request~ZPM_GET_TOTAL@expr~x@");
  // 300 is dropped, which leaves two ids in 8 bytes: 7 as 07 00 00 00, and 40000003, which is
  // 0x02625A03, as 03 5A 62 02.
  EXPECT_EQ(totals.bytes, std::string("\x07\0\0\0\x03\x5a\x62\x02", 8));

  // Both books get the same resources, so an empty answer for B2 comes from the narrowing and not
  // from a missing entry.
  for (const char16_t* book : {u"B1", u"B2"}) {
    m_store->resources[CString(book) + u"/__PAGE_INFO"] = {"table", u"data/app"};
    m_store->resources[CString(book) + u"/p1.png"] = {"picture", u"image/png"};
    m_store->resources[CString(book) + u"/p1.png#2"] = {"part", u"image/png"};
  }
  EXPECT_EQ(ServeUser(u"request~ZPM_DATA@doi~B1/__PAGE_INFO@").bytes, "table");
  EXPECT_EQ(ServeUser(u"request~ZPM_DATA@doi~B1/p1.png#2@").bytes, "part");
  // The part suffix #2 must not hide which book a name belongs to. B9 is a book the library does
  // not hold, and it is refused the same way.
  for (const char16_t* name : {u"B2/__PAGE_INFO", u"B2/p1.png", u"B2/p1.png#2", u"B9/p1.png"}) {
    SCOPED_TRACE(CString(name).ToUtf8());
    const Reply refused = ServeUser(u"request~ZPM_DATA@doi~" + CString(name) + u"@");
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.length, 0);
  }
  EXPECT_EQ(Serve(u"request~ZPM_DATA@doi~B2/p1.png@").bytes, "picture");
  // The refused names are absent from this list, so they were turned away before the store was
  // asked.
  EXPECT_EQ(m_store->fetched, (std::vector<CString>{u"B1/__PAGE_INFO", u"B1/p1.png#2", u"B2/p1.png"}));

  // A narrowing that fails shows nothing.
  m_services.restrictions[5] = {false, u"unknown", u""};
  // No visible set is scripted for the class name unknown. The same requests gave ids and a page
  // table above; now they must give nothing.
  EXPECT_EQ(ServeUser(u"request~ZPM_GET_TOTAL@expr~x@").length, 0);
  EXPECT_EQ(ServeUser(u"request~ZPM_DATA@doi~B1/__PAGE_INFO@").length, 0);
}

// The session is good, yet the verb is refused, and the empty fetched list shows that this happens
// before any lookup in the store.
TEST_F(DataHandlerTest, ResourceIsNotOffered) {
  const Reply reply = ServeUser(u"request~ZPM_RESOURCE@doi~B1/__PAGE_INFO@");
  EXPECT_EQ(reply.status, -38);
  EXPECT_FALSE(reply.hasBuffer);
  EXPECT_EQ(reply.length, 0);
  EXPECT_TRUE(m_store->fetched.empty());
}

// Only DATA is served without a token; the other verbs are refused before they reach the
// store, the connection or the disk.
TEST_F(DataHandlerTest, OnlyDataIsServedWithoutASession) {
  // The resource, the file and the total all exist, so the refusals below cannot be explained by
  // missing data.
  m_store->resources[u"B1/p1"] = {"p", u"image/png"};
  m_fs.PutFile("/program/html/a.xml", "<a/>");
  m_connection->totals = {1};
  // The last request is a DATA request with a bad token: it is refused although the same request
  // without a token succeeds at the end of the test. The expected value 0 means that any failure
  // status will do.
  ExpectRefusedWithoutOpening({u"request~ZPM_GET_TOTAL@expr~x@", u"request~ZPM_GET_FILE@doi~html/a.xml@",
                               u"request~ZPM_DOCUMENT_MATCH@doi~B1/p1@", u"request~ZPM_RESOURCE@doi~B1/p1@",
                               u"=user~bad@request~ZPM_DATA@doi~B1/p1@"},
                              0);
  EXPECT_TRUE(m_store->fetched.empty());
  EXPECT_TRUE(m_store->hitCalls.empty());
  EXPECT_TRUE(m_connection->expressions.empty());
  EXPECT_EQ(Serve(u"request~ZPM_DATA@doi~B1/p1@").bytes, "p");
}

// Builds the handler directly and gives it a verb it has no case of its own for; the answer must
// be the one ZPM_DATA would give.
TEST_F(DataHandlerTest, AnyOtherVerbIsServedAsData) {
  m_store->resources[u"B1/p1"] = {"picture", u"image/bmp"};
  CServerRequest request;
  ASSERT_EQ(request.ParseRequest(u"=user~good@request~ZPM_PAGE@doi~B1/p1@", kLocalHost), 0);
  CServerContext& context = m_server->Get();
  // Process and the store calls under it need the store lock. ServeLocalRequest is not involved
  // here, so the test takes it.
  CScopedLock hold(&context.StoreLock());
  CDataHandler handler(context, request);
  ASSERT_EQ(handler.Process(), 0);
  EXPECT_EQ(handler.GetContentType(), u"image/bmp");
  ASSERT_EQ(handler.GetBodyLength(), 7);
  // The body is raw bytes, so its length is passed instead of relying on a terminator; picture has
  // 7 letters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(handler.GetBody()), 7), "picture");
  EXPECT_EQ(m_store->fetched, std::vector<CString>{u"B1/p1"});
}

TEST_F(DataHandlerTest, GetFileGivesTheWholeFileOfTheProgramFolder) {
  // A UTF-16 byte order mark, text with zero bytes and an odd tail: the 12 bytes must come back
  // without conversion and without a stop at the first zero.
  const std::string bytes("\xff\xfe<\0x\0/\0>\0\0\x01", 12);
  m_fs.PutFile("/program/xslt/sub/a.xsl", bytes);
  m_fs.PutFile("/program/empty.txt", "");
  struct Case {
    const char16_t* doi;
    int status;
    std::string bytes;
  };
  // The first four rows spell the same file in different ways; %2F is a percent-escaped slash and
  // is decoded before the file is looked up. A missing file, a folder and a name in the wrong case
  // share one status.
  const Case cases[] = {
      {u"xslt/sub/a.xsl", 0, bytes},
      {u"xslt\\sub\\a.xsl", 0, bytes},  // either separator
      {u"./xslt/sub/a.xsl", 0, bytes},
      {u"xslt%2Fsub%2Fa.xsl", 0, bytes},
      {u"empty.txt", 0, ""},
      {u"xslt/sub/missing.xsl", status::kFileDeleted, ""},
      {u"xslt/sub", status::kFileDeleted, ""},        // a folder
      {u"XSLT/sub/a.xsl", status::kFileDeleted, ""},  // names are case-sensitive
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.doi).ToUtf8());
    const Reply reply = ServeUser(u"request~ZPM_GET_FILE@doi~" + CString(c.doi) + u"@");
    ASSERT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.bytes, c.bytes);
    // An empty file answers status 0 with no buffer, so the status is what separates it from a
    // missing one.
    EXPECT_EQ(reply.hasBuffer, !c.bytes.empty());
    if (c.status == 0) {
      EXPECT_EQ(reply.type, u"data/app");
    }
  }
}

// Names that would leave the program folder are refused as sent, escapes and all, before the
// file layer is touched: the secret files beside and above it are never opened.
TEST_F(DataHandlerTest, GetFileRefusesNamesOutsideTheProgramFolder) {
  // The files really exist. kFileDeleted is also the answer for a missing file, so the status
  // alone would not show a refusal; the count of opened files does.
  m_fs.PutFile("/secret.txt", "outside");
  // /programs begins with the same letters as /program, so comparing path prefixes without a
  // separator would wrongly count this folder as inside.
  m_fs.PutFile("/programs/secret.txt", "a sibling folder");
  // Covers both separators, drive letters, absolute names and escaped forms. For example
  // %2E%2E%2Fsecret.txt decodes to ../secret.txt, so the check has to see the decoded name.
  const char16_t* names[] = {
      u"",
      u"..",
      u"../secret.txt",
      u"..\\secret.txt",
      u"xslt/../../secret.txt",
      u"xslt\\..\\..\\secret.txt",
      u"../programs/secret.txt",
      u"/secret.txt",
      u"\\secret.txt",
      u"//secret.txt",
      u"C:secret.txt",
      u"c:\\secret.txt",
      u"%2E%2E%2Fsecret.txt",
      u"%2e%2e%5csecret.txt",
      u"%2Fsecret.txt",
      u"%u002E%u002E/secret.txt",
      u"?002E?002E?002Fsecret.txt",
      u"xslt/page.xsl%00../../secret.txt",
      u"xslt%3A..",
  };
  std::vector<CString> requests;
  for (const char16_t* name : names) requests.push_back(u"=user~good@request~ZPM_GET_FILE@doi~" + CString(name) + u"@");
  ExpectRefusedWithoutOpening(requests, status::kFileDeleted);
}

TEST_F(DataHandlerTest, GetFileThatCannotBeReadGivesNoBody) {
  // The file is there and large, so a reply without a body must come from the armed fault.
  m_fs.PutFile("/program/html/big.htm", std::string(100000, 'x'));
  const orvi::test::NamedFault faults[] = {
      {"open refused", [](orvi::test::FaultFileSystem& fs) { fs.FailCall(FsCall::kOpen, 1, EACCES); }},
      {"read fails", [](orvi::test::FaultFileSystem& fs) { fs.FailCall(FsCall::kRead, 1); }},
  };
  for (const orvi::test::NamedFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    fault.arm(m_fs);
    const Reply reply = ServeUser(u"request~ZPM_GET_FILE@doi~html/big.htm@");
    // Cleared before the expectations, so neither the next round nor the final request meets this
    // fault.
    m_fs.ClearFaults();
    EXPECT_EQ(reply.status, status::kFileDeleted);
    EXPECT_FALSE(reply.hasBuffer);
    EXPECT_EQ(reply.length, 0);
  }
  // The same request succeeds in full once the faults are gone: a failed read leaves nothing
  // behind that would spoil the next one.
  EXPECT_EQ(ServeUser(u"request~ZPM_GET_FILE@doi~html/big.htm@").length, 100000);
}

// Without a connection there are no totals and no program folder; without a store nothing
// is found. Each answer is as for an empty result, never a crash.
TEST_F(DataHandlerTest, MissingConnectionOrStoreGivesEmptyAnswers) {
  // The file exists, so the failure of GET_FILE below is due to the missing program folder alone.
  m_fs.PutFile("/program/html/a.xml", "<a/>");
  // The four requests are parsed while the fixture's connection and store still stand; the
  // handlers then run after both are gone.
  CServerRequest total;
  CServerRequest file;
  CServerRequest data;
  CServerRequest match;
  ASSERT_EQ(total.ParseRequest(u"=user~good@request~ZPM_GET_TOTAL@expr~x@", kLocalHost), 0);
  ASSERT_EQ(file.ParseRequest(u"=user~good@request~ZPM_GET_FILE@doi~html/a.xml@", kLocalHost), 0);
  ASSERT_EQ(data.ParseRequest(u"=user~good@request~ZPM_DATA@doi~B1/p1@", kLocalHost), 0);
  ASSERT_EQ(match.ParseRequest(u"=user~good@request~ZPM_DOCUMENT_MATCH@doi~B1/c1@", kLocalHost), 0);
  // From here on m_store points to a deleted object and m_server to a deleted connection, so the
  // rest of the test uses neither.
  m_connection.reset();
  CBookStore::ReleaseInstance();
  CBookStore::SetFactory({});
  ASSERT_EQ(CDataSource::CurrentInstance(), nullptr);
  ASSERT_EQ(CBookStore::GetInstance(), nullptr);

  orvi::test::TestServerContext unconnected;
  CServerContext& context = unconnected.Get();
  CScopedLock hold(&context.StoreLock());
  CDataHandler totalHandler(context, total);
  EXPECT_EQ(totalHandler.Process(), 0);
  EXPECT_EQ(totalHandler.GetBodyLength(), 0);
  EXPECT_EQ(CDataHandler(context, file).Process(), status::kFileDeleted);
  // DATA and DOCUMENT_MATCH depend on the store and answer status 0 with a null body. GET_FILE
  // differs because an empty file is a valid answer and must not be confused with failure.
  for (CServerRequest* request : {&data, &match}) {
    CDataHandler handler(context, *request);
    EXPECT_EQ(handler.Process(), 0);
    EXPECT_EQ(handler.GetBodyLength(), 0);
    EXPECT_EQ(handler.GetBody(), nullptr);
  }
}

// The rule works on whole path components, split at either slash: .. is refused as a component,
// while a..b, ... and ..a are ordinary names. a/../b is refused although it would end up inside.
TEST(ProgramFileNameTest, AcceptsOnlyRelativeNamesThatStayInside) {
  struct Case {
    // Holds its own length, which the row with an embedded zero needs: u"a\0b" read as a
    // terminated text would shrink to the accepted name a.
    std::u16string name;
    bool accepted;
  };
  const Case cases[] = {
      {u"a.xsl", true},       {u"xslt/a.xsl", true},
      {u"xslt\\a.xsl", true}, {u"a..b", true},
      {u"...", true},         {u"x/.../y", true},
      {u"..a/b..", true},     {u".hidden", true},
      {u"./a", true},         {u"a//b", true},
      {u"", false},           {u"..", false},
      {u"../a", false},       {u"a/..", false},
      {u"a/../b", false},     {u"a\\..\\b", false},
      {u"a/..\\b", false},    {u"/a", false},
      {u"\\a", false},        {u"a:b", false},
      {u"C:\\a", false},      {std::u16string(u"a\0b", 3), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CString(c.name).ToUtf8());
    EXPECT_EQ(IsProgramFileName(CString(c.name)), c.accepted);
  }
}

TEST(DataHandlerRegistrationTest, RegisterInstallsTheFactoryOfTheDataKind) {
  // Starts with no factory for the kind, so the one found below must have been installed by
  // RegisterDataHandler.
  ScopedRequestHandlerFactory none(RequestHandlerKind::kData, {});
  RegisterDataHandler();
  const RequestHandlerFactory factory = GetRequestHandlerFactory(RequestHandlerKind::kData);
  ASSERT_TRUE(factory);
  CServerRequest request;
  orvi::test::TestServerContext unconnected;
  // The request is left unparsed and Process is not run; just the class of the created handler
  // matters.
  std::unique_ptr<CServerResponse> handler = factory(unconnected.Get(), request, kLocalHost);
  EXPECT_NE(dynamic_cast<CDataHandler*>(handler.get()), nullptr);
}

}  // namespace
