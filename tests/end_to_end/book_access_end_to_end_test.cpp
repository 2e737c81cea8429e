// Who reads what of a book in the offline mode: every request that reaches a book, sent with
// no session, by an account that sees every class and by one whose client sees only 子部, on
// a real store folder with a container package (論語, 經部, with pictures and a page table) and
// a pack file (孟子, 子部/儒家類).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/letter_hex.h"
#include "common/status_codes.h"
#include "platform/clock.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "service/local/local_start.h"
#include "service/local/package_import.h"
#include "service/server/account_password.h"
#include "service/server/library_request_fixture.h"
#include "service/server/server_reply.h"
#include "tests/end_to_end/offline_store_folder.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::ServedReply;

constexpr char kPicture[] = "BM picture";
constexpr char kGlyph[] = "BM glyph";

class BookAccessEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    orvi::test::WriteOfflineFolders(m_root);
    ASSERT_FALSE(HasFatalFailure());
    // "second" moves to a client that sees 子部 (class 4) only.
    std::string rights = orvi::test::ReadOfflineFile(m_root.Join("data/rights.xml"));
    const std::string utf8 = CString(orvi::LoadUtf16LE(rights.data() + 2, rights.size() / 2 - 1)).ToUtf8();
    std::string narrowed = utf8;
    narrowed.replace(narrowed.find("<user id=\"13\" client=\"1\""), 24, "<user id=\"13\" client=\"2\"");
    narrowed.replace(narrowed.find("</clients>"), 10,
                     "<client id=\"2\" name=\"Zi\" access=\"1\" maxUser=\"5\" classify=\"4\">"
                     "<ip sub=\"\" start=\"127.0.0.1\" end=\"127.0.0.1\"/></client></clients>");
    orvi::test::WriteOfflineFile(m_root.Join("data/rights.xml"),
                                 orvi::test::UnicodeFileBytes(CString::FromUtf8(narrowed).view()));
    CLocalConnectionSettings settings;
    settings.confirmation = [](const CString&) { return true; };
    CString problem;
    ASSERT_EQ(StartLocalConnection(Path("user"), Path("program"), Path("data"), settings, &m_connection, &problem), 0)
        << problem.ToUtf8();
    const std::vector<CBookResource> pictures = {
        {u"fig1", {kPicture, kPicture + sizeof(kPicture) - 1}},
        {u"__GAIJI0001", {kGlyph, kGlyph + sizeof(kGlyph) - 1}},
        {u"__PAGE_INFO", orvi::test::PageTableBytes({{u"1", 0}})},
    };
    Import("lunyu", PackageFormat::kContainer, kCacheKindContainer, pictures);
    Import("mengzi", PackageFormat::kPackFile, kCacheKindPackFile, {});
  }
  void TearDown() override {
    m_connection.reset();
    orvi::test::ClearOfflineStart();
  }

  CString Path(const char* name) const { return CString::FromUtf8(m_root.Join(name)); }

  void Import(const char* name, PackageFormat format, int kind, const std::vector<CBookResource>& resources) {
    const std::string bytes = orvi::test::FixtureBookPackage(m_root, name, format, resources);
    int transfer = 0;
    int file = 0;
    orvi::test::UploadToCache(*m_connection, bytes, kind, &transfer, &file);
    ASSERT_EQ(m_connection->ImportPackage(transfer, kind, file, 1), 0) << name;
  }
  // The session of the account (password "secret") as the connection's own, the one before it
  // logged out: the offline mode holds one session at a time. An empty user logs out only.
  void UseAccount(const CString& user) {
    if (user == m_user) return;
    if (m_connection->GetUserId() > 0)
      m_connection->Logout(m_connection->GetUserId(), m_connection->GetSessionNumber());
    m_user = user;
    m_token.Empty();
    if (user.IsEmpty()) return;
    int length = 0;
    ASSERT_GT(
        m_connection->Login(user, u"secret", CLocalConnection::kProductName, 0, 201, 1006028, length, m_token, u""), 0)
        << user.ToUtf8();
  }
  // The request sent in the session of the account, or with no token for an empty user; the
  // reply as text: UTF-16 for the text kinds, a unit a byte for the others.
  ServedReply Send(const CString& user, const CString& request) {
    UseAccount(user);
    m_clock.Advance(1);
    ServedReply reply;
    int length = 0;
    std::unique_ptr<BYTE[]> buffer;
    const CString text = m_token.IsEmpty() ? request : u"user~" + m_token + u"@" + request;
    reply.status = m_connection->SendRequest(text, reply.kind, reply.type, length, buffer);
    if (buffer && length > 0) {
      const bool bytes = reply.kind >= ReplyKind::kTiff && reply.kind <= ReplyKind::kBinary;
      reply.text = bytes ? CString(std::u16string(buffer.get(), buffer.get() + length))
                         : CString(orvi::LoadUtf16LE(buffer.get(), static_cast<size_t>(length / 2 - 1)));
    }
    return reply;
  }
  // True when the request is answered with a body that is not the empty answer of a refusal.
  bool Served(const CString& user, const CString& request) {
    const ServedReply reply = Send(user, request);
    return reply.status == 0 && !reply.text.IsEmpty() && reply.text.Find(u"notfind") < 0;
  }

  orvi::test::TempFolder m_root;
  orvi::test::ScopedTimeZone m_zone{"UTC"};
  orvi::ScopedFakeClock m_clock{orvi::test::kOfflineStartTime};
  std::unique_ptr<CLocalConnection> m_connection;
  CString m_user;
  CString m_token;
};

