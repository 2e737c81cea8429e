// The sample library made by the set-up from the committed excerpt of chinese-poetry
// (tests/fixtures/chinese_poetry/): the store, the account the reader logs in with, the books
// found by the reader's own requests, and a second run that completes only what is missing.
#include "tools/sample_library/sample_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/file_util.h"
#include "common/private_file.h"
#include "common/status_codes.h"
#include "common/xml_access.h"
#include "platform/gui/gui_application.h"
#include "service/local/local_connection_fixture_for_tests.h"
#include "service/local/local_start.h"
#include "service/local/offline_account.h"
#include "service/server/account_password.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/test_files.h"
#include "tests/support/test_paths.h"
#include "ui/app/reader_app.h"
#include "ui/platform/message_sink.h"

namespace {

using orvi::test::ReadFileBytes;

class SampleLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    std::filesystem::copy(orvi::test::SourceDir() + "/tests/fixtures/chinese_poetry", m_root.Join("package"),
                          std::filesystem::copy_options::recursive);
    std::filesystem::create_directories(m_root.Join("program/xslt"));
    m_folders = {Path("package/"), Path("data/"), Path("home/Dorat_OrviReader/"), Path("program/")};
  }
  void TearDown() override { orvi::test::ClearOfflineStart(); }

  CString Path(const char* name) const { return CString::FromUtf8(m_root.Join(name)); }

  int Build(CSampleLibraryReport* report) {
    CString problem;
    const int status = BuildSampleLibrary(m_folders, report, &problem);
    EXPECT_EQ(problem.IsEmpty(), status == 0) << problem.ToUtf8();
    return status;
  }

  // Logs in as the reader does with the account file's credentials, then asks the store for
  // each book's record as the e-book import does; the books found, by title.
  std::vector<CString> BooksFoundByTheReader() {
    std::unique_ptr<CLocalConnection> connection;
    CLocalConnectionSettings settings;
    EXPECT_EQ(StartLocalConnection(m_folders.profileFolder, m_folders.programFolder, m_folders.dataFolder, settings,
                                   &connection),
              0);
    COfflineAccount account;
    EXPECT_EQ(LoadOfflineAccount(m_folders.profileFolder, &account), 0);
    int length = 0;
    CString token;
    EXPECT_GT(connection->Login(account.name, account.password, kProductId, 0, kLocalAccountGroup, kClientVersion,
                                length, token, CString()),
              0);
    std::vector<CString> titles;
    for (const char16_t* doi : {u"lunyu", u"shijing", u"tangshi300"}) {
      CString reply;
      EXPECT_EQ(CDataSource::Request(u"request~ZPM_METADATA@template~XML@metadata_doi~" + CString(doi) + u"@", reply),
                0);
      const CXmlDocumentPtr record = LoadXmlString(reply.view());
      if (record) titles.push_back(SelectNodeText(record->GetDocumentElement(), u"//metadata/title"));
    }
    connection.reset();
    return titles;
  }

  orvi::test::TempFolder m_root;
  orvi::test::ScopedVariable m_home{"USERPROFILE", m_root.Join("home").c_str()};
  CSampleLibraryFolders m_folders;
};

TEST_F(SampleLibraryTest, TheReaderLogsInAndFindsTheBooks) {
  CSampleLibraryReport report;
  ASSERT_EQ(Build(&report), 0);
  EXPECT_EQ(report.booksImported, 3);
  EXPECT_TRUE(report.accountMade);

  COfflineAccount account;
  ASSERT_EQ(LoadOfflineAccount(m_folders.profileFolder, &account), 0);
  EXPECT_TRUE(IsPrivateFile(m_folders.profileFolder + kOfflineAccountFileName));
  EXPECT_GE(account.password.GetLength(), 20);
  // The store keeps a hash of the password, never the password.
  const CXmlDocumentPtr rights = LoadXmlFile(m_folders.dataFolder + u"rights.xml");
  ASSERT_NE(rights, nullptr);
  const CXmlNode user = rights->SelectSingleNode(u"//users/user[@name='" + account.name + u"']");
  ASSERT_TRUE(user);
  EXPECT_EQ(user.GetAttribute(u"group"), CString(u"201"));
  EXPECT_TRUE(IsHashedPasswordForm(user.GetAttribute(u"password")));
  EXPECT_EQ(ReadFileBytes(m_root.Join("data/rights.xml")).find(account.password.ToUtf8()), std::string::npos);

  EXPECT_EQ(BooksFoundByTheReader(), (std::vector<CString>{u"論語", u"詩經", u"唐詩三百首"}));
  EXPECT_EQ(ReadFileBytes(m_root.Join("data/LICENSE.chinese-poetry")),
            ReadFileBytes(orvi::test::SourceDir() + "/tests/fixtures/chinese_poetry/LICENSE"));
}

