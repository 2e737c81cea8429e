/*
 * Runs StartLocalConnection over the fixture's file system and checks the status, the connection,
 * the error log and the files left behind. The LocalStartTest cases differ in the cipher file they
 * put in the user folder and in what the data folder holds beforehand. The SessionTokenReaderTest
 * cases need no connection: they load a small rights document and call the registered token reader
 * through CDataSource. The error log, the token reader and the rights database belong to the whole
 * process, so the tests release or clear those they set up themselves.
 */
#include "service/local/local_start.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "common/error_log.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "service/library/book_store.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "service/server/session_cipher.h"

namespace {

using orvi::test::WithLocalStoreFolder;

// Must match the "/user" folder given to StartLocalConnection joined with kCipherSettingsFileName;
// otherwise the start would take the file as missing.
constexpr char kCipherPath[] = "/user/cipher_settings.txt";
// Made-up keys.
constexpr char kCipherText[] =
    "framing_key = 00000000000000000000000000000001\n"
    "cgi_reply_key = 00000000000000000000000000000002\n"
    "session_key = 0f1e2d3c4b5a69788796a5b4c3d2e1f0\n"
    "pad_text = Pad.Txt!\n";

// Keeps the connection and the problem text as members, so a second Start in one test first
// destroys the connection of the one before.
class LocalStartTest : public WithLocalStoreFolder {
 protected:
  void SetUp() override {
    WithLocalStoreFolder::SetUp();
    // The folder starts without a cipher file, so a test that does not call PutCipherFile runs
    // with the random key.
    m_fs.PutFolder("/user");
    CErrorLog::GetInstance()->Open(u"/errors.log", CErrorLog::kFatal);
  }
  void TearDown() override {
    // The connection goes first, while the error log and the store folder it works on are still
    // there.
    m_connection.reset();
    CErrorLog::ReleaseInstance();
    WithLocalStoreFolder::TearDown();
  }
  void PutCipherFile(const std::string& text, uint32_t mode) {
    m_fs.PutFile(kCipherPath, text);
    // The mode is set through an open handle, after the content is in place, because the start
    // judges the mode as well as the text.
    std::unique_ptr<orvi::File> file = m_fs.Open(kCipherPath, orvi::OpenMode::kReadWrite);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->SetMode(mode));
    ASSERT_TRUE(file->Close());
  }
  int Start() {
    CLocalConnectionSettings settings;
    // Says yes to a new store, which a start on an empty data folder needs.
    settings.confirmation = [](const CString&) { return true; };
    return StartLocalConnection(u"/user", u"/program", u"/data", settings, &m_connection, &m_problem);
  }
  int LogInReader() {
    int length = 0;
    CString token;
    return m_connection->Login(u"reader", u"secret", CLocalConnection::kProductName, 0, 201, 1006028, length, token,
                               u"");
  }
  // A log file that does not exist reads as empty text, so a check that a message is absent holds
  // then too.
  std::string ErrorLog() const { return m_fs.GetFile("/errors.log").value_or(""); }

  std::unique_ptr<CLocalConnection> m_connection;
  CString m_problem;
};

