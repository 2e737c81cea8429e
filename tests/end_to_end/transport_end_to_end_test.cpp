// The reader's requests through every connection: one list of request cases is answered by
// the local connection on a store of its own, and then by the store peer
// (tests/peers/store_peer.cpp) on a second store built the same way, through the socket
// connection and through the CGI connection behind lighttpd. Each reply, status, content
// type and bytes, must be the local connection's, and the peer's request log must hold the
// same lines as the local one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "common/letter_hex.h"
#include "common/status_codes.h"
#include "platform/byte_order.h"
#include "platform/clock.h"
#include "service/client/cgi_connection.h"
#include "service/client/socket_connection.h"
#include "service/local/local_start.h"
#include "service/local/package_import.h"
#include "tests/end_to_end/offline_store_folder.h"
#include "tests/support/child_process.h"
#include "tests/support/http_peers.h"

namespace {

using orvi::test::TempFolder;

// A reply as a connection gives it: the content type and bytes only when served.
struct Reply {
  int status = 0;
  CString type;
  std::vector<uint8_t> bytes;

  friend bool operator==(const Reply&, const Reply&) = default;
};

void PrintTo(const Reply& reply, std::ostream* out) {
  *out << "status " << reply.status << ", type '" << reply.type.ToUtf8() << "', " << reply.bytes.size()
       << " bytes: " << CString(orvi::LoadUtf16LE(reply.bytes.data(), reply.bytes.size() / 2)).Left(300).ToUtf8();
}

// The reply's bytes read as UTF-16 text.
CString TextOf(const Reply& reply) { return CString(orvi::LoadUtf16LE(reply.bytes.data(), reply.bytes.size() / 2)); }

// What the serving store does before a case's request is sent.
enum class StoreAction { kNone, kImportOn, kImportOff, kCompact };

struct RequestCase {
  CString request;
  int status;
  // A text the UTF-16 reply holds; empty for byte replies and refusals.
  CString holds;
  StoreAction before = StoreAction::kNone;
};

// The main road after the log-in: class counts and lists, catalogue and full-text searches, a
// page with its hits marked, the page table and the match list, the markers file, a book's
// class, the index counts, and the drop of a book seen by the next search; then refusals; the
// waiting reply while the store imports; the store compacted, its book served as before; the
// log-out, after which the session is gone.
const std::vector<RequestCase>& RequestCases() {
  static const std::vector<RequestCase> cases = {
      {u"request~ZPM_PING@", 0, {}},
      {u"request~ZPM_SEARCH.CLASSIFICATION@expr~" + EncodeLetterHex(u"論語|孟子") + u"@classify_PMWT~0@match~2@", 0,
       u"classify"},
      {u"request~ZPM_FTR.BOOK_LIST@expr~" + EncodeLetterHex(u"論語|孟子") + u"@classify_PMWT~2@", 0, u"lunyu"},
      {u"request~ZPM_SEARCH.METADATA_LIST@expr~" + EncodeLetterHex(u"孟軻") + u"@start~0@number~10@", 0, u"mengzi"},
      {u"request~ZPM_FTR.ARTICLE_LIST@expr2~" + EncodeLetterHex(u"仁") + u"@match~1@context~1@start~0@number~10@", 0,
       u"mengzi/c2"},
      {u"request~ZPM_DOCUMENT@doi~lunyu/c1@match~1@expr2~" + EncodeLetterHex(u"學而") + u"@", 0, u"<orvi.emphersize"},
      {u"request~ZPM_TOC@doi~lunyu@", 0, u"lunyu"},
      {u"request~ZPM_DATA@doi~lunyu/__PAGE_INFO@", 0, {}},
      {u"request~ZPM_DOCUMENT_MATCH@doi~lunyu/c1@expr2~" + EncodeLetterHex(u"學而") + u"@", 0, {}},
      {u"request~ZPM_GET_TOTAL@expr~" + EncodeLetterHex(u"仁") + u"@", 0, {}},
      {u"request~ZPM_USER_INFO.GET@", 0, u"<markers maxid='1' />"},
      {u"request~ZPM_CLASS_ID@doi~lunyu@classType~PMWT@", 0, {}},
      {u"request~ZPM_METADATA.DROP@metadata_doi~mengzi@", 0, u"success"},
      {u"request~ZPM_FTR.ARTICLE_LIST@expr2~" + EncodeLetterHex(u"仁") + u"@match~1@context~1@start~0@number~10@", 0,
       u"lunyu/c3"},
      // Text that travels escaped in a CGI URL: blanks, '#' and CJK units.
      {u"request~ZPM_DOCUMENT@doi~論語 #1/c1@", status::kBadParameter, {}},
      {u"request~ZPM_METADATA.DROP@metadata_doi~mengzi@", 0, u"error"},
      {u"request~ZPM_NO_SUCH_VERB@", status::kBadParameter, {}},
      {u"request~ZPM_PING@", status::kStoreBusy, {}, StoreAction::kImportOn},
      {u"request~ZPM_PING@", 0, {}, StoreAction::kImportOff},
      {u"request~ZPM_FTR.ARTICLE_LIST@expr2~" + EncodeLetterHex(u"仁") + u"@match~1@context~1@start~0@number~10@", 0,
       u"lunyu/c3", StoreAction::kCompact},
      {u"request~ZPM_DOCUMENT@doi~lunyu/c1@match~1@expr2~" + EncodeLetterHex(u"學而") + u"@", 0, u"<orvi.emphersize"},
      {u"request~ZPM_DATA@doi~lunyu/__PAGE_INFO@", 0, {}},
      {u"request~ZPM_LOGOUT@", 0, u"操作完成"},
      {u"request~ZPM_PING@", status::kSessionTimedOut, {}},
  };
  return cases;
}

// The two books of the stores: the Analects as a container package with a page table, Mencius
// as a pack file.
void UploadBooks(CDataSource& connection, const TempFolder& root) {
  const struct {
    const char* name;
    PackageFormat format;
    int kind;
  } books[] = {{"lunyu", PackageFormat::kContainer, kCacheKindContainer},
               {"mengzi", PackageFormat::kPackFile, kCacheKindPackFile}};
  const std::vector<CBookResource> pageTable = {{u"__PAGE_INFO", orvi::test::PageTableBytes({{u"1", 0}, {u"2", 40}})}};
  for (const auto& book : books) {
    const std::string bytes = orvi::test::FixtureBookPackage(
        root, book.name, book.format, book.kind == kCacheKindContainer ? pageTable : std::vector<CBookResource>{});
    int transfer = 0;
    int file = 0;
    orvi::test::UploadToCache(connection, bytes, book.kind, &transfer, &file);
    EXPECT_EQ(connection.ImportPackage(transfer, book.kind, file, 1), 0) << book.name;
  }
}

int LogIn(CDataSource& connection, const CString& serverUrl = {}) {
  int tokenLength = 0;
  CString token;
  return connection.Login(u"reader", u"secret", CLocalConnection::kProductName, 0, 201, 1006028, tokenLength, token,
                          serverUrl);
}

// The request as the reader sends it for the logged-in account (CDataSource::SendUserRequest).
Reply Send(CDataSource& connection, const CString& request) {
  int kind = 0;
  int length = 0;
  CString type;
  std::unique_ptr<BYTE[]> buffer;
  Reply reply;
  reply.status = connection.SendRequest(u"=user~" + connection.GetSessionToken() + u"@" + request + u"encoding~utf16@",
                                        kind, type, length, buffer);
  if (reply.status == 0) {
    reply.type = type;
    if (buffer) reply.bytes.assign(buffer.get(), buffer.get() + length);
  }
  return reply;
}

// The reply with the measured search times of its text left out: they differ from run to run.
Reply WithoutTimes(Reply reply) {
  static constexpr std::u16string_view kTime = u"SearchTime='";
  CString text = TextOf(reply);
  bool changed = false;
  for (int at = text.Find(kTime); at >= 0; at = text.Find(kTime, at + 1)) {
    const int start = at + static_cast<int>(kTime.size());
    const int end = text.Find(u'\'', start);
    if (end < 0) break;
    text = text.Left(start) + text.Mid(end);
    changed = true;
  }
  if (changed) {
    std::string bytes;
    orvi::AppendUtf16LE(&bytes, text.view());
    reply.bytes.assign(bytes.begin(), bytes.end());
  }
  return reply;
}

using StoreActor = std::function<void(StoreAction)>;

std::vector<Reply> RunCases(CDataSource& connection, const StoreActor& act) {
  std::vector<Reply> replies;
  for (const RequestCase& c : RequestCases()) {
    if (c.before != StoreAction::kNone) act(c.before);
    replies.push_back(WithoutTimes(Send(connection, c.request)));
  }
  return replies;
}

// The cases that reach the request server, and so its log: all but those answered with the
// waiting reply.
size_t ServedCaseCount() {
  return static_cast<size_t>(std::count_if(RequestCases().begin(), RequestCases().end(),
                                           [](const RequestCase& c) { return c.status != status::kStoreBusy; }));
}

// The lines of a store's request log but the log-ins, which only the request server logs.
std::vector<CString> RequestLogOf(const TempFolder& root) {
  std::vector<CString> lines;
  for (const CString& line : orvi::test::LogLines(root.Join("data/log/OrviRequest-2011-03.log"))) {
    if (line.Find(u"\tZPM_LOGIN\t") < 0) lines.push_back(line);
  }
  return lines;
}

// The store peer serving the folders of root, its clock standing at the start time.
class StorePeer {
 public:
  explicit StorePeer(const TempFolder& root)
      : m_process({ORVI_STORE_PEER, "serve", "--user", root.Join("user"), "--program", root.Join("program"), "--data",
                   root.Join("data"), "--time", std::to_string(orvi::test::kOfflineStartTime)}) {
    std::string line;
    if (m_process.running() && m_process.ReadLine(&line, 20000) && line.rfind("PORT ", 0) == 0) {
      m_port = std::stoi(line.substr(5));
    }
  }
  int port() const { return m_port; }

