/*
 * Checks the requests, reply decoding and log files of CDataSource against a scripted connection
 * instead of a server. The fixture registers factories that make a FakeConnection, so a request
 * ends in SendRequest, which records its text and takes the next scripted reply; a test then
 * compares the recorded text, the returned status and the decoded result. The static calls and
 * Fake() share one current instance, so a test of the unconnected state must not call Fake()
 * first. The log tests extend the same fixture, point the instance at a temporary folder and
 * compare whole files byte by byte.
 */
#include "service/client/data_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "common/file_util.h"
#include "common/status_codes.h"
#include "platform/byte_order.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "service/client/stub_data_source.h"
#include "tests/support/test_paths.h"

namespace {

// One scripted answer of the fake connection.
struct ScriptedReply {
  // With a status other than 0 the body is ignored, since SendRequest returns before it copies
  // anything.
  int status = 0;
  CString contentType = u"text/xml";
  // False with status 0 means success without a buffer, which is not the same as an empty body:
  // that one still hands over a buffer, of length 0.
  bool hasBody = true;
  std::vector<BYTE> body;
};

// Gives the text as UTF-16LE bytes, by default followed by one zero unit. For example, "a" becomes
// 61 00 00 00, or just 61 00 when terminate is false.
std::vector<BYTE> Utf16Body(std::u16string_view text, bool terminate = true) {
  std::vector<BYTE> bytes;
  orvi::AppendUtf16LE(&bytes, text);
  if (terminate) bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

ScriptedReply TextReply(std::u16string_view text) { return {0, u"text/xml", true, Utf16Body(text)}; }

// Records every request and answers from a script.
class FakeConnection : public CStubDataSource {
 public:
  std::vector<CString> requests;
  // Replies are used up from the front, one per request; a request beyond the last one gets
  // kNoConnection.
  std::deque<ScriptedReply> script;

  void SetToken(const CString& token) { m_sessionToken = token; }

  // The request is recorded before the script is looked at, so one that fails can be inspected
  // too. On a failure or a missing body, length and buffer stay as the caller set them.
  int SendRequest(const CString& request, int& kind, CString& contentType, int& length,
                  std::unique_ptr<BYTE[]>& buffer) override {
    requests.push_back(request);
    if (script.empty()) return status::kNoConnection;
    ScriptedReply reply = script.front();
    script.pop_front();
    kind = 0;
    contentType = reply.contentType;
    if (reply.status != 0 || !reply.hasBody) return reply.status;
    // An exact-size heap copy, so that a read past the body shows under ASan.
    length = static_cast<int>(reply.body.size());
    buffer = std::make_unique<BYTE[]>(reply.body.size());
    // The data pointer of an empty vector may be null, which memcpy must not be given even for 0
    // bytes.
    if (!reply.body.empty()) std::memcpy(buffer.get(), reply.body.data(), reply.body.size());
    return 0;
  }
  // Gives the tests a direct way to SaveUserInfoRequest, whose status is returned unchanged.
  int SaveUserInfo(const CString& data) override { return SaveUserInfoRequest(data); }
};

// Registers fake factories for the three kinds and owns what GetInstance makes.
class DataSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (ConnectionKind kind : {ConnectionKind::kLocal, ConnectionKind::kCgi, ConnectionKind::kSocket}) {
      // The factory captures the fixture, so it must not outlive the test; TearDown replaces it
      // with nullptr.
      CDataSource::SetFactory(kind, [this, kind] {
        made = kind;
        return new FakeConnection;
      });
    }
  }
  void TearDown() override {
    // A test may have deleted its instance already or never made one; deleting null does nothing.
    delete CDataSource::CurrentInstance();
    for (ConnectionKind kind : {ConnectionKind::kLocal, ConnectionKind::kCgi, ConnectionKind::kSocket}) {
      CDataSource::SetFactory(kind, nullptr);
    }
  }
  // Makes the instance on the first call and returns the same one afterwards. The cast holds
  // because the registered factories make nothing but FakeConnection objects.
  FakeConnection& Fake() { return *static_cast<FakeConnection*>(CDataSource::GetInstance(0)); }

  // Written only when a factory runs, so an unchanged value after GetInstance fits an instance
  // that was reused.
  ConnectionKind made = ConnectionKind::kLocal;
};