TEST_F(LocalStartTest, AFreshStoreFolderStartsAndTheAccountLogsIn) {
  // 0600 lets the owner alone read and write; the same text with 0644 is refused in a later test.
  PutCipherFile(kCipherText, 0600);
  ASSERT_EQ(Start(), 0) << m_problem.ToUtf8();
  ASSERT_NE(m_connection, nullptr);
  EXPECT_EQ(CDataSource::CurrentInstance(), m_connection.get());
  for (const char* folder :
       {"/data/cache", "/data/home", "/data/package", "/data/storage/dbBook1", "/data/construct"}) {
    EXPECT_TRUE(m_fs.Exists(folder)) << folder;
  }
  EXPECT_EQ(LogInReader(), 11);
  CString type;
  CString result;
  // A 0 from each request shows that its handler was registered by the start, since this test
  // registers none itself.
  EXPECT_EQ(CDataSource::SendUserRequest(u"request~ZPM_PING@", type, result), 0);
  EXPECT_EQ(CDataSource::SendUserRequest(u"request~ZPM_SETTING.GET@", type, result), 0);
  EXPECT_TRUE(result.view().starts_with(u"<setting ")) << result;
  // The history and statistics handlers are registered too.
  EXPECT_EQ(CDataSource::SendUserRequest(u"request~ZPM_HISTORY.GET@", type, result), 0);
  EXPECT_TRUE(result.view().starts_with(u"<items total='0'>")) << result;
  EXPECT_EQ(CDataSource::SendUserRequest(u"request~ZPM_STAT@type~EDITOR_ALL@", type, result), 0);
  EXPECT_TRUE(result.view().starts_with(u"<data>")) << result;
  EXPECT_EQ(ErrorLog().find("cipher_settings"), std::string::npos) << ErrorLog();
}

TEST_F(LocalStartTest, AMissingCipherFileGivesARunOnlyKeyThatIsNeverWritten) {
  ASSERT_EQ(Start(), 0) << m_problem.ToUtf8();
  EXPECT_TRUE(HasSessionCipherSettings());
  EXPECT_FALSE(m_fs.Exists(kCipherPath));
  // The account's password is a hash: it logs in with the run's key all the same.
  EXPECT_EQ(LogInReader(), 11);
  const std::string log = ErrorLog();
  EXPECT_NE(log.find("cipher_settings.txt is missing"), std::string::npos) << log;
  // The first and the last occurrence being at the same place means the message stands there once.
  // The check before it is needed, as two searches that find nothing would also be equal.
  EXPECT_EQ(log.find("cipher_settings.txt is missing"), log.rfind("cipher_settings.txt is missing"));
}