  // Has the peer's store do the action (its "compact", "import on" or "import off").
  void Do(StoreAction action) {
    const char* command = action == StoreAction::kCompact    ? "compact"
                          : action == StoreAction::kImportOn ? "import on"
                                                             : "import off";
    std::string line;
    ASSERT_TRUE(m_process.WriteLine(command)) << command;
    ASSERT_TRUE(m_process.ReadLine(&line, 60000)) << command;
    EXPECT_EQ(line, "DONE 0") << command;
  }

 private:
  orvi::test::ChildProcess m_process;
  int m_port = 0;
};

class TransportEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvi::test::WriteOfflineFolders(m_local);
    orvi::test::WriteOfflineFolders(m_remote);
  }
  void TearDown() override { orvi::test::ClearOfflineStart(); }

  // The replies of the cases through the local connection on its own store, the connection
  // gone again afterwards.
  std::vector<Reply> LocalReplies() {
    CLocalConnectionSettings settings;
    settings.confirmation = [](const CString&) { return true; };
    std::unique_ptr<CLocalConnection> connection;
    CString problem;
    EXPECT_EQ(StartLocalConnection(Path(m_local, "user"), Path(m_local, "program"), Path(m_local, "data"), settings,
                                   &connection, &problem),
              0)
        << problem.ToUtf8();
    if (!connection) return {};
    UploadBooks(*connection, m_local);
    EXPECT_EQ(LogIn(*connection), 11);
    CLocalConnection& local = *connection;
    std::vector<Reply> replies = RunCases(*connection, [&local](StoreAction action) {
      const int status = action == StoreAction::kCompact    ? (local.ScanPackages(1) ? 0 : -1)
                         : action == StoreAction::kImportOn ? local.BeginImport()
                                                            : local.EndImport();
      EXPECT_EQ(status, 0);
    });
    connection.reset();
    orvi::test::ClearOfflineStart();
    CheckCases(replies);
    return replies;
  }

  // Each local reply is what its case says it is.
  static void CheckCases(const std::vector<Reply>& replies) {
    ASSERT_EQ(replies.size(), RequestCases().size());
    for (size_t i = 0; i < replies.size(); ++i) {
      const RequestCase& c = RequestCases()[i];
      EXPECT_EQ(replies[i].status, c.status) << c.request.ToUtf8();
      if (!c.holds.IsEmpty()) {
        EXPECT_GE(TextOf(replies[i]).Find(c.holds), 0) << c.request.ToUtf8();
      }
      EXPECT_EQ(replies[i].bytes.empty(), c.status != 0) << c.request.ToUtf8();
    }
  }

  static CString Path(const TempFolder& root, const char* name) { return CString::FromUtf8(root.Join(name)); }

  // The socket connection to the peer's port, with the framing key of the folders' settings.
  static CSocketConnectionSettings SocketSettings(const TempFolder& root) {
    CSocketConnectionSettings settings;
    settings.framingKey[15] = 1;
    settings.diagnosticsFolder = Path(root, "client_log");
    return settings;
  }

  TempFolder m_local;
  TempFolder m_remote;
  orvi::test::ScopedTimeZone m_zone{"UTC"};
  orvi::ScopedFakeClock m_clock{orvi::test::kOfflineStartTime};
};

