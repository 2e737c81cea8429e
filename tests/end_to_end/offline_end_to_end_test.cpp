// The offline mode end to end, on a real store folder: the start-up on a folder holding only the
// rights and the class scheme, packages written by the book tool and uploaded through the
// connection's cache, the log-in, class browsing, catalogue and full-text searches, a page with
// its hits marked, its page table and match list, the markers file, the drop of a book and the
// log-out, all through CDataSource as the reader calls it. The request log is checked line by
// line, and the store's files pass their checkers at the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/file_util.h"
#include "common/folders.h"
#include "common/letter_hex.h"
#include "common/status_codes.h"
#include "common/xml_access.h"
#include "platform/byte_order.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/utf.h"
#include "service/library/book_database_set.h"
#include "service/library/local_library.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "service/local/local_start.h"
#include "service/local/package_import.h"
#include "service/server/library_request_fixture.h"
#include "storage/containers/container_file.h"
#include "storage/tables/store_database.h"
#include "storage/tables/table_check.h"
#include "tests/end_to_end/offline_store_folder.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "tools/book_package/book_text.h"
#include "tools/book_package/package_writers.h"

namespace {

using orvi::test::SelectValues;
using Texts = std::vector<CString>;

constexpr int64_t kStartTime = orvi::test::kOfflineStartTime;

std::string ReadFile(const std::string& path) { return orvi::test::ReadOfflineFile(path); }

// The names of the files directly in the folder, sorted.
std::vector<std::string> FileNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

using orvi::test::LogLines;
using orvi::test::PageTableBytes;

class OfflineEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override { orvi::test::StartOfflineConnection(m_root, &m_connection); }
  void TearDown() override {
    m_connection.reset();
    orvi::test::ClearOfflineStart();
  }

  CString Path(const char* name) const { return CString::FromUtf8(m_root.Join(name)); }

  // Writes the fixture book as a package of the format (with the resources given) outside the
  // store, then uploads it through the cache in pieces and imports it into database 1.
  int UploadAndImport(const char* name, PackageFormat format, int kind,
                      const std::vector<CBookResource>& resources = {}) {
    const std::string bytes = orvi::test::FixtureBookPackage(m_root, name, format, resources);
    int transfer = 0;
    int file = 0;
    orvi::test::UploadToCache(*m_connection, bytes, kind, &transfer, &file);
    m_connection->BeginImport();
    const orvi::test::ServedReply waiting = SendBytes(u"request~ZPM_PING@");
    m_connection->EndImport();
    EXPECT_EQ(waiting.status, status::kStoreBusy);
    EXPECT_EQ(waiting.text, CString(CLocalConnection::kWaitingText));
    return m_connection->ImportPackage(transfer, kind, file, 1);
  }

  // The reply of a request sent for the logged-in account as the reader sends its text
  // requests (CDataSource::SendUserRequest), one second after the one before.
  orvi::test::ServedReply Send(const CString& request) {
    m_clock.Advance(1);
    orvi::test::ServedReply reply;
    reply.status = CDataSource::SendUserRequest(request, reply.type, reply.text);
    return reply;
  }
  // The reply of a request sent as the reader sends its byte requests: "user~<token>@" and the
  // request through the connection; the text is the reply's bytes read as UTF-16 (without the
  // last unit) for text replies, and the bytes themselves in *bytes.
  orvi::test::ServedReply SendBytes(const CString& request, std::vector<uint8_t>* bytes = nullptr) {
    m_clock.Advance(1);
    orvi::test::ServedReply reply;
    int length = 0;
    std::unique_ptr<BYTE[]> buffer;
    reply.status = m_connection->SendRequest(u"user~" + m_connection->GetSessionToken() + u"@" + request, reply.kind,
                                             reply.type, length, buffer);
    if (buffer && length >= 2) {
      reply.text = CString(orvi::LoadUtf16LE(buffer.get(), static_cast<size_t>(length / 2 - 1)));
    }
    if (bytes) bytes->assign(buffer.get(), buffer.get() + (buffer ? length : 0));
    return reply;
  }
  // The XML text reply of the request, checked to be served.
  CString Xml(const CString& request) {
    const orvi::test::ServedReply reply = Send(request);
    EXPECT_EQ(reply.status, 0) << request.ToUtf8();
    EXPECT_NE(LoadXmlString(reply.text.view()), nullptr) << request.ToUtf8() << "\n" << reply.text.ToUtf8();
    return reply.text;
  }

  std::string DataPath(const std::string& name) const { return m_root.Join("data/" + name); }

