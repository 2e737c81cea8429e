/*
 * Sends request texts through ServeLocalRequest in process and checks what comes back: status,
 * reply kind, type and exact bytes, the monthly request log and the calls that reach the session
 * services. The fixture builds a server over a stub connection and two temporary folders, and
 * registers a FakeHandler for each handler kind. A test sets m_answer, calls Serve, then compares
 * the Reply and reads m_seen, which the handlers fill while they run. The setup replaces
 * process-wide state (connection factory, template cache, time zone), so a test must not run
 * beside another in the same process.
 */
#include "service/server/local_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/error_text.h"
#include "common/file_util.h"
#include "common/letter_hex.h"
#include "common/status_codes.h"
#include "common/xsl_template_cache.h"
#include "platform/byte_order.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "service/client/stub_data_source.h"
#include "service/library/fake_book_store.h"
#include "service/request/fake_request_services.h"
#include "service/server/message_response.h"
#include "service/server/request_dispatch.h"
#include "service/server/request_handlers.h"
#include "service/server/server_reply.h"
#include "service/server/server_test_fixture.h"
#include "service/server/xslt_response.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"

namespace {

constexpr uint32_t kLocalHost = 0x7F000001;
// Ten seconds before the month ends, so that advancing the clock by 20 seconds moves the log to
// the next month's file.
constexpr int64_t kMarch31 = 1301615990;  // 2011-03-31 23:59:50 UTC

using Bytes = std::vector<BYTE>;

// The bare units, low byte first and without a closing zero: "m" gives 6D 00.
Bytes Utf16(std::u16string_view text) {
  Bytes bytes;
  orvi::AppendUtf16LE(&bytes, text);
  return bytes;
}
// The UTF-16 text form: the units and one zero unit.
Bytes Utf16Z(std::u16string_view text) {
  // The zero unit counts in the reply's length, so "m" is four bytes and an empty text is still
  // two.
  Bytes bytes = Utf16(text);
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}
// The UTF-8 text form: the bytes and one zero byte.
Bytes Utf8Z(std::string_view text) {
  Bytes bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}
// Goes through char to BYTE without any decoding, so a byte-order mark stays visible to the
// caller.
Bytes FileBytes(const std::string& path) {
  const std::string bytes = orvi::test::ReadFileBytes(path);
  return Bytes(bytes.begin(), bytes.end());
}

// What the fake handlers answer.
struct Answer {
  // Picks the setter FakeHandler calls. kNone sets a content type and no body at all, which is how
  // the tests reach the server's own treatment of an empty answer.
  enum Form { kText, kXml, kBytes, kNone };
  Answer() = default;
  Answer(Form f, const CString& t, const CString& body = {}, Bytes raw = {})
      : form(f), type(t), text(body), bytes(std::move(raw)) {}

  Form form = kText;
  CString type = u"text/xml";
  CString text;
  Bytes bytes;
  // Anything but 0 makes Process return it before a body is set, whatever the form is.
  int status = 0;
};

// What the fake handlers saw, guarded by the store lock they run under.
struct Seen {
  // Counted by the factory when a handler is created, while processed counts the runs. A test that
  // expects made to be 0 shows that the request was turned away before any handler existed.
  int made = 0;
  int processed = 0;
  // Starts true and is only ever and-ed, so a single run without the lock leaves it false for the
  // rest of the test.
  bool locked = true;
  CString client;
  CString lastDoi;
};

// A handler that answers as told; a body of the request's "doi" when echo is set.
class FakeHandler : public CServerResponse {
 public:
  // The answer is copied, so a handler keeps the one that stood when it was made; seen is a
  // reference into the fixture and must outlive the handler.
  FakeHandler(const CServerRequest& request, const Answer& answer, Seen& seen, bool echo)
      : CServerResponse(request), m_answer(answer), m_seen(seen), m_echo(echo) {}
  int Process() override {
    // A plain int is enough although two threads may serve at once, because handlers run one at a
    // time under the store lock.
    ++m_seen.processed;
    m_seen.locked = m_seen.locked && CBookStore::IsLockHeld();
    m_seen.client = GetRequest().GetParam(u"client");
    m_seen.lastDoi = GetRequest().GetParam(u"doi");
    // Comes after the recording, so a failing run is still seen, and before the echo, so a status
    // overrides both kinds of body.
    if (m_answer.status != 0) return m_answer.status;
    if (m_echo) {
      // Builds the body from this request alone: doi "b7" gives <r>b7</r>. A reply that reached
      // the wrong thread would therefore carry the wrong number.
      SetBody(0, u"<r>" + GetRequest().GetParam(u"doi") + u"</r>", u"text/xml");
      return 0;
    }
    switch (m_answer.form) {
      case Answer::kText: SetBody(0, m_answer.text, m_answer.type); break;
      // Takes no type from m_answer; the response sets its own type and puts a UTF-8 XML
      // declaration before the text, as the download case in ReplyKindTable spells out.
      case Answer::kXml: SetXmlBody(0, m_answer.text); break;
      case Answer::kBytes: SetBodyBytes(m_answer.bytes, m_answer.type); break;
      case Answer::kNone: SetContentType(m_answer.type); break;
    }
    return 0;
  }