TEST_F(TransportEndToEndTest, TheSocketConnectionGivesTheLocalReplies) {
  const std::vector<Reply> local = LocalReplies();
  ASSERT_EQ(local.size(), RequestCases().size());

  StorePeer peer(m_remote);
  ASSERT_GT(peer.port(), 0);
  RegisterSocketConnection(SocketSettings(m_remote));
  std::unique_ptr<CDataSource> connection(CDataSource::GetInstance(1));
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(
      connection->Init(u"127.0.0.1", u"127.0.0.1", peer.port(), Path(m_remote, "program"), Path(m_remote, "client")));
  UploadBooks(*connection, m_remote);
  EXPECT_EQ(LogIn(*connection), 11);
  const std::vector<Reply> remote = RunCases(*connection, [&peer](StoreAction action) { peer.Do(action); });
  connection.reset();
  CDataSource::SetFactory(ConnectionKind::kSocket, {});

  ASSERT_EQ(remote.size(), local.size());
  for (size_t i = 0; i < local.size(); ++i) EXPECT_EQ(remote[i], local[i]) << RequestCases()[i].request.ToUtf8();
  EXPECT_EQ(RequestLogOf(m_local).size(), ServedCaseCount());
  EXPECT_EQ(RequestLogOf(m_remote), RequestLogOf(m_local));
}