TEST_F(SampleLibraryTest, ASecondRunCompletesOnlyWhatIsMissing) {
  CSampleLibraryReport report;
  ASSERT_EQ(Build(&report), 0);
  const std::string accountFile = m_root.Join("home/Dorat_OrviReader/offline_account.xml");
  const std::string firstAccount = ReadFileBytes(accountFile);

  // Complete: no package file is read (the package is gone), nothing changes.
  std::filesystem::remove_all(m_root.Join("package"));
  ASSERT_EQ(Build(&report), 0);
  EXPECT_EQ(report.booksImported, 0);
  EXPECT_FALSE(report.accountMade);
  EXPECT_EQ(ReadFileBytes(accountFile), firstAccount);

  // A lost account file: the account gets a new password, which logs in.
  std::filesystem::remove(accountFile);
  ASSERT_EQ(Build(&report), 0);
  EXPECT_TRUE(report.accountMade);
  EXPECT_NE(ReadFileBytes(accountFile), firstAccount);
  EXPECT_EQ(BooksFoundByTheReader().size(), 3u);
}

// A second library takes the account of the file: the first one keeps logging in.
TEST_F(SampleLibraryTest, ASecondLibraryKeepsTheAccountFileAndTheFirstLibrary) {
  CSampleLibraryReport report;
  ASSERT_EQ(Build(&report), 0);
  const std::string accountFile = m_root.Join("home/Dorat_OrviReader/offline_account.xml");
  const std::string firstAccount = ReadFileBytes(accountFile);
  const CString firstLibrary = m_folders.dataFolder;

  m_folders.dataFolder = Path("second/");
  ASSERT_EQ(Build(&report), 0);
  EXPECT_FALSE(report.accountMade);
  EXPECT_EQ(ReadFileBytes(accountFile), firstAccount);
  EXPECT_EQ(BooksFoundByTheReader().size(), 3u);
  m_folders.dataFolder = firstLibrary;
  EXPECT_EQ(BooksFoundByTheReader().size(), 3u);
}

// An account file that cannot be used is refused by name and kept for the user to mend.
TEST_F(SampleLibraryTest, AnUnusableAccountFileIsRefusedAndKept) {
  CSampleLibraryReport report;
  ASSERT_EQ(Build(&report), 0);
  const std::string accountFile = m_root.Join("home/Dorat_OrviReader/offline_account.xml");
  for (const char* damage : {"\x13\x99 random bytes", "<offline_account name=\"reader\"/>"}) {
    SCOPED_TRACE(damage);
    ASSERT_TRUE(orvi::test::WriteFileBytes(accountFile, damage));
    const std::string rights = ReadFileBytes(m_root.Join("data/rights.xml"));
    CString problem;
    EXPECT_EQ(BuildSampleLibrary(m_folders, &report, &problem), status::kSystemConfigWrong);
    EXPECT_NE(problem.Find(CString::FromUtf8(accountFile)), -1) << problem.ToUtf8();
    EXPECT_EQ(ReadFileBytes(accountFile), damage);
    EXPECT_EQ(ReadFileBytes(m_root.Join("data/rights.xml")), rights);
  }
}

TEST_F(SampleLibraryTest, ADamagedPackageFileStopsAtItsBookWithItsName) {
  for (const char* damage : {"{\"no\": \"poems\"}", "[{\"title\": \"x\", \"content\": ", ""}) {
    SCOPED_TRACE(damage);
    std::filesystem::remove_all(m_root.Join("data"));
    std::ofstream(m_root.Join("package/dist/shijing/shijing.json"), std::ios::trunc) << damage;
    SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    CSampleLibraryReport report;
    CString problem;
    EXPECT_EQ(BuildSampleLibrary(m_folders, &report, &problem), status::kBadParameter);
    EXPECT_NE(problem.Find(u"shijing.json"), -1) << problem.ToUtf8();
    EXPECT_EQ(report.booksImported, 1);  // the Analects, before it
    orvi::test::ClearOfflineStart();
  }
}

// The reader's own offline start-up, on the real local connection, over a library of the tool:
// the account file logs in, and the exit logs out.
TEST_F(SampleLibraryTest, TheReaderStartsOfflineOnIt) {
  CSampleLibraryReport report;
  ASSERT_EQ(Build(&report), 0);
  orvi::test::ClearOfflineStart();
  EnsureGuiApplication();
  std::vector<CString> messages;
  ScopedMessagePresenter boxes([&](const CString& text, UINT) {
    messages.push_back(text);
    return IDOK;
  });
  orvi::test::ScopedVariable dataFolder{"ORVI_DATA_DIR", m_root.Join("data/").c_str()};
  class CWindowless : public CAppShell {
    bool RunLoginDialog(COrviReaderApp&) override { return false; }
    bool CreateMainWindow(COrviReaderApp&) override { return true; }
  } shell;
  {
    COrviReaderApp app(StartMode::kOffline, &shell);
    ASSERT_TRUE(app.InitInstance()) << (messages.empty() ? "" : messages[0].ToUtf8());
    EXPECT_EQ(app.GetDataFolder(), m_folders.dataFolder);
    EXPECT_EQ(app.GetUserGroup(), kLocalAccountGroup);
    EXPECT_GT(app.GetUserId(), 0);
    EXPECT_EQ(app.ExitInstance(), 0);
  }
  EXPECT_TRUE(messages.empty());
}

}  // namespace