 private:
  Answer m_answer;
  Seen& m_seen;
  bool m_echo;
};

// Prints three facts about its input, parted by bars: how many result elements sit in a data
// inside the root data, the root's name and the root's n attribute. For <data n='7'/> that is
// 0|data|7, which tells a directly wrapped answer from a nested one.
const char kPageStylesheet[] =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    "<xsl:output method='html' encoding='UTF-8'/>"
    "<xsl:template match='/'><p><xsl:value-of select='count(/data/data/result)'/>|"
    "<xsl:value-of select='name(/*)'/>|<xsl:value-of select='/*/@n'/></p></xsl:template></xsl:stylesheet>";

// Shows only the logError attribute of the root result, so the page proves that the error text
// travelled from the request into the document being transformed.
const char kLogonStylesheet[] =
    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
    "<xsl:output method='html' encoding='UTF-8'/>"
    "<xsl:template match='/'><p><xsl:value-of select='/result/@logError'/></p></xsl:template></xsl:stylesheet>";

// The out values of one call. kind and length start at -1, so a test that expects length 0 after a
// failure also shows that the server wrote it.
struct Reply {
  int status = 0;
  int kind = -1;
  CString type;
  int length = -1;
  Bytes bytes;
  // Kept apart from bytes, because an empty vector alone could not tell a missing buffer from one
  // of length 0.
  bool hasBuffer = false;
};

class LocalServerTest : public testing::Test {
 protected:
  void SetUp() override {
    // The log names and stamps are compared as UTC text, so the zone is set before anything asks
    // for the local time.
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_TRUE(orvi::GetFileSystem().MakeFolder(m_program.Join("xslt")));
    WriteProgramFile("xslt/page.xsl", kPageStylesheet);
    WriteProgramFile("xslt/html_logon_reader.xsl", kLogonStylesheet);
    // The cache is one per process and may still hold templates of an earlier test's folder. It is
    // dropped first, then the new instance is pointed at this test's folder.
    CXslTemplateCache::ReleaseInstance();
    CXslTemplateCache::GetInstance()->SetBasePath(CString::FromUtf8(m_program.path()));

    // Must precede GetInstance, which is to create the stub; the fixture then owns the connection
    // and frees it in TearDown.
    CDataSource::SetFactory(ConnectionKind::kLocal, [] { return new CStubDataSource; });
    m_connection.reset(CDataSource::GetInstance(0));
    ASSERT_NE(m_connection, nullptr);
    // Program and data folders are separate, so the stylesheets never mix with the log the server
    // writes. Both paths are passed with a closing slash.
    m_connection->Init(u"", u"127.0.0.1", 0, CString::FromUtf8(m_program.path() + "/"),
                       CString::FromUtf8(m_data.path() + "/"));
    m_server.emplace(m_connection.get(), &m_services);
    m_context = &m_server->Get();
    for (int kind = 0; kind < kRequestHandlerKindCount; ++kind) {
      // Only the search kind echoes the doi, which the two-thread test needs; the other kinds
      // answer from m_answer.
      const bool echo = kind == static_cast<int>(RequestHandlerKind::kSearch);
      m_factories.push_back(std::make_unique<ScopedRequestHandlerFactory>(
          static_cast<RequestHandlerKind>(kind),
          [this, echo](CServerContext&, const CServerRequest& request, uint32_t) {
            ++m_seen.made;
            return std::make_unique<FakeHandler>(request, m_answer, m_seen, echo);
          }));
    }
  }
  void TearDown() override {
    // Goes against the order of SetUp: the factories first, since their lambdas hold this fixture,
    // then the server, and the connection after it because the server was built over it.
    m_factories.clear();
    m_server.reset();
    CRightsDatabase::Release();  // it answered for the test's connections
    m_connection.reset();
    CDataSource::SetFactory(ConnectionKind::kLocal, {});
    CXslTemplateCache::ReleaseInstance();
  }

  // Returns void because ASSERT_TRUE needs that. The folder of a relative path must exist already;
  // SetUp makes xslt.
  void WriteProgramFile(const std::string& relative, const std::string& text) {
    ASSERT_TRUE(orvi::test::WriteFileBytes(m_program.Join(relative), text));
  }
  void WriteNotFoundPage(bool present) {
    // The page served in place of an empty text answer. The cases of one test share the folder, so
    // the file has to be removed again when a case wants it absent.
    const CString path = CString::FromUtf8(m_program.Join("xslt/message_notfind.htm"));
    if (present) {
      // Holds a non-ASCII character and a charset name, so the UTF-8 cases show both being
      // converted and the UTF-16 cases show both left alone.
      ASSERT_TRUE(WriteUnicodeTextFile(path, u"<p>\u65E0 charset=utf-16</p>"));
    } else {
      ForceDeleteFile(path);
    }
  }
  // "2011-03" gives log/OrviRequest-2011-03.log under the data folder; the month is the fake
  // clock's, in UTC.
  std::string LogPath(const char* month) { return m_data.Join(std::string("log/OrviRequest-") + month + ".log"); }
  // The month's log as text; empty unless it begins with the byte-order mark.
  CString LogText(const char* month) {
    const Bytes bytes = FileBytes(LogPath(month));
    // FF FE is the UTF-16 little-endian mark. A log without it reads as empty here, so a
    // comparison with the expected lines fails instead of passing over the missing mark.
    if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) return {};
    return ReadUnicodeTextFile(CString::FromUtf8(LogPath(month)));
  }

  // Used by two threads at once in the concurrency test, so everything it fills is local to the
  // call; of the fixture it uses only m_context, which was set beforehand.
  Reply Serve(const CString& text, uint32_t address = kLocalHost) {
    Reply reply;
    std::unique_ptr<BYTE[]> buffer;
    reply.status = ServeLocalRequest(*m_context, text, address, reply.kind, reply.type, reply.length, buffer);
    reply.hasBuffer = buffer != nullptr;
    // Copies exactly length bytes, embedded zeros included. With no buffer or a length of 0 the
    // vector stays empty.
    if (buffer && reply.length > 0) reply.bytes.assign(buffer.get(), buffer.get() + reply.length);
    return reply;
  }