TEST_F(TransportEndToEndTest, TheCgiConnectionGivesTheLocalReplies) {
  const std::vector<Reply> local = LocalReplies();
  ASSERT_EQ(local.size(), RequestCases().size());

  StorePeer peer(m_remote);
  ASSERT_GT(peer.port(), 0);
  {
    // The CGI connection uploads nothing: the books go in through the frames.
    CSocketConnection uploader(SocketSettings(m_remote));
    ASSERT_TRUE(
        uploader.Init(u"127.0.0.1", u"127.0.0.1", peer.port(), Path(m_remote, "program"), Path(m_remote, "client")));
    UploadBooks(uploader, m_remote);
  }
  orvi::test::CgiWebServer web(orvi::test::CgiProgram{ORVI_STORE_PEER,
                                                      "",
                                                      {{"ORVI_PEER_USER", m_remote.Join("user")},
                                                       {"ORVI_PEER_PORT", std::to_string(peer.port())},
                                                       {"ORVI_PEER_LOG_FOLDER", m_remote.Join("cgi_log")}}});
  std::string error;
  ASSERT_TRUE(web.Start(&error)) << error;
  CCgiSettings settings;
  settings.replyKey[15] = 2;
  settings.http.connectTimeoutMs = 5000;
  RegisterCgiConnection(settings);
  std::unique_ptr<CDataSource> connection(CDataSource::GetInstance(2));
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(connection->Init(u"", u"", 0, Path(m_remote, "program"), Path(m_remote, "client")));
  const std::string base = web.BaseUrl();
  EXPECT_EQ(LogIn(*connection, CString::FromUtf8(base.substr(0, base.size() - 1))), 11);
  const std::vector<Reply> remote = RunCases(*connection, [&peer](StoreAction action) { peer.Do(action); });
  connection.reset();
  CDataSource::SetFactory(ConnectionKind::kCgi, {});

  // A refusal reaches the CGI connection as a failed fetch.
  ASSERT_EQ(remote.size(), local.size());
  for (size_t i = 0; i < local.size(); ++i) {
    const Reply expected = local[i].status == 0 ? local[i] : Reply{status::kNoConnection, {}, {}};
    EXPECT_EQ(remote[i], expected) << RequestCases()[i].request.ToUtf8();
  }
  EXPECT_EQ(RequestLogOf(m_remote), RequestLogOf(m_local));
}

}  // namespace