TEST_F(LocalStartTest, ARefusedCipherFileStopsTheStartAndStaysAsItWas) {
  struct Case {
    const char* name;
    std::string text;
    uint32_t mode;
    // Each case has one thing wrong: the first has good text with a wrong mode, the second a good
    // mode with wrong text, so the status points to its cause.
    int status;
  } const cases[] = {
      {"readable by others", kCipherText, 0644, status::kSystemFileWrong},
      {"malformed content", "session_key = xyz\n", 0600, status::kSystemConfigWrong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutCipherFile(c.text, c.mode);
    // Cleared each round, so that the first case's text cannot satisfy the second case's check
    // that a problem was reported.
    m_problem.Empty();
    EXPECT_EQ(Start(), c.status);
    EXPECT_EQ(m_connection, nullptr);
    EXPECT_EQ(CDataSource::CurrentInstance(), nullptr);
    EXPECT_FALSE(m_problem.IsEmpty());
    EXPECT_FALSE(HasSessionCipherSettings());
    EXPECT_EQ(m_fs.GetFile(kCipherPath), c.text);
    // The cipher is settled before Init runs, so a refused file must leave the data folder without
    // the store's folders.
    EXPECT_FALSE(m_fs.Exists("/data/cache"));
  }
}

// A folder that holds books' packages but no database file is never offered a new empty store,
// whose yes would throw the books away; without them it is.
TEST_F(LocalStartTest, AFolderWithPackagesButNoDatabaseIsNeverOfferedANewStore) {
  // Each path is tried alone: packages of either database, both package suffixes, an image, a
  // loose package, and files left under construct and its failed folder.
  for (const char* file :
       {"/data/storage/dbBook1/package/P_00000000.pkg", "/data/storage/dbBook2/package/P_00000003.pkg2",
        "/data/storage/dbBook1/package/P_00000000.image", "/data/package/loose.pkg",
        "/data/construct/dbBook1_P_00000000.pkg", "/data/construct/failed/dbBook1_P_00000001.pkg"}) {
    SCOPED_TRACE(file);
    m_fs.PutFile(file, "a book");
    bool asked = false;
    CLocalConnectionSettings settings;
    // Notes the question and answers yes with the same expression, so a store wrongly offered
    // would also be made and show up in the file check below.
    settings.confirmation = [&asked](const CString&) { return asked = true; };
    EXPECT_EQ(StartLocalConnection(u"/user", u"/program", u"/data", settings, &m_connection, &m_problem),
              status::kWrongDataPath);
    EXPECT_FALSE(asked);
    EXPECT_NE(m_problem.Find(u"dbBook1.storage: missing"), -1) << m_problem.ToUtf8();
    EXPECT_FALSE(m_fs.Exists("/data/storage/dbBook1/dbBook1.storage"));
    // Removed before the next round, so that one file at a time has to prevent the offer and the
    // last Start finds no package at all.
    EXPECT_TRUE(m_fs.Delete(file).ok());
  }
  ASSERT_EQ(Start(), 0) << m_problem.ToUtf8();
  EXPECT_TRUE(m_fs.Exists("/data/storage/dbBook1/dbBook1.storage"));
}

TEST(SessionTokenReaderTest, TheConnectionReadsTokensThroughTheRegisteredReader) {
  // The lock is held while the reader takes it again on this same thread, so the store lock has to
  // allow nested locking.
  CScopedLock hold(&CBookStore::GetLock());
  orvi::test::ScopedServerSettings settings;
  CXmlDocumentPtr rights = CXmlDocument::ParseText(
      u"<rights><users><user id='5' name='Li' client='1' group='201'/>"
      u"</users></rights>");
  ASSERT_TRUE(rights);
  CRightsDatabase::GetInstance()->LoadDocument(*rights);
  RegisterSessionTokenParser();
  // The 5 that comes back is the user's id, which stands both in the token and in the rights
  // document.
  EXPECT_EQ(CDataSource::CheckSessionToken(MakeSessionToken(u"Li", 5, 12, CLocalConnection::kLocalAddress)), 5);
  EXPECT_EQ(CDataSource::CheckSessionToken(u"nonsense"), status::kBadParameter);
  CDataSource::SetSessionTokenParser(nullptr);
  CRightsDatabase::Release();
}

// Counts the rights database's operations run without the store lock.
std::atomic<int> g_unlockedRightsCalls{0};
// Returns true in either case, so a call made without the lock shows up in the counter and not in
// the result.
bool CountUnlockedRightsCall() {
  if (!CBookStore::IsLockHeld()) ++g_unlockedRightsCalls;
  return true;
}

// Tokens are read from any thread: the reader looks the account up under the store lock.
TEST(SessionTokenReaderTest, AThreadWithoutTheStoreLockReadsUnderIt) {
  orvi::test::ScopedServerSettings settings;
  CXmlDocumentPtr rights =
      CXmlDocument::ParseText(u"<rights><users><user id='5' name='Li' client='1'/></users></rights>");
  ASSERT_TRUE(rights);
  {
    // Held for the load only. It must be free again before the token is read, or the test could
    // not tell whether the reader takes the lock itself.
    CScopedLock hold(&CBookStore::GetLock());
    CRightsDatabase::GetInstance()->LoadDocument(*rights);
  }
  g_unlockedRightsCalls = 0;
  // Set after the load and the reset to zero, so the count covers what the token check does.
  CRightsDatabase::SetLockCheck(&CountUnlockedRightsCall);
  RegisterSessionTokenParser();
  EXPECT_EQ(CDataSource::CheckSessionToken(MakeSessionToken(u"Li", 5, 12, CLocalConnection::kLocalAddress)), 5);
  EXPECT_EQ(g_unlockedRightsCalls, 0);
  CDataSource::SetSessionTokenParser(nullptr);
  // Taken out before Release, which runs here without the store lock.
  CRightsDatabase::SetLockCheck(nullptr);
  CRightsDatabase::Release();
}

}  // namespace