  // Closes the store and runs the checkers over database 1's file and every table it holds.
  void CheckStoreFiles() {
    {
      CScopedLock hold(&CBookStore::GetLock());
      GetLocalLibrary()->CloseDatabases();
    }
    const CString path = BookDatabasePath(Path("data"), BookDatabaseName(1));
    CString problem;
    EXPECT_TRUE(CheckContainerFile(path, CBookDatabaseSet::kStoreKind, &problem)) << problem.ToUtf8();
    CStoreDatabase database(CBookDatabaseSet::kStoreKind, CBookDatabaseSet::kPageCacheBytes);
    ASSERT_EQ(database.Open(path, OPEN_READ), 1);
    ASSERT_GT(database.GetTableCount(), 0);
    for (int i = 0; i < database.GetTableCount(); ++i) {
      EXPECT_TRUE(CheckStoreTable(database.GetItemStore(), database.GetTable(i)->GetRootItem(), &problem))
          << problem.ToUtf8();
    }
  }

  orvi::test::TempFolder m_root;
  orvi::test::ScopedTimeZone m_zone{"UTC"};
  orvi::ScopedFakeClock m_clock{kStartTime};
  std::unique_ptr<CLocalConnection> m_connection;
};

}  // namespace

namespace {

// The number of marked hits in a page.
int MarksIn(const CString& page) {
  int marks = 0;
  for (int at = page.Find(u"<orvi.emphersize"); at >= 0; at = page.Find(u"<orvi.emphersize", at + 1)) ++marks;
  return marks;
}

TEST_F(OfflineEndToEndTest, TheReaderFromImportToLogOut) {
  const std::vector<uint8_t> pageTable = PageTableBytes({{u"1", 0}, {u"2", 40}});
  ASSERT_EQ(UploadAndImport("lunyu", PackageFormat::kContainer, kCacheKindContainer, {{u"__PAGE_INFO", pageTable}}), 0);
  ASSERT_EQ(UploadAndImport("mengzi", PackageFormat::kPackFile, kCacheKindPackFile), 0);
  EXPECT_EQ(FileNames(DataPath("cache")), std::vector<std::string>{});
  EXPECT_EQ(FileNames(DataPath("storage/dbBook1/package")),
            (std::vector<std::string>{"P_00000000.pkg", "P_00000001.pkg2"}));

  int tokenLength = 0;
  CString token;
  ASSERT_EQ(m_connection->Login(u"reader", u"secret", CLocalConnection::kProductName, 0, 201, 1006028, tokenLength,
                                token, u""),
            11);
  const int session = m_connection->GetSessionNumber();

  // The classes: the books of a catalogue search counted per class, and the books of a class.
  const CString any = EncodeLetterHex(u"論語|孟子");
  const CString counts = Xml(u"request~ZPM_SEARCH.CLASSIFICATION@expr~" + any + u"@classify_PMWT~0@match~2@");
  EXPECT_EQ(orvi::test::ClassNumbersOf(counts), (std::map<int, CString>{{1, u"2"}, {2, u"1"}, {4, u"1"}, {19, u"1"}}))
      << counts.ToUtf8();
  const CString classics = Xml(u"request~ZPM_FTR.BOOK_LIST@expr~" + any + u"@classify_PMWT~2@");
  EXPECT_EQ(SelectValues(classics, u"/books/book/@doi"), Texts{u"lunyu"}) << classics.ToUtf8();

  // The catalogue and the full text.
  const CString catalogue =
      Xml(u"request~ZPM_SEARCH.METADATA_LIST@expr~" + EncodeLetterHex(u"孟軻") + u"@start~0@number~10@");
  EXPECT_EQ(SelectValues(catalogue, u"//item/book/metadata/@DOI"), Texts{u"mengzi"}) << catalogue.ToUtf8();
  const CString fullText =
      Xml(u"request~ZPM_FTR.ARTICLE_LIST@expr2~" + EncodeLetterHex(u"仁") + u"@match~1@context~1@start~0@number~10@");
  EXPECT_EQ(SelectValues(fullText, u"//section/@DOI"), (Texts{u"lunyu/c1", u"lunyu/c3", u"mengzi/c1", u"mengzi/c2"}))
      << fullText.ToUtf8();

  // A page with its hits marked, the book's page table and the chapter's match list.
  const CString hits = EncodeLetterHex(u"學而");
  const CString page = Xml(u"request~ZPM_DOCUMENT@doi~lunyu/c1@match~1@expr2~" + hits + u"@");
  EXPECT_EQ(MarksIn(page), 2) << page.ToUtf8();
  std::vector<uint8_t> bytes;
  const orvi::test::ServedReply table = SendBytes(u"request~ZPM_DATA@doi~lunyu/__PAGE_INFO@", &bytes);
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(bytes, pageTable);
  const orvi::test::ServedReply matches =
      SendBytes(u"request~ZPM_DOCUMENT_MATCH@doi~lunyu/c1@expr2~" + hits + u"@", &bytes);
  EXPECT_EQ(matches.status, 0);
  ASSERT_EQ(bytes.size(), 8u + 12 * 2);
  EXPECT_EQ(orvi::LoadLE32(bytes.data() + 4), 2u);

  // The markers file: the default, then a saved one fetched back.
  EXPECT_EQ(Xml(u"request~ZPM_USER_INFO.GET@"), CString(u"<markers maxid='1' />"));
  const CString markers = u"<markers maxid='3'><marker id='2' doi='lunyu/c1' title='學而'/></markers>";
  EXPECT_EQ(m_connection->SaveUserInfo(markers), 0);
  m_clock.Advance(1);
  ASSERT_EQ(m_connection->DownloadUserInfo(Path("user/reader_mark.xml")), 0);
  EXPECT_EQ(ReadUnicodeTextFile(Path("user/reader_mark.xml")), markers);

  // The drop of one book: its rows go, its package once the drop is committed (the delete
  // command's flush), and the other book stays.
  m_clock.Advance(1);
  EXPECT_EQ(m_connection->DropMetadata(u"mengzi"), 0);
  m_clock.Advance(1);
  EXPECT_EQ(m_connection->DropMetadata(u"mengzi"), status::kBadParameter);
  EXPECT_EQ(FileNames(DataPath("storage/dbBook1/package")).size(), 2u);
  EXPECT_EQ(m_connection->FlushAllWithStatus(1), 0);
  EXPECT_EQ(FileNames(DataPath("storage/dbBook1/package")), std::vector<std::string>{"P_00000000.pkg"});
  const CString after =
      Xml(u"request~ZPM_FTR.ARTICLE_LIST@expr2~" + EncodeLetterHex(u"仁") + u"@match~1@context~1@start~0@number~10@");
  EXPECT_EQ(SelectValues(after, u"//section/@DOI"), (Texts{u"lunyu/c1", u"lunyu/c3"})) << after.ToUtf8();

  // The log-out ends the session: the token no longer serves.
  m_clock.Advance(1);
  EXPECT_EQ(m_connection->Logout(11, session), 0);
  EXPECT_EQ(m_connection->Ping(11, session), status::kNotLoggedIn);
  EXPECT_EQ(Send(u"request~ZPM_PING@").status, status::kSessionTimedOut);

  // Every served request, the refused one after the log-out too; the waiting replies of the
  // uploads serve nothing and log nothing.
  EXPECT_EQ(LogLines(DataPath("log/OrviRequest-2011-03.log")),
            (Texts{
                u"127.0.0.1\t2011-03-31 12:00:03\treader\tZPM_SEARCH.CLASSIFICATION\t@expr=論語|孟子@match=2",
                u"127.0.0.1\t2011-03-31 12:00:04\treader\tZPM_FTR.BOOK_LIST\t@expr=論語|孟子",
                u"127.0.0.1\t2011-03-31 12:00:05\treader\tZPM_SEARCH.METADATA_LIST\t@expr=孟軻@start=0@number=10",
                u"127.0.0.1\t2011-03-31 12:00:06\treader\tZPM_FTR.ARTICLE_LIST"
                u"\t@expr2=仁@match=1@context=1@start=0@number=10",
                u"127.0.0.1\t2011-03-31 12:00:07\treader\tZPM_DOCUMENT\t@doi=lunyu/c1@match=1@expr2=學而",
                u"127.0.0.1\t2011-03-31 12:00:08\treader\tZPM_DATA\t@doi=lunyu/__PAGE_INFO",
                u"127.0.0.1\t2011-03-31 12:00:09\treader\tZPM_DOCUMENT_MATCH\t@doi=lunyu/c1@expr2=學而",
                u"127.0.0.1\t2011-03-31 12:00:10\treader\tZPM_USER_INFO.GET\t",
                u"127.0.0.1\t2011-03-31 12:00:10\treader\tZPM_USER_INFO.SAVE\t",  // the markers text is left out
                u"127.0.0.1\t2011-03-31 12:00:11\treader\tZPM_USER_INFO.GET\t",
                u"127.0.0.1\t2011-03-31 12:00:12\treader\tZPM_METADATA.DROP\t@metadata_doi=mengzi",
                u"127.0.0.1\t2011-03-31 12:00:13\treader\tZPM_METADATA.DROP\t@metadata_doi=mengzi",
                u"127.0.0.1\t2011-03-31 12:00:14\treader\tZPM_FTR.ARTICLE_LIST"
                u"\t@expr2=仁@match=1@context=1@start=0@number=10",
                u"127.0.0.1\t2011-03-31 12:00:16\t\tZPM_PING\t",
            }));
  EXPECT_EQ(LogLines(DataPath("log/Search-2011-03.log")),
            (Texts{u"reader\t127.0.0.1\t2011-03-31 12:00:05\t孟軻", u"reader\t127.0.0.1\t2011-03-31 12:00:06\t仁",
                   u"reader\t127.0.0.1\t2011-03-31 12:00:14\t仁"}));
  EXPECT_EQ(LogLines(DataPath("log/Browse-2011-03.log")),
            Texts{u"reader\t127.0.0.1\t2011-03-31 12:00:07\t論語\t學而第一"});
  // The session from the log-in to the log-out.
  EXPECT_EQ(ReadFile(DataPath("log/Access-2011-03.log")),
            "reader\t127.0.0.1\t2011-03-31 12:00:02\t2011-03-31 12:00:15\t13\r\n");
  CheckStoreFiles();
}

}  // namespace