  orvi::test::TempFolder m_program;
  orvi::test::TempFolder m_data;
  orvi::test::FakeRequestServices m_services;
  // Declared after m_services, so it is destroyed before the object it refers to.
  ScopedRequestServices m_install{m_services};
  orvi::test::ScopedFakeBookStore m_store;
  std::unique_ptr<CDataSource> m_connection;
  std::optional<orvi::test::TestServerContext> m_server;  // over m_connection and m_services
  CServerContext* m_context = nullptr;                    // m_server's, made once so that threads share it
  std::vector<std::unique_ptr<ScopedRequestHandlerFactory>> m_factories;
  // Read by the factory each time a handler is made, so a change takes effect with the next
  // request. It must not be changed while other threads are serving.
  Answer m_answer;
  Seen m_seen;
};

TEST_F(LocalServerTest, ReplyKindTable) {
  // The body of a UTF-8 XML answer, exactly as the response holds it.
  CServerRequest plain;
  // The expected bytes come from a response object itself, since this kind is sent as the stored
  // body, with no zero byte added at the end.
  CServerResponse xmlUtf8(plain);
  xmlUtf8.SetXmlBody(0, u"<r>\u4E2D</r>");
  const Bytes xmlUtf8Body(xmlUtf8.GetBody(), xmlUtf8.GetBody() + xmlUtf8.GetBodyLength());
  // The charset appears in both cases to show that each keeps its own: UTF-16 becomes UTF-8 and
  // utf-16 becomes utf-8. The Chinese character becomes the three bytes E4 B8 AD.
  const CString html = u"<meta content='text/html; charset=UTF-16'/>\u4E2D<i charset=utf-16/>";
  const std::string htmlUtf8 = "<meta content='text/html; charset=UTF-8'/>\xE4\xB8\xAD<i charset=utf-8/>";

  struct Case {
    const char* name;
    std::u16string extra;  // parameters after the verb
    Answer answer;
    bool page;  // "xslt/message_notfind.htm" present
    int kind;
    CString type;
    Bytes expected;
  };
  using A = Answer;
  const Case cases[] = {
      {"download", u"download~TRUE@downloadFile~a.csv@", A(A::kText, u"text/plain", u"x,\u4E2D"), true,
       ReplyKind::kDownload, u"Content-Disposition: attachment; filename=\"a.csv\"\r\n", Utf8Z("x,\xE4\xB8\xAD")},
      {"download without a name", u"download~TRUE@", A(A::kText, u"text/xml", u"x"), true, ReplyKind::kDownload,
       u"Content-Disposition: attachment; filename=\"Stat.txt\"\r\n", Utf8Z("x")},
      {"download of a UTF-8 xml answer", u"download~TRUE@", A(A::kXml, u"", u"<r>\u4E2D</r>"), true,
       ReplyKind::kDownload, u"Content-Disposition: attachment; filename=\"Stat.txt\"\r\n",
       Utf8Z("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<r>\xE4\xB8\xAD</r>")},
      {"download in lower case", u"download~true@", A(A::kText, u"text/plain", u"x"), true, ReplyKind::kText,
       u"text/plain", Utf16Z(u"x")},
      {"rfc822", u"", A(A::kText, u"Message/RFC822", u"m"), true, ReplyKind::kMessage, u"Message/RFC822", Utf16Z(u"m")},
      {"html utf16", u"encoding~UTF16@", A(A::kText, u"text/html", html), true, ReplyKind::kHtml, u"text/html",
       Utf16Z(html)},
      {"html for the reader", u"client_type~reader@", A(A::kText, u"text/html", html), true, ReplyKind::kHtml,
       u"text/html", Utf16Z(html)},
      {"html utf8", u"", A(A::kText, u"Text/Html", html), true, ReplyKind::kHtmlUtf8, u"Text/Html", Utf8Z(htmlUtf8)},
      {"html for Reader", u"client_type~Reader@", A(A::kText, u"text/html", html), true, ReplyKind::kHtmlUtf8,
       u"text/html", Utf8Z(htmlUtf8)},
      {"xml", u"", A(A::kText, u"text/xml", u"<r/>"), true, ReplyKind::kXml, u"text/xml", Utf16Z(u"<r/>")},
      {"xml-utf8", u"", A(A::kXml, u"", u"<r>\u4E2D</r>"), true, ReplyKind::kXmlUtf8, u"text/xml", xmlUtf8Body},
      {"octet-stream", u"", A(A::kText, u"application/octet-stream", u"o"), true, ReplyKind::kOctetStream,
       u"application/octet-stream", Utf16Z(u"o")},
      {"other text", u"", A(A::kText, u"Text/CSV", u"a,b"), true, ReplyKind::kText, u"Text/CSV", Utf16Z(u"a,b")},
      {"tif", u"", A(A::kBytes, u"image/tif", u"", Bytes{1, 0, 2}), true, ReplyKind::kTiff, u"image/tif", {1, 0, 2}},
      {"tiff", u"", A(A::kBytes, u"IMAGE/TIFF", u"", Bytes{3}), true, ReplyKind::kTiff, u"IMAGE/TIFF", {3}},
      {"bmp", u"", A(A::kBytes, u"image/BMP", u"", Bytes{'B', 'M'}), true, ReplyKind::kBmp, u"image/BMP", {'B', 'M'}},
      {"pdf",
       u"",
       A(A::kBytes, u"application/pdf", u"", Bytes{'%', 0}),
       true,
       ReplyKind::kPdf,
       u"application/pdf",
       {'%', 0}},
      {"pdf in capitals",
       u"",
       A(A::kBytes, u"Application/PDF", u"", Bytes{'%'}),
       true,
       ReplyKind::kBinary,
       u"Application/PDF",
       {'%'}},
      {"notfind", u"", A(A::kText, u"image/notfind", u"n"), true, ReplyKind::kHtml, u"text/html", Utf16Z(u"n")},
      {"notfind in capitals",
       u"",
       A(A::kBytes, u"image/NotFind", u"", Bytes{9}),
       true,
       ReplyKind::kImage,
       u"image/NotFind",
       {9}},
      {"other image",
       u"",
       A(A::kBytes, u"image/png", u"", Bytes{0x89, 'P'}),
       true,
       ReplyKind::kImage,
       u"image/png",
       {0x89, 'P'}},
      {"anything else",
       u"",
       A(A::kBytes, u"application/zip", u"", Bytes{'P', 'K'}),
       true,
       ReplyKind::kBinary,
       u"application/zip",
       {'P', 'K'}},
      {"empty bytes", u"", A(A::kNone, u"image/png"), true, ReplyKind::kImage, u"image/png", {}},
      {"empty text, page", u"", A(A::kNone, u"text/xml"), true, ReplyKind::kXml, u"text/xml",
       Utf16Z(u"<p>\u65E0 charset=utf-16</p>")},
      {"empty text, no page", u"", A(A::kText, u"text/plain", u""), false, ReplyKind::kText, u"text/plain", {0, 0}},
      {"empty utf8, page", u"", A(A::kNone, u"text/html"), true, ReplyKind::kHtmlUtf8, u"text/html",
       Utf8Z("<p>\xE6\x97\xA0 charset=utf-8</p>")},
      {"empty utf8, no page", u"", A(A::kNone, u"text/html"), false, ReplyKind::kHtmlUtf8, u"text/html", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set for each case, because the file left by the case before would otherwise decide what an
    // empty text answer becomes.
    WriteNotFoundPage(c.page);
    m_answer = c.answer;
    // A request is a run of name~value@ pairs; the leading =user~good@ is the token the fake
    // services accept. The extra parameters follow the verb.
    const Reply reply = Serve(u"=user~good@request~ZPM_METADATA@" + CString(c.extra));
    EXPECT_EQ(reply.status, 0);
    EXPECT_EQ(reply.kind, c.kind);
    EXPECT_EQ(reply.type, c.type);
    EXPECT_EQ(reply.length, static_cast<int>(c.expected.size()));
    EXPECT_EQ(reply.bytes, c.expected);
    // The buffer is null exactly when nothing is sent. An empty text still has its zero, so of
    // these rows only the empty image expects null.
    EXPECT_EQ(reply.hasBuffer, !c.expected.empty());
  }
}

TEST_F(LocalServerTest, RequestLogLinesRedactSecretsAndMarkEachMonth) {
  orvi::ScopedFakeClock clock(kMarch31);
  // Four different parts, so a swapped byte order would show: this must print as 10.1.2.3.
  const uint32_t address = (10u << 24) | (1u << 16) | (2u << 8) | 3u;
  // The user and expr values travel letter-hex encoded. The log is to show user decoded and leave
  // expr out.
  const CString login = u"request~ZPM_LOGIN@user~" + EncodeLetterHex(u"Li") + u"@expr~" + EncodeLetterHex(u"s3cret") +
                        u"@group~201@session_id~0@";
  Serve(login, address);
  // Mixes values that must not be logged (password, data), ones that are left out as mere format
  // (template, encoding), an encoded one that is decoded (expr2), and a doi whose %09, %0D and %0A
  // decode to a tab and a line break.
  Serve(u"=user~good@request~ZPM_USER.ADD@name~Wang@password~pw1@data~" + EncodeLetterHex(u"marks") + u"@expr2~" +
        EncodeLetterHex(u"\u4E2D\u83EF") + u"@doi~a%09b%0D%0Ac@template~XML@encoding~utf16@");
  Serve(u"=user~good@request~ZPM_LOGOUT@");
  // Columns are address, time, user name, verb and parameters, parted by tabs. The name is empty
  // for the login, which has no session yet. Control characters in a value become U+FFFD, so a
  // value cannot start a new column or line. Logout logs the user id in place of request
  // parameters.
  EXPECT_EQ(LogText("2011-03"),
            CString(u"10.1.2.3\t2011-03-31 23:59:50\t\tZPM_LOGIN\t@user=Li@group=201@session_id=0\r\n"
                    u"127.0.0.1\t2011-03-31 23:59:50\tLi\tZPM_USER.ADD\t@name=Wang@expr2=\u4E2D\u83EF"
                    u"@doi=a\uFFFDb\uFFFD\uFFFDc\r\n"
                    u"127.0.0.1\t2011-03-31 23:59:50\tLi\tZPM_LOGOUT\t@user_id=5\r\n"));

  // A new month starts a new file with its own mark; a text too long is logged bare.
  clock.Advance(20);
  // 23:59:50 plus 20 seconds is 00:00:10 on 1 April. The timed-out token leaves the name column
  // empty, yet the line is written.
  Serve(u"=user~gone@request~ZPM_METADATA@doi~d@");
  // The 19 characters before the filler push the text over kMaxRequestLength. It is refused before
  // its verb is taken, which is why the log line has an empty verb column although the text names
  // ZPM_PING.
  EXPECT_EQ(Serve(u"request~ZPM_PING@x~" + CString(u'a', kMaxRequestLength)).status, status::kBadParameter);
  EXPECT_EQ(LogText("2011-04"), CString(u"127.0.0.1\t2011-04-01 00:00:10\t\tZPM_METADATA\t@doi=d\r\n"
                                        u"127.0.0.1\t2011-04-01 00:00:10\t\t\t\r\n"));
}

// An expired session is answered in one of two ways. Sub-verbs LOAD and DELETE get a message
// whatever the client type; otherwise the four web client types, matched by exact case, get their
// logon page, and anything else gets the message.
TEST_F(LocalServerTest, LogonResponseBySubVerbAndClientType) {
  const CString error = GetErrorText(status::kSessionTimedOut);
  struct Case {
    const char* name;
    std::u16string text;
    const char16_t* logonTemplate;  // null: the timeout message
  };
  const Case cases[] = {
      {"sub-verb LOAD", u"request~ZPM_HISTORY.LOAD@client_type~web_client@", nullptr},
      {"sub-verb DELETE", u"request~ZPM_USER.DELETE@client_type~web_manager@", nullptr},
      {"web_client", u"request~ZPM_USER.GET@client_type~web_client@", u"template.html.logon.client"},
      {"web_modify", u"request~ZPM_SEARCH@client_type~web_modify@", u"template.html.logon.modify"},
      {"web_manager", u"request~ZPM_LIB@client_type~web_manager@", u"template.html.logon.manager"},
      {"web_reader", u"request~ZPM_TOC@client_type~web_reader@", u"template.html.logon.reader"},
      {"case counts", u"request~ZPM_TOC@client_type~Web_Reader@", nullptr},
      {"the reader", u"request~ZPM_TOC@client_type~reader@", nullptr},
      {"no client type", u"request~ZPM_TOC@", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CServerRequest request;
    // Parsing reports the timeout but still fills in the parameters, since the choice of response
    // below depends on the verb and the client type.
    ASSERT_EQ(request.ParseRequest(u"=user~gone@" + CString(c.text) + u"encoding~utf16@", kLocalHost),
              status::kSessionTimedOut);
    std::unique_ptr<CServerResponse> response = CreateLogonResponse(m_server->Get(), request, status::kSessionTimedOut);
    ASSERT_NE(response, nullptr);
    if (c.logonTemplate) {
      ASSERT_NE(dynamic_cast<CXsltResponse*>(response.get()), nullptr);
      EXPECT_EQ(response->GetTemplateName(), c.logonTemplate);
      EXPECT_EQ(response->GetRequest().GetParam(u"logError"), error);
      // The error must stand in the document as an attribute too, because the logon stylesheet
      // reads it from there and not from the request.
      EXPECT_NE(response->GetBodyText().Find(u"logError='" + error + u"'"), -1);
    } else {
      ASSERT_NE(dynamic_cast<CMessageResponse*>(response.get()), nullptr);
      // The message response hands back the session's status and not 0, while its body is set all
      // the same.
      EXPECT_EQ(response->Process(), status::kSessionTimedOut);
      const CString expected = u"<message type='timeout'>" + error + u"</message>";
      EXPECT_EQ(response->GetBodyText(), expected);
    }
  }

  // End to end: the reader gets the status and no reply; a web reader gets its page.
  const Reply expired = Serve(u"=user~gone@request~ZPM_TOC@");
  EXPECT_EQ(expired.status, status::kSessionTimedOut);
  EXPECT_FALSE(expired.hasBuffer);
  EXPECT_EQ(expired.length, 0);
  const Reply page = Serve(u"=user~gone@request~ZPM_TOC@client_type~web_reader@");
  EXPECT_EQ(page.status, 0);
  // Without encoding~utf16 the page leaves as UTF-8, so the expected bytes end in a newline from
  // the transform and one zero byte.
  EXPECT_EQ(page.kind, ReplyKind::kHtmlUtf8);
  EXPECT_EQ(page.bytes, Utf8Z("<p>" + error.ToUtf8() + "</p>\n"));
  // Neither the message nor the logon page goes through a handler factory.
  EXPECT_EQ(m_seen.made, 0);
}

// Request services that count the session checks, that is the parses of a request.
class CountingServices : public orvi::test::FakeRequestServices {
 public:
  int ValidateSession(const CString& token, uint32_t clientAddress, int* sessionNumber) override {
    ++checks;
    return FakeRequestServices::ValidateSession(token, clientAddress, sessionNumber);
  }
  int checks = 0;
};

TEST_F(LocalServerTest, ARequestIsParsedOnceAnsweredOrRefused) {
  CountingServices counting;
  // A second server over the same connection, with the counting services in place of the
  // fixture's. Serve is steered to it through m_context, which must not be used once this local is
  // gone; TearDown does not touch it.
  orvi::test::TestServerContext server(m_connection.get(), &counting);
  m_context = &server.Get();
  // One text that is answered, one that is refused with a logon page and one refused with a bare
  // status. The count is reset for each, so a second parse on any of these paths gives 2.
  for (const char16_t* text : {u"=user~good@request~ZPM_TOC@encoding~utf16@",
                               u"=user~gone@request~ZPM_TOC@client_type~web_reader@encoding~utf16@",
                               u"=user~gone@request~ZPM_TOC@encoding~utf16@"}) {
    counting.checks = 0;
    Serve(text);
    EXPECT_EQ(counting.checks, 1) << CString(text).ToUtf8();
  }
}

// The folders and logs are those of the context's connection, whatever connection the
// process holds.
TEST_F(LocalServerTest, TheServerAnswersForTheConnectionOfItsContext) {
  orvi::test::TempFolder otherData;
  // Shares the program folder, so the stylesheets are found, and differs only in its data folder.
  // The fixture's own connection stays alive meanwhile, which gives the server a wrong one to
  // pick.
  CStubDataSource other;
  other.Init(u"", u"127.0.0.1", 0, CString::FromUtf8(m_program.path() + "/"),
             CString::FromUtf8(otherData.path() + "/"));
  orvi::test::TestServerContext server(&other);
  std::unique_ptr<BYTE[]> buffer;
  int kind = 0;
  int length = 0;
  CString type;
  // Called directly because Serve would use the fixture's context.
  ServeLocalRequest(server.Get(), u"=user~good@request~ZPM_TOC@template~XML@encoding~utf16@", kLocalHost, kind, type,
                    length, buffer);
  // The log folder is created by the first logged request, so its presence tells which data folder
  // was used.
  EXPECT_TRUE(std::filesystem::exists(otherData.Join("log")));
  EXPECT_FALSE(std::filesystem::exists(m_data.Join("log")));
}

TEST_F(LocalServerTest, CharImageDatabaseClearAndUnknownVerbsAreRefusedButLogged) {
  orvi::ScopedFakeClock clock(kMarch31);
  // The first two are verbs the parser knows but no route serves, the third is unknown and the
  // last is empty. All four end alike for the caller.
  for (const char16_t* verb : {u"ZPM_CHAR_IMAGE", u"ZPM_DATABASE_CLEAR", u"ZPM_NOTHING", u""}) {
    SCOPED_TRACE(CString(verb).ToUtf8());
    const Reply reply = Serve(u"=user~good@request~" + CString(verb) + u"@doi~x@");
    EXPECT_EQ(reply.status, status::kBadParameter);
    EXPECT_FALSE(reply.hasBuffer);
    EXPECT_EQ(reply.length, 0);
  }
  EXPECT_EQ(m_seen.made, 0);
  // The verb column holds the text as sent, even when it is unknown; the empty verb leaves two
  // tabs side by side.
  EXPECT_EQ(LogText("2011-03"), CString(u"127.0.0.1\t2011-03-31 23:59:50\tLi\tZPM_CHAR_IMAGE\t@doi=x\r\n"
                                        u"127.0.0.1\t2011-03-31 23:59:50\tLi\tZPM_DATABASE_CLEAR\t@doi=x\r\n"
                                        u"127.0.0.1\t2011-03-31 23:59:50\tLi\tZPM_NOTHING\t@doi=x\r\n"
                                        u"127.0.0.1\t2011-03-31 23:59:50\tLi\t\t@doi=x\r\n"));
}

TEST_F(LocalServerTest, ALogLineThatCannotBeWrittenDoesNotStopTheRequest) {
  // A plain file takes the name of the log folder, so neither the folder nor the log in it can be
  // made.
  ASSERT_TRUE(orvi::test::WriteFileBytes(m_data.Join("log"), "not a folder"));
  const Reply ping = Serve(u"=user~good@request~ZPM_PING@encoding~utf16@");
  EXPECT_EQ(ping.status, 0);
  EXPECT_EQ(ping.kind, ReplyKind::kXml);
  // The blocking file must be left as it was, not replaced to make room for the folder.
  EXPECT_EQ(orvi::test::ReadFileBytes(m_data.Join("log")), "not a folder");
}

TEST_F(LocalServerTest, PingTouchesTheSessionAndLogoutEndsIt) {
  const Reply ping = Serve(u"=user~good@request~ZPM_PING@encoding~utf16@");
  EXPECT_EQ(ping.status, 0);
  EXPECT_EQ(ping.kind, ReplyKind::kXml);
  EXPECT_EQ(ping.type, u"text/xml");
  EXPECT_EQ(ping.bytes, Utf16Z(u"<message type='success'>操作成功！</message>"));
  // Once by the session check, once by PING itself.
  EXPECT_EQ(m_services.touched, (std::vector<std::pair<int, int>>{{5, 12}, {5, 12}}));

  // Answered by the server without a handler, like PING, but with a different message text.
  const Reply logout = Serve(u"=user~good@request~ZPM_LOGOUT@encoding~utf16@");
  EXPECT_EQ(logout.status, 0);
  EXPECT_EQ(logout.kind, ReplyKind::kXml);
  EXPECT_EQ(logout.bytes, Utf16Z(u"<message type='success'>操作完成！</message>"));
  EXPECT_EQ(m_services.loggedOut, (std::vector<std::pair<int, int>>{{5, 12}}));

  // A PING without a session touches nothing and gets the session's status.
  m_services.touched.clear();
  // The list was emptied first, so an entry from the earlier requests cannot hide a touch by this
  // one.
  EXPECT_EQ(Serve(u"=user~gone@request~ZPM_PING@encoding~utf16@").status, status::kSessionTimedOut);
  EXPECT_TRUE(m_services.touched.empty());
}

TEST_F(LocalServerTest, RequestsWithoutASessionReachNoHandler) {
  // PING and GET_HTML are in the list although no handler serves them directly: they need a
  // session just the same. With the four tokens below this makes 112 requests.
  const char16_t* verbs[] = {u"ZPM_HISTORY",     u"ZPM_CLASS_ID",     u"ZPM_DICTIONARY",
                             u"ZPM_METADATA",    u"ZPM_TOC",          u"ZPM_DOCUMENT",
                             u"ZPM_PAGE",        u"ZPM_RECORD",       u"ZPM_USER_INFO.SAVE",
                             u"ZPM_FILE",        u"ZPM_MESSAGE",      u"ZPM_GET_TOTAL",
                             u"ZPM_GET_FILE",    u"ZPM_RESOURCE",     u"ZPM_DOCUMENT_MATCH",
                             u"ZPM_ONLINE_USER", u"ZPM_LOGOUT_FORCE", u"ZPM_GET_AUTH_USER",
                             u"ZPM_LIB",         u"ZPM_IPADDRESS",    u"ZPM_CLIENT",
                             u"ZPM_USER.ADD",    u"ZPM_SETTING",      u"ZPM_SEARCH",
                             u"ZPM_FTR",         u"ZPM_STAT",         u"ZPM_GET_HTML",
                             u"ZPM_PING"};
  struct Token {
    const char16_t* prefix;
    int status;
  };
  // No token, a malformed one and an empty user are all bad parameters; only a token that was once
  // valid gives the timeout status.
  const Token tokens[] = {{u"", status::kBadParameter},
                          {u"=user~bad@", status::kBadParameter},
                          {u"=user~gone@", status::kSessionTimedOut},
                          {u"user~@", status::kBadParameter}};
  for (const char16_t* verb : verbs) {
    for (const Token& token : tokens) {
      SCOPED_TRACE(CString(verb).ToUtf8() + " " + CString(token.prefix).ToUtf8());
      // The template~page parameter asks for a transformed answer, which must not be produced for
      // a refused request either.
      const Reply reply = Serve(CString(token.prefix) + u"request~" + verb + u"@template~page@");
      EXPECT_EQ(reply.status, token.status);
      EXPECT_FALSE(reply.hasBuffer);
    }
  }
  // DATA with a token must have a valid session too.
  EXPECT_EQ(Serve(u"=user~gone@request~ZPM_DATA@").status, status::kSessionTimedOut);
  // Checked once after the loops, so it covers the whole table and the DATA request above.
  EXPECT_EQ(m_seen.made, 0);
  EXPECT_TRUE(m_services.touched.empty());

  // Served without a session: LOGIN (its own answer), LOGOUT, and DATA without a token.
  EXPECT_EQ(Serve(u"request~ZPM_LOGIN@user~" + EncodeLetterHex(u"Li") + u"@").status, 0);
  EXPECT_EQ(m_seen.made, 1);
  EXPECT_EQ(Serve(u"request~ZPM_DATA@doi~d@").status, 0);
  EXPECT_EQ(m_seen.made, 2);
  EXPECT_EQ(Serve(u"=user~gone@request~ZPM_LOGOUT@").status, 0);
  // Logging out an expired session still succeeds. The failed check's status stands where a valid
  // session has its user id 5, and -1 where it has 12.
  EXPECT_EQ(m_services.loggedOut, (std::vector<std::pair<int, int>>{{status::kSessionTimedOut, -1}}));
}

TEST_F(LocalServerTest, HandlersRunUnderTheStoreLockWithTheClientNameAndTheirTemplate) {
  m_answer = Answer(Answer::kText, u"text/xml", u"<data n='7'/>");
  // template~XML leaves the handler's document as it is, while template~page below runs it through
  // xslt/page.xsl.
  const Reply plain = Serve(u"=user~good@request~ZPM_TOC@template~XML@encoding~utf16@");
  EXPECT_EQ(plain.kind, ReplyKind::kXml);
  EXPECT_EQ(plain.bytes, Utf16Z(u"<data n='7'/>"));
  // The request text has no client parameter, so the server must have added it before the handler
  // ran.
  EXPECT_EQ(m_seen.client, u"Lib");
  EXPECT_TRUE(m_seen.locked);
  EXPECT_EQ(orvi::test::FakeBookStore::alive, 1);

  // Wrapped kinds go through the template; the data handler never does.
  const Reply wrapped = Serve(u"=user~good@request~ZPM_TOC@template~page@encoding~utf16@");
  EXPECT_EQ(wrapped.kind, ReplyKind::kHtml);
  // No nested result, root named data, n is 7: the stylesheet saw the handler's own document.
  EXPECT_EQ(wrapped.bytes, Utf16Z(u"<p>0|data|7</p>\n"));
  const Reply data = Serve(u"=user~good@request~ZPM_DATA@template~page@encoding~utf16@");
  EXPECT_EQ(data.kind, ReplyKind::kXml);
  EXPECT_EQ(data.bytes, Utf16Z(u"<data n='7'/>"));

  // GET_HTML transforms the data document that holds a second one with the result.
  const Reply html = Serve(u"=user~good@request~ZPM_GET_HTML@template~page@encoding~utf16@");
  EXPECT_EQ(html.status, 0);
  // The count of 1 shows the extra level around the result, and the empty last field shows that
  // the outer data has no n attribute.
  EXPECT_EQ(html.bytes, Utf16Z(u"<p>1|data|</p>\n"));

  // A failing handler ends the request with its status and no reply.
  m_answer.status = status::kXmlDamaged;
  const Reply failed = Serve(u"=user~good@request~ZPM_TOC@template~page@");
  EXPECT_EQ(failed.status, status::kXmlDamaged);
  EXPECT_FALSE(failed.hasBuffer);
  EXPECT_EQ(failed.length, 0);
}

TEST_F(LocalServerTest, AKindWithoutAHandlerAnswersLikeAnUnknownVerb) {
  // Covers the fixture's factory for this kind with an empty one. It goes out of scope before
  // TearDown clears the fixture's, so the registrations end in reverse order.
  ScopedRequestHandlerFactory none(RequestHandlerKind::kStat, {});
  EXPECT_EQ(Serve(u"=user~good@request~ZPM_STAT@").status, status::kBadParameter);
  EXPECT_EQ(m_seen.made, 0);
}

TEST_F(LocalServerTest, VerbRoutes) {
  struct Case {
    // For rows with routed false, kind and wrapped are fillers and are not compared.
    RequestVerb verb;
    bool routed;
    RequestHandlerKind kind;
    bool wrapped;
  };
  using K = RequestHandlerKind;
  // wrapped tells whether the answer goes through the template; it is false for the data and login
  // kinds. PING, LOGOUT and GET_HTML have no route because the server answers them itself, so a
  // missing route alone does not mean that a verb is refused.
  const Case cases[] = {
      {RequestVerb::kHistory, true, K::kHistory, true},      {RequestVerb::kClassId, true, K::kContent, true},
      {RequestVerb::kMessage, true, K::kContent, true},      {RequestVerb::kUserInfo, true, K::kContent, true},
      {RequestVerb::kGetTotal, true, K::kData, false},       {RequestVerb::kDocumentMatch, true, K::kData, false},
      {RequestVerb::kOnlineUser, true, K::kAdmin, true},     {RequestVerb::kSetting, true, K::kAdmin, true},
      {RequestVerb::kLogin, true, K::kLogin, false},         {RequestVerb::kSearch, true, K::kSearch, true},
      {RequestVerb::kFtr, true, K::kClassify, true},         {RequestVerb::kStat, true, K::kStat, true},
      {RequestVerb::kPing, false, K::kData, false},          {RequestVerb::kLogout, false, K::kData, false},
      {RequestVerb::kGetHtml, false, K::kData, false},       {RequestVerb::kCharImage, false, K::kData, false},
      {RequestVerb::kDatabaseClear, false, K::kData, false}, {RequestVerb::kNone, false, K::kData, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.verb));
    // Starts as kStat, so a call that returned true without writing the route would fail the kind
    // check on the other routed rows.
    RequestHandlerRoute route{K::kStat, true};
    ASSERT_EQ(FindRequestHandlerRoute(c.verb, &route), c.routed);
    if (!c.routed) continue;
    EXPECT_EQ(route.kind, c.kind);
    EXPECT_EQ(route.wrapped, c.wrapped);
  }
}

// Adds nothing to the fixture; the name of its own puts the threaded test in a separate suite that
// can be selected or left out by a test filter.
class LocalServerConcurrencyTest : public LocalServerTest {};

TEST_F(LocalServerConcurrencyTest, TwoThreadsGetTheirOwnRepliesAndWholeLogLines) {
  constexpr int kRounds = 100;
  orvi::ScopedFakeClock clock(kMarch31);
  // Both threads spin until this is set, so that their requests overlap and the first does not
  // finish before the second has started.
  std::atomic<bool> go{false};
  // Mismatches are counted here and checked once on the main thread, after both threads have
  // ended.
  std::atomic<int> wrong{0};
  std::thread pinger([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < kRounds; ++i) {
      const Reply reply = Serve(u"=user~good@request~ZPM_PING@encoding~utf16@");
      if (reply.status != 0 || reply.bytes != Utf16Z(u"<message type='success'>操作成功！</message>")) ++wrong;
    }
  });
  std::thread searcher([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < kRounds; ++i) {
      // A fresh doi each round, b0 to b99, so a reply left over from an earlier round is caught as
      // well as one from the other thread.
      const CString doi = FormatText(u"b%d", i);
      const Reply reply = Serve(u"=user~good@request~ZPM_SEARCH@encoding~utf16@doi~" + doi + u"@");
      if (reply.status != 0 || reply.kind != ReplyKind::kXml || reply.bytes != Utf16Z(u"<r>" + doi + u"</r>")) ++wrong;
    }
  });
  go = true;
  // Both joins come before m_seen and the touched list are read, since the main thread takes no
  // lock for them.
  pinger.join();
  searcher.join();
  EXPECT_EQ(wrong, 0);
  // Only the searches reach a handler; PING is answered without one.
  EXPECT_EQ(m_seen.processed, kRounds);
  EXPECT_TRUE(m_seen.locked);
  // Each PING touches the session twice, in the check and by itself, and each search once: 3 times
  // 100 is 300.
  EXPECT_EQ(m_services.touched.size(), static_cast<size_t>(3 * kRounds));

  // Every line whole, and one mark at the start of the file.
  const CString log = LogText("2011-03");
  // Reading the file takes off the mark at its start, so one found here would have been written
  // again by the second thread in the middle of the log.
  EXPECT_EQ(log.Find(u'\uFEFF'), -1);
  int pings = 0;
  int searches = 0;
  for (int start = 0; start < log.GetLength();) {
    const int end = log.Find(u"\r\n", start);
    // Fails on an empty line and also when no line end is left, where Find gives -1. It thereby
    // also keeps the loop from running on without moving forward.
    ASSERT_GT(end, start);
    const CString line = log.Mid(start, end - start);
    // The line ends in a tab because the encoding parameter is not logged and nothing else is left
    // to show.
    if (line == u"127.0.0.1\t2011-03-31 23:59:50\tLi\tZPM_PING\t") {
      ++pings;
    } else if (line.StartsWith(u"127.0.0.1\t2011-03-31 23:59:50\tLi\tZPM_SEARCH\t@doi=b")) {
      ++searches;
    } else {
      ADD_FAILURE() << line;
    }
    // Steps over the two characters of the line end.
    start = end + 2;
  }
  // With the total per verb right and no other line accepted, no line was lost, doubled or torn.
  EXPECT_EQ(pings, kRounds);
  EXPECT_EQ(searches, kRounds);
}

}  // namespace