// Once mode 1 has made the socket instance, modes 2 and 0 return that same object. Only after its
// deletion does mode 2 choose again and make the CGI kind; TearDown deletes that second instance.
TEST_F(DataSourceTest, FirstModeWinsAndDestructionClearsTheInstance) {
  CDataSource* first = CDataSource::GetInstance(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(made, ConnectionKind::kSocket);
  EXPECT_EQ(CDataSource::GetInstance(2), first);
  EXPECT_EQ(CDataSource::GetInstance(0), first);
  EXPECT_EQ(made, ConnectionKind::kSocket);
  delete first;
  EXPECT_EQ(CDataSource::CurrentInstance(), nullptr);
  EXPECT_TRUE(CDataSource::WasClosed());
  CDataSource::GetInstance(2);
  EXPECT_EQ(made, ConnectionKind::kCgi);
}

// The value -7 stands for a mode without a kind of its own and falls to the socket kind, as mode 1
// does.
TEST_F(DataSourceTest, ModesMapToKinds) {
  EXPECT_EQ(ConnectionKindOfMode(0), ConnectionKind::kLocal);
  EXPECT_EQ(ConnectionKindOfMode(2), ConnectionKind::kCgi);
  EXPECT_EQ(ConnectionKindOfMode(1), ConnectionKind::kSocket);
  EXPECT_EQ(ConnectionKindOfMode(-7), ConnectionKind::kSocket);
}

// No instance is made here. The login request reports kNoConnection where the other two calls
// report kNoDataSource, and the caller's result text survives.
TEST_F(DataSourceTest, WithoutConnectionRequestsFail) {
  CString type, result = u"kept";
  EXPECT_EQ(CDataSource::SendUserRequest(u"request~ZPM_PING@", type, result), status::kNoDataSource);
  EXPECT_EQ(CDataSource::SendLoginRequest(u"request~ZPM_LOGIN@", type, result), status::kNoConnection);
  EXPECT_EQ(CDataSource::Request(u"request~ZPM_PING@", result), status::kNoDataSource);
  EXPECT_EQ(result, CString(u"kept"));
}

// A user request gets the session token in front and the encoding field behind; a login request
// gets the encoding field but no user field, even though a token is set.
TEST_F(DataSourceTest, UserAndLoginRequestsAreWrappedExactly) {
  FakeConnection& fake = Fake();
  fake.SetToken(u"T0K");
  fake.script = {TextReply(u"a"), TextReply(u"b")};
  CString type, result;
  EXPECT_EQ(CDataSource::SendUserRequest(u"request~ZPM_PAGE@doi~x@", type, result), 0);
  EXPECT_EQ(CDataSource::SendLoginRequest(u"request~ZPM_LOGIN@", type, result), 0);
  ASSERT_EQ(fake.requests.size(), 2u);
  EXPECT_EQ(fake.requests[0], CString(u"=user~T0K@request~ZPM_PAGE@doi~x@encoding~utf16@"));
  EXPECT_EQ(fake.requests[1], CString(u"=request~ZPM_LOGIN@encoding~utf16@"));
}

TEST_F(DataSourceTest, ReplyTextDecoding) {
  struct Case {
    const char* name;
    ScriptedReply reply;
    std::u16string want;
  } cases[] = {
      {"one mark stripped", TextReply(u"\uFEFF<a/>"), u"<a/>"},
      {"only the first of two marks", TextReply(u"\uFEFF\uFEFFx"), u"\uFEFFx"},
      {"no mark kept whole", TextReply(u"<a/>"), u"<a/>"},
      {"no terminating zero", {0, u"text/xml", true, Utf16Body(u"abc", false)}, u"abc"},
      {"odd length drops the last byte", {0, u"text/xml", true, {'a', 0, 'b', 0, 'c'}}, u"ab"},
      {"stops at the first zero unit", {0, u"text/xml", true, Utf16Body(std::u16string(u"ab\0cd", 5))}, u"ab"},
      {"empty body", {0, u"text/xml", true, {}}, u""},
  };
  FakeConnection& fake = Fake();
  for (const Case& c : cases) {
    // A fresh one-reply script keeps the cases independent. Five bytes, 'a' 0 'b' 0 'c', hold two
    // whole units and decode to "ab".
    fake.script = {c.reply};
    // The old text shows that an empty body replaces the result with an empty string, unlike a
    // reply without a body.
    CString type, result = u"old";
    EXPECT_EQ(CDataSource::Request(u"request~ZPM_X@", result), 0) << c.name;
    EXPECT_EQ(result, CString(c.want)) << c.name;
  }
}

// Success without a buffer and a failed request both leave the result alone; only the returned
// status tells them apart.
TEST_F(DataSourceTest, StatusWithoutBodyKeepsResultAndFailuresPassThrough) {
  FakeConnection& fake = Fake();
  fake.script = {{0, u"text/xml", false, {}}, {status::kReplyHeaderShort, u"", false, {}}};
  CString result = u"old";
  EXPECT_EQ(CDataSource::Request(u"request~ZPM_X@", result), 0);
  EXPECT_EQ(result, CString(u"old"));
  EXPECT_EQ(CDataSource::Request(u"request~ZPM_X@", result), status::kReplyHeaderShort);
  EXPECT_EQ(result, CString(u"old"));
}

TEST_F(DataSourceTest, RequestTransformedAppliesTheStylesheet) {
  orvi::test::TempFolder folder;
  const CString sheet = CString::FromUtf8(folder.Join("t.xsl"));
  // The sheet prints the v attribute of the root element r between brackets, so v='x' would give
  // "[x]".
  ASSERT_TRUE(WriteUnicodeTextFile(
      sheet, std::u16string_view(u"<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                                 u"<xsl:output method='text'/><xsl:template match='/'>[<xsl:value-of select='/r/@v'/>]"
                                 u"</xsl:template></xsl:stylesheet>")));
  FakeConnection& fake = Fake();
  fake.script = {TextReply(u"<r v='中'/>"), TextReply(u"<r v='x'/>"), TextReply(u"not xml"), TextReply(u"<r/>")};
  CString result;
  EXPECT_EQ(CDataSource::RequestTransformed(u"request~ZPM_X@", sheet, result), 0);
  EXPECT_EQ(result, CString(u"[中]"));
  // An empty sheet path skips the transformation and gives the reply text as it came.
  EXPECT_EQ(CDataSource::RequestTransformed(u"request~ZPM_X@", u"", result), 0);
  EXPECT_EQ(result, CString(u"<r v='x'/>"));
  // When the transformation fails, because the reply is not XML or the sheet is missing, the
  // result still holds the untransformed reply, so the status must be checked before the text is
  // used.
  EXPECT_EQ(CDataSource::RequestTransformed(u"request~ZPM_X@", sheet, result), status::kSystemException);
  EXPECT_EQ(result, CString(u"not xml"));
  EXPECT_EQ(CDataSource::RequestTransformed(u"request~ZPM_X@", CString::FromUtf8(folder.Join("missing.xsl")), result),
            status::kSystemException);
  EXPECT_EQ(result, CString(u"<r/>"));
}

// The characters '@' and '~' delimit request fields, so inside the DOI they must be escaped: '@'
// is 0x40 and goes out as %u0040. An error message and a reply that is no message both give
// kBadParameter, while a connection failure keeps its own status.
TEST_F(DataSourceTest, DropMetadataChecksTheReplyAndEscapesTheDoi) {
  FakeConnection& fake = Fake();
  fake.script = {TextReply(u"<message type='success'/>"),
                 TextReply(u"<message type='error' id='-5'>no</message>"),
                 TextReply(u"plain text"),
                 {status::kNoConnection, u"", false, {}}};
  EXPECT_EQ(fake.DropMetadata(u"a@b~c%d?e$f#g=h\ni"), 0);
  EXPECT_EQ(fake.requests.back(),
            CString(u"=user~@request~ZPM_METADATA.DROP@metadata_doi~"
                    u"a%u0040b%u007Ec%u0025d%u003Fe%u0024f%u0023g%u003Dh%u000Ai@encoding~utf16@"));
  EXPECT_EQ(fake.DropMetadata(u"x"), status::kBadParameter);
  EXPECT_EQ(fake.DropMetadata(u"x"), status::kBadParameter);
  EXPECT_EQ(fake.DropMetadata(u"x"), status::kNoConnection);
}

// The id of an error message selects the status: -51 gives kSessionTimedOut, and an error without
// an id gives kBadParameter. A failed transfer passes its status through.
TEST_F(DataSourceTest, SaveUserInfoReportsTheRealOutcome) {
  FakeConnection& fake = Fake();
  fake.script = {TextReply(u"<message type='success'/>"),
                 TextReply(u"<message type='error' id='-51'>x</message>"),
                 TextReply(u"<message type='error'>x</message>"),
                 {status::kReplyBodyShort, u"", false, {}}};
  EXPECT_EQ(fake.SaveUserInfo(u"A"), 0);
  EXPECT_EQ(fake.requests.back(), CString(u"=user~@request~ZPM_USER_INFO.SAVE@data~EB@encoding~utf16@"));
  EXPECT_EQ(fake.SaveUserInfo(u"A"), status::kSessionTimedOut);
  EXPECT_EQ(fake.SaveUserInfo(u"A"), status::kBadParameter);
  EXPECT_EQ(fake.SaveUserInfo(u"A"), status::kReplyBodyShort);
}

TEST_F(DataSourceTest, DownloadUserInfoWritesTheMarkersFile) {
  orvi::test::TempFolder folder;
  const CString path = CString::FromUtf8(folder.Join("reader_mark.xml"));
  FakeConnection& fake = Fake();
  fake.SetToken(u"tok");
  // The bytes E4 B8 AD are the UTF-8 form of U+4E2D, which the file must later hold as one UTF-16
  // unit.
  std::string utf8 = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<m>\xE4\xB8\xAD</m>";
  std::vector<BYTE> body(utf8.begin(), utf8.end());
  body.push_back(0);
  fake.script = {
      TextReply(u"\uFEFF<m/>"), {0, u"text/xml-utf8", true, body}, {status::kSessionTimedOut, u"", false, {}}};

  EXPECT_EQ(fake.DownloadUserInfo(path), 0);
  // This request goes out without the leading '=' and the encoding field that the wrapped user
  // requests carry.
  EXPECT_EQ(fake.requests.back(), CString(u"user~tok@request~ZPM_USER_INFO.GET@"));
  auto block = ReadFileBlock(path);
  ASSERT_TRUE(block);
  // The reply brings its own mark and a terminating zero, yet the file has exactly one mark and no
  // zero unit: 2 bytes plus 4 units make 10 bytes.
  EXPECT_EQ(std::vector<BYTE>(block->data.get(), block->data.get() + block->length),
            (std::vector<BYTE>{0xFF, 0xFE, '<', 0, 'm', 0, '/', 0, '>', 0}));

  // The text/xml-utf8 content type makes the body be read as UTF-8; the new text replaces the
  // earlier file completely.
  EXPECT_EQ(fake.DownloadUserInfo(path), 0);
  EXPECT_EQ(ReadUnicodeTextFile(path), CString(u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<m>\u4E2D</m>"));

  // A failed download must leave the previous file in place, so its character is still found.
  EXPECT_EQ(fake.DownloadUserInfo(path), status::kSessionTimedOut);
  EXPECT_TRUE(ReadUnicodeTextFile(path).Find(u"\u4E2D") > 0);
}

// Reads a log file of the data folder as bytes.
std::vector<BYTE> LogBytes(const std::string& path) {
  auto block = ReadFileBlock(CString::FromUtf8(path));
  // A missing file reads as no bytes, so a comparison with an expected line fails instead of
  // dereferencing null.
  if (!block) return {};
  return std::vector<BYTE>(block->data.get(), block->data.get() + block->length);
}

// The expected content of a UTF-16LE log: the mark FF FE once, then the text without a terminating
// zero.
std::vector<BYTE> Utf16File(std::u16string_view text) {
  std::vector<BYTE> bytes{0xFF, 0xFE};
  const std::vector<BYTE> body = Utf16Body(text, false);
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

class DataSourceLogTest : public DataSourceTest {
 protected:
  // The base SetUp must run first, because Fake() needs the registered factories. The time zone is
  // fixed to UTC so that the expected times and month names do not depend on the machine.
  void SetUp() override {
    DataSourceTest::SetUp();
    setenv("TZ", "UTC", 1);
    tzset();
    Fake().Init(u"127.0.0.1", u"127.0.0.1", 0, u"/nowhere", CString::FromUtf8(folder.path()));
  }
  std::string LogPath(const char* name) { return folder.Join(std::string("log/") + name); }

  orvi::test::TempFolder folder;
  const uint32_t address = (10u << 24) | (1u << 16) | (2u << 8) | 3u;
};

TEST_F(DataSourceLogTest, AccessLinesGoIntoTheMonthOfTheEndTime) {
  const int64_t start = 1301615990;  // 2011-03-31 23:59:50 UTC
  // The session starts 10 seconds before April and ends 10 seconds into it, so the line belongs in
  // the April file and no March file may appear.
  Fake().LogAccess(u"reader", address, start, start + 20);
  const std::string line = "reader\t10.1.2.3\t2011-03-31 23:59:50\t2011-04-01 00:00:10\t20\r\n";
  EXPECT_EQ(LogBytes(LogPath("Access-2011-04.log")), std::vector<BYTE>(line.begin(), line.end()));
  EXPECT_FALSE(FileExists(CString::FromUtf8(LogPath("Access-2011-03.log"))));
}

// The folder is made only when a line cannot be written: made at the first line, and again
// after it went away.
TEST_F(DataSourceLogTest, TheLogFolderIsMadeWhenALineFindsItMissing) {
  const std::string line = "\t10.1.2.3\t2011-03-31 23:59:50\r\n";
  // The second round starts with the folder deleted. Comparing the whole file shows that the line
  // which found it missing is itself written, and only once.
  for (int round = 0; round < 2; ++round) {
    Fake().LogAccessDenied(u"", address, 1301615990);
    EXPECT_EQ(LogBytes(LogPath("AccessDenied-2011-03.log")), std::vector<BYTE>(line.begin(), line.end())) << round;
    ASSERT_TRUE(RemoveFile(CString::FromUtf8(LogPath("AccessDenied-2011-03.log"))));
    ASSERT_TRUE(orvi::GetFileSystem().DeleteFolder(folder.Join("log")));
  }
}

TEST_F(DataSourceLogTest, DeniedLinesAreUtf8AndFieldsCannotForgeLines) {
  Fake().LogAccessDenied(u"\u738B\tadmin\r\nfake", address, 1301615990);
  // A tab, CR or LF inside a field becomes U+FFFD, EF BF BD in UTF-8, so a field cannot add
  // columns or lines. The literal is split after \xBD because a hex escape would also swallow the
  // hex digits that begin "admin" and "fake".
  const std::string line =
      "\xE7\x8E\x8B\xEF\xBF\xBD"
      "admin\xEF\xBF\xBD\xEF\xBF\xBD"
      "fake\t10.1.2.3\t2011-03-31 23:59:50\r\n";
  EXPECT_EQ(LogBytes(LogPath("AccessDenied-2011-03.log")), std::vector<BYTE>(line.begin(), line.end()));
}

// The line starts with a tab when the name is empty, so address and time stay in the second and
// third columns.
TEST_F(DataSourceLogTest, AnEmptyFieldKeepsItsColumn) {
  Fake().LogAccessDenied(u"", address, 1301615990);
  const std::string line = "\t10.1.2.3\t2011-03-31 23:59:50\r\n";
  EXPECT_EQ(LogBytes(LogPath("AccessDenied-2011-03.log")), std::vector<BYTE>(line.begin(), line.end()));
}

TEST_F(DataSourceLogTest, Utf16LogsGetTheMarkOnlyOnCreation) {
  // These log calls take no time argument and use the clock, so it is held at 23:59:50 on the last
  // day of March.
  orvi::ScopedFakeClock clock(1301615990);
  Fake().LogSearch(u"u", address, u"\u4E2D");
  Fake().LogSearch(u"v", address, u"q\n");
  EXPECT_EQ(LogBytes(LogPath("Search-2011-03.log")),
            Utf16File(u"u\t10.1.2.3\t2011-03-31 23:59:50\t\u4E2D\r\nv\t10.1.2.3\t2011-03-31 23:59:50\tq\uFFFD\r\n"));
  Fake().LogBrowse(u"u", address, u"book", u"chapter");
  EXPECT_EQ(LogBytes(LogPath("Browse-2011-03.log")), Utf16File(u"u\t10.1.2.3\t2011-03-31 23:59:50\tbook\tchapter\r\n"));
  // Twenty seconds later it is April, so the next line goes to a file named for the new month.
  clock.Advance(20);
  Fake().LogAccount(u"admin", address, u"USER_LOGIN", u"x");
  EXPECT_EQ(LogBytes(LogPath("Account-2011-04.log")),
            Utf16File(u"admin\t10.1.2.3\t2011-04-01 00:00:10\tUSER_LOGIN\tx\r\n"));
}

}  // namespace