// The account of every class, the account of 子部 only, and no session.
constexpr char16_t kEveryClass[] = u"reader";
constexpr char16_t kOnlyZi[] = u"second";
constexpr char16_t kNoSession[] = u"";

// Without a session only a book's pictures are given: its chapters, pages, record, manifest,
// table of contents and page table need a session, whatever case the name is asked in.
TEST_F(BookAccessEndToEndTest, WithoutASessionDataGivesPicturesOnly) {
  const struct {
    const char16_t* doi;
    bool served;
  } cases[] = {
      {u"lunyu/fig1", true},       {u"lunyu/__GAIJI0001", true},
      {u"lunyu/fig1#0", false},    {u"lunyu/c1", false},
      {u"lunyu/C1", false},        {u"mengzi/c1", false},
      {u"lunyu/metadata", false},  {u"mengzi/Metadata", false},
      {u"lunyu/manifest", false},  {u"lunyu/__PAGE_INFO", false},
      {u"lunyu/__TOC", false},     {u"lunyu/__OKB.TYPE", false},
      {u"lunyu/c1:p1", false},     {u"lunyu", false},
      {u"nosuchbook/fig1", false},
  };
  for (const auto& c : cases) {
    const CString request = u"request~ZPM_DATA@template~XML@doi~" + CString(c.doi) + u"@";
    EXPECT_EQ(Served(kNoSession, request), c.served) << CString(c.doi).ToUtf8();
  }
  EXPECT_EQ(Send(kNoSession, u"request~ZPM_DATA@template~XML@doi~lunyu/fig1@").text, CString::FromUtf8(kPicture));
  // With a session the account reads every entry of a book of its classes.
  for (const char16_t* doi : {u"lunyu/c1", u"lunyu/manifest", u"lunyu/__PAGE_INFO", u"lunyu/fig1"}) {
    EXPECT_TRUE(Served(kEveryClass, u"request~ZPM_DATA@doi~" + CString(doi) + u"@")) << CString(doi).ToUtf8();
  }
}

// Every request that reaches a book, for 論語 (經部) and 孟子 (子部): the account of every class
// reads both, the account of 子部 only 孟子, and without a session neither.
TEST_F(BookAccessEndToEndTest, EveryRequestOfABookIsNarrowedToTheAccountsClasses) {
  const auto requests = [](const CString& book) {
    return std::vector<CString>{
        u"request~ZPM_DATA@doi~" + book + u"/c1@",
        u"request~ZPM_DOCUMENT@template~XML@doi~" + book + u"/c1@",
        u"request~ZPM_PAGE@template~XML@doi~" + book + u"/c1@",
        u"request~ZPM_TOC@doi~" + book + u"@",
        u"request~ZPM_METADATA@template~XML@metadata_doi~" + book + u"@",
        u"request~ZPM_DOCUMENT_MATCH@doi~" + book + u"/c1@expr2~" + EncodeLetterHex(u"子") + u"@",
    };
  };
  for (const char16_t* book : {u"lunyu", u"mengzi"}) {
    for (const CString& request : requests(book)) {
      SCOPED_TRACE(request.ToUtf8());
      EXPECT_TRUE(Served(kEveryClass, request));
      EXPECT_EQ(Served(kOnlyZi, request), CString(book) == u"mengzi");
      EXPECT_FALSE(Served(kNoSession, request));
    }
  }
}

// A book's class is told only to an account that may read the book.
TEST_F(BookAccessEndToEndTest, ClassIdTellsOnlyTheClassesOfTheAccount) {
  const auto classId = [&](const CString& user, const char16_t* doi) {
    return Send(user, u"request~ZPM_CLASS_ID@doi~" + CString(doi) + u"@classType~PMWT@").text;
  };
  EXPECT_EQ(classId(kEveryClass, u"lunyu"), u"2");
  EXPECT_EQ(classId(kEveryClass, u"mengzi/c1"), u"19");
  EXPECT_EQ(classId(kOnlyZi, u"lunyu"), u"0");
  EXPECT_EQ(classId(kOnlyZi, u"lunyu/c1"), u"0");
  EXPECT_EQ(classId(kOnlyZi, u"mengzi"), u"19");
}

}  // namespace
