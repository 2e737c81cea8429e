/*
 * Runs the application object through InitInstance and ExitInstance against a scripted connection,
 * then checks what it left behind. The fixture fills a scratch program folder and scripts the
 * server's replies, and the environment it derives from points start-up at scratch folders and
 * records message boxes. An offline test passes ConnectFake as the connector, while a network one
 * gets its connection from the recording shell's login. Evidence comes from three places: the
 * fake's ordered call list, m_messages, and the files in the scratch home folder. Replies must be
 * scripted before InitInstance, and checks on exit traffic must read the calls after ExitInstance.
 */
#include "ui/app/reader_app.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "common/error_text.h"
#include "common/file_util.h"
#include "common/status_codes.h"
#include "common/xml_access.h"
#include "page/xml_attribute_file.h"
#include "platform/file_system.h"
#include "platform/gui/gui_application.h"
#include "service/local/offline_account.h"
#include "tests/support/read_only_file_system.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/test_paths.h"
#include "ui/app/start_up_test_environment.h"
#include "ui/history/history_list.h"
#include "ui/platform/fake_data_source.h"
#include "ui/platform/message_sink.h"

namespace {

namespace fs = std::filesystem;
using Texts = std::vector<CString>;
using namespace std::string_literals;

// The windows as start-up sees them: a login dialog that logs in on a fake and a main frame
// that only counts.
class CRecordingShell : public CAppShell {
 public:
  // The group passed to both Login and AdoptLogin; the account-kinds test changes it per case.
  int loginGroup = 201;
  bool windowResult = true;
  int windowsMade = 0;

  // The log-in happens here and its id goes through AdoptLogin. Offline, the connector only opens
  // the connection and the application logs in itself.
  bool RunLoginDialog(COrviReaderApp& app) override {
    std::unique_ptr<CDataSource> connection(CDataSource::GetInstance(1));
    int tokenLength = 0;
    CString token;
    const int id = connection->Login(u"scholar", u"pw", kProductId, 0, loginGroup, kClientVersion, tokenLength, token,
                                     u"127.0.0.2");
    app.AdoptLogin(std::move(connection), id, loginGroup);
    return true;
  }
  bool CreateMainWindow(COrviReaderApp&) override {
    // Counted before the result is returned, so a window that "cannot be made" still shows as one
    // attempt.
    ++windowsMade;
    return windowResult;
  }
};

// The offline connection as start-up would open it, over the fake.
std::unique_ptr<CDataSource> ConnectFake(const COfflineFolders& folders, CString*) {
  // Only Init runs here, so the Login in the recorded calls is the application's own.
  std::unique_ptr<CDataSource> connection(CDataSource::GetInstance(0));
  if (!connection->Init(u"127.0.0.1", u"127.0.0.1", folders.port, folders.programFolder, folders.dataFolder)) {
    // Null reports the failure to start-up; the CString parameter stays untouched, so the message
    // shown has no added detail.
    return nullptr;
  }
  return connection;
}

// Binary mode keeps the byte-order mark and the zero bytes of UTF-16 text. A file that does not
// open gives an empty string.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The environment base is constructed first, so the scratch folders and variables exist before
// SetUp copies into them.
class ReaderAppTest : public ::testing::Test, protected CStartUpTestEnvironment {
 protected:
  static void SetUpTestSuite() { EnsureGuiApplication(); }

  void SetUp() override {
    const fs::path source(orvi::test::SourceDir());
    fs::create_directories(m_program.Join("etc"));
    fs::create_directories(m_program.Join("data/html"));
    // The source tree's own templates and texts, so the tests run on the settings a first start
    // would copy into the profile.
    for (const char* file : {"config.xml", "etc/context.xml", "etc/version.xml", "etc/reader.xml"}) {
      fs::copy_file(source / file, m_program.Join(file));
    }
    std::ofstream(m_program.Join("data/html/blank.htm")) << "<html></html>";
    std::ofstream(m_program.Join("data/html/result.css")) << "body {}";
    // This marker, D/1:2, is followed through the tests: it comes down here and must go up again
    // in SaveUserInfo or survive in the kept file.
    m_fake.Script().ScriptReply(u"request~ZPM_USER_INFO.GET@",
                                CFakeReply::Text(u"<markers maxid='4'><article id='D/1:2'/></markers>"));
    // The two limits come from different replies, 80 from the settings and 12 from the user
    // record, so a mix-up of the two requests would show.
    m_fake.Script().ScriptReply(u"request~ZPM_SETTING.GET@", CFakeReply::Text(u"<setting copyLimit='80'/>"));
    m_fake.Script().ScriptReply(u"request~ZPM_USER.GET@", CFakeReply::Text(u"<record><user copyTimeLimit='12'/>"
                                                                           u"</record>"));
    m_fake.Script().ScriptReply(u"request~ZPM_LOGOUT@", CFakeReply::Text(u"<success/>"));
  }

  // Creates the profile folder itself, because the account is saved before start-up has run. The
  // folder therefore exists without a config.xml, and the first start must still copy the
  // templates.
  void SetUpOfflineAccount() {
    fs::create_directories(m_home.Join("Dorat_OrviReader"));
    ASSERT_TRUE(SaveOfflineAccount(Profile(), {u"reader", u"s3cret"}));
  }
  // Ends in a slash, so file names are appended directly.
  CString Profile() const { return CString::FromUtf8(m_home.Join("Dorat_OrviReader/")); }
  std::string ProfileFile(const std::string& name) const { return m_home.Join("Dorat_OrviReader/" + name); }
  // Reads the file on disk, not the application's members, so it shows what was really written at
  // that moment.
  CString ConfigAttribute(const char16_t* name) const {
    return ReadXmlFileAttribute(Profile() + u"config.xml", u"//config", name);
  }

  // The application keeps a plain pointer to the shell; as a fixture member it outlives the
  // applications that the tests create as locals.
  CRecordingShell m_shell;
};

// Compares the complete call list, so an additional, missing or reordered request fails. The
// fake's log-in yields user id 1, hence user_id~1 in the request and the folder U_000001.
TEST_F(ReaderAppTest, OfflineStartAndExitSendTheirRequestsInOrder) {
  SetUpOfflineAccount();
  const CString program = CString::FromUtf8(m_program.path() + "/");
  const CString data = CString::FromUtf8(m_data.path() + "/");
  {
    COrviReaderApp app(StartMode::kOffline, &m_shell, ConnectFake);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(m_shell.windowsMade, 1);
    // The member starts at 950, so 936 shows that start-up has set it; the environment's locale is
    // zh_CN.
    EXPECT_EQ(app.GetCodePage(), 936);
    EXPECT_EQ(app.GetAccountValues().copyLimit, 80);
    EXPECT_EQ(app.GetAccountValues().copyTimeLimit, 12);
    EXPECT_EQ(app.GetProductText(), u"栖文阅读器 1.6");
    // The flag is 1 on disk while the session runs and 0 again after the exit.
    EXPECT_EQ(ConfigAttribute(u"reader_session"), u"1");
    // 48 is 32 + 16, so both keys are expected: bit 32 gives context~1@ and bit 16 gives match~1@.
    // The same 48 must be found in context.xml after the exit.
    app.SetSearchOptions(48);
    EXPECT_EQ(app.GetMatchOptions(), u"context~1@match~1@");
    EXPECT_EQ(app.ExitInstance(), 0);
  }
  // The markers go up before the log-out, while the session is still open. They are uploaded
  // although nothing changed them, with the text as it was downloaded.
  EXPECT_EQ(
      m_fake.Script().Calls(),
      (Texts{u"Init(127.0.0.1,127.0.0.1,8000," + program + u"," + data + u")",
             u"Login(reader,s3cret,OrviWendmark-1.0,0,201,1006028,)", u"SendRequest(user~T@request~ZPM_USER_INFO.GET@)",
             u"SendRequest(user~T@request~ZPM_SETTING.GET@)", u"SendRequest(user~T@request~ZPM_USER.GET@user_id~1@)",
             u"SaveUserInfo(<markers maxid='4'><article id='D/1:2'/></markers>)",
             u"SendRequest(=user~T@request~ZPM_LOGOUT@encoding~utf16@)"}));
  EXPECT_TRUE(m_messages.empty());
  // The uploaded markers are not kept; the settings are written back.
  EXPECT_FALSE(fs::exists(ProfileFile("U_000001/reader_mark.xml")));
  EXPECT_EQ(ConfigAttribute(u"reader_session"), u"0");
  EXPECT_EQ(ReadXmlFileAttribute(Profile() + u"context.xml", u"//reader/reader_setting", u"option"), u"48");
  for (const char* file : {"config.xml", "context.xml"}) {
    const std::string bytes = ReadBytes(ProfileFile(file));
    // The s suffix makes a std::string with its embedded zeros; a plain literal would end at the
    // first zero, after the "<". The bytes are the FF FE mark and then "<?xml" in little-endian
    // UTF-16.
    EXPECT_TRUE(bytes.starts_with("\xFF\xFE<\0?\0x\0m\0l\0"s)) << file;
    // No declared encoding to contradict the byte-order mark.
    EXPECT_EQ(bytes.find("e\0n\0c\0o\0d\0i\0n\0g\0"s), std::string::npos) << file;
  }
}

TEST_F(ReaderAppTest, StartUpLoadsBothHistoriesOfTheUserFolderAndExitDropsThem) {
  SetUpOfflineAccount();
  fs::create_directories(ProfileFile("U_000001"));
  // Only the reading history gets a file; the search history has none and must load as empty
  // instead of failing.
  ASSERT_EQ(WriteUnicodeTextFile(CString::FromUtf8(ProfileFile("U_000001/history_d.xml")),
                                 u"<items><item id='7' type='3' title='t' classify='t' condition='' /></items>"),
            1);
  COrviReaderApp app(StartMode::kOffline, &m_shell, ConnectFake);
  ASSERT_TRUE(app.InitInstance());
  EXPECT_EQ(CHistoryList::GetInstance(kReadingHistory)->GetItemId(0), 7);
  EXPECT_EQ(CHistoryList::GetInstance(kSearchHistory)->GetCount(), 0);
  // A change goes to the user's file.
  EXPECT_EQ(CHistoryList::GetInstance(kSearchHistory)->Add(HISTORY_BIBLIOGRAPHIC, u"<c/>", u"s"), 1);
  EXPECT_TRUE(fs::exists(ProfileFile("U_000001/history_s.xml")));
  EXPECT_EQ(app.ExitInstance(), 0);
  // The lists are reached through GetInstance and not through the application, so the exit has to
  // empty them or a later session would see this user's items.
  EXPECT_EQ(CHistoryList::GetInstance(kReadingHistory)->GetCount(), 0);
  // Keeps the shared lists from carrying over into the next test.
  CHistoryList::ReleaseInstances();
}

// The first block is a first start; the second runs over the files it left, with one deleted and
// one given wider permissions.
TEST_F(ReaderAppTest, FirstStartCopiesTheTemplatesAndASecondCopiesNothing) {
  SetUpOfflineAccount();
  const char* copied[] = {"config.xml", "context.xml", "html/blank.htm", "html/result.css"};
  {
    COrviReaderApp app(StartMode::kOffline, &m_shell, ConnectFake);
    ASSERT_TRUE(app.InitInstance());
    app.ExitInstance();
  }
  struct stat config {};
  // The mask 0777 below drops the file-type bits of st_mode and leaves the permissions.
  ASSERT_EQ(stat(ProfileFile("config.xml").c_str(), &config), 0);
  EXPECT_EQ(config.st_mode & 0777, 0600u);  // it holds the user name and session
  std::map<std::string, fs::file_time_type> times;
  for (const char* file : copied) {
    ASSERT_TRUE(fs::exists(ProfileFile(file))) << file;
    times[file] = fs::last_write_time(ProfileFile(file));
  }
  // A user's own changes survive; missing html files are not copied while blank.htm is there.
  fs::remove(ProfileFile("html/result.css"));
  // Widened on purpose: the second start must bring the mode back to 0600 even though it does not
  // copy the file again.
  ASSERT_EQ(chmod(ProfileFile("config.xml").c_str(), 0644), 0);
  {
    COrviReaderApp app(StartMode::kOffline, &m_shell, ConnectFake);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(fs::exists(ProfileFile("html/result.css")));
    // The time of config.xml is not compared, because each start writes the session flag into it.
    EXPECT_EQ(fs::last_write_time(ProfileFile("context.xml")), times["context.xml"]);
    EXPECT_EQ(fs::last_write_time(ProfileFile("html/blank.htm")), times["html/blank.htm"]);
    ASSERT_EQ(stat(ProfileFile("config.xml").c_str(), &config), 0);
    EXPECT_EQ(config.st_mode & 0777, 0600u);
    app.ExitInstance();
  }
}

// Both variables are cleared, so neither can supply the folder. No offline account is saved here,
// since that would itself put files in the home folder that must stay empty.
TEST_F(ReaderAppTest, WithoutAHomeFolderStartUpSaysSoAndWritesNothing) {
  orvi::test::ScopedVariable noProfile("USERPROFILE", nullptr);
  orvi::test::ScopedVariable noHome("HOME", nullptr);
  COrviReaderApp app(StartMode::kOffline, &m_shell, ConnectFake);
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(m_messages, Texts{u"无法获取用户目录，错误代码: 2"});
  EXPECT_TRUE(fs::is_empty(m_home.path()));
  EXPECT_TRUE(m_fake.Script().Calls().empty());
}

TEST_F(ReaderAppTest, AProfileFolderThatCannotBeSetUpEndsStartUpWithAMessage) {
  SetUpOfflineAccount();
  // The account is saved before this point because saving needs a writable file system. The
  // wrapper is declared before the scope that installs it, so the scope ends first and never
  // refers to a destroyed wrapper.
  orvi::test::ReadOnlyFileSystem readOnly(orvi::GetFileSystem());
  orvi::ScopedFileSystem scope(readOnly);
  COrviReaderApp app(StartMode::kOffline, &m_shell, ConnectFake);
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(m_messages,
            Texts{CUiTexts(CString::FromUtf8(m_program.path() + "/"), 936).GetUiText(u"profile_setup_failed")});
  EXPECT_TRUE(m_fake.Script().Calls().empty());
}

// The rows follow the order of start-up: account, connection, log-in, markers, settings, user
// record, window. Each row breaks one step and leaves the ones before it working.
TEST_F(ReaderAppTest, EveryOfflineStartFailureShowsItsReasonAndEndsStartUp) {
  struct Case {
    const char* name;
    bool account;
    std::function<void(CFakeDataSourceScript&)> script;
    CString message;  // empty: the frame shows its own
    // Defaults to true, so only the last row has to name it.
    bool window = true;
  };
  const CUiTexts texts(CString::FromUtf8(m_program.path() + "/"), 936);
  const Case cases[] = {
      {"no offline account", false, [](CFakeDataSourceScript&) {}, texts.GetUiText(u"offline_not_set_up")},
      {"the local connection does not open", true, [](CFakeDataSourceScript& s) { s.ScriptInit(false); },
       texts.GetUiText(u"offline_init_failed")},
      {"the log-in is refused", true, [](CFakeDataSourceScript& s) { s.ScriptLogin(status::kNoRight); },
       GetErrorText(status::kNoRight)},
      {"the markers download fails", true,
       [](CFakeDataSourceScript& s) {
         s.ScriptReply(u"request~ZPM_USER_INFO.GET@", CFakeReply::Failure(status::kNoConnection));
       },
       GetErrorText(status::kNoConnection)},
      {"the settings request fails", true,
       [](CFakeDataSourceScript& s) { s.ScriptReply(u"request~ZPM_SETTING.GET@", CFakeReply::Failure(-5)); },
       GetErrorText(-5)},
      {"the user record has no user", true,
       [](CFakeDataSourceScript& s) { s.ScriptReply(u"request~ZPM_USER.GET@", CFakeReply::Text(u"<record/>")); },
       texts.GetUiText(u"user_record_missing")},
      {"the main window cannot be made", true, [](CFakeDataSourceScript&) {}, CString(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFakeConnection fake;  // a fresh script per case; its first reply to a request counts
    // Runs before the good replies are scripted, so a case's failure is the first reply to its
    // request and the good one below does not replace it.
    c.script(fake.Script());
    fake.Script().ScriptReply(u"request~ZPM_USER_INFO.GET@", CFakeReply::Text(u"<markers maxid='1'/>"));
    fake.Script().ScriptReply(u"request~ZPM_SETTING.GET@", CFakeReply::Text(u"<setting/>"));
    fake.Script().ScriptReply(u"request~ZPM_USER.GET@", CFakeReply::Text(u"<record><user/></record>"));
    // Makes each case a first start and removes the account that an earlier case saved.
    fs::remove_all(m_home.Join("Dorat_OrviReader"));
    if (c.account) SetUpOfflineAccount();
    m_messages.clear();
    m_shell.windowResult = c.window;
    COrviReaderApp app(StartMode::kOffline, &m_shell, ConnectFake);
    EXPECT_FALSE(app.InitInstance());
    // The settings are left as the first-run copy made them.
    EXPECT_EQ(ConfigAttribute(u"reader_session"), u"0");
    // An empty message expects no box at all, not a box without text.
    EXPECT_EQ(m_messages, c.message.IsEmpty() ? Texts{} : Texts{c.message});
    // A failed window still counts as one attempt; in the other cases start-up must end before it
    // asks for a window. The shell is shared, so the count is reset for the next case.
    EXPECT_EQ(m_shell.windowsMade, c.window ? 0 : 1);
    m_shell.windowsMade = 0;
    // Checked while the application is still alive: the failed start itself must close the
    // connection, not the destructor.
    EXPECT_EQ(app.GetDataSource(), nullptr);
    EXPECT_EQ(CDataSource::CurrentInstance(), nullptr);
  }
}

// Runs in network mode, where the shell's login supplies the id and group that decide the account
// kind.
TEST_F(ReaderAppTest, AccountKindsDecideTheMarkersAndTheLimits) {
  struct Case {
    const char* name;
    int userId;
    int group;
    const char16_t* record;
    // Whether the markers are both downloaded at the start and uploaded at the exit.
    bool markers;
    int copyLimit;
    int copyTimeLimit;
    const char16_t* start;
  };
  // With no value in either reply, the copy limit is 50 and the time limit the largest int. The
  // two rows with group 204 differ in their markers, so the group alone does not decide: id
  // 0x1000000 has none, id 9 has them. That row also shows the start date being read from a client
  // element instead of a user element.
  const Case cases[] = {
      {"defaults", 7, 201, u"<record><user/></record>", true, 50, 0x7FFFFFFF, u""},
      {"an address account", 0x1000000, 204, u"<record><client startTime='2020-01-01'/></record>", false, 50,
       0x7FFFFFFF, u"2020-01-01"},
      {"a test account", 8, 206, u"<record><user copyLimit='30'/></record>", false, 30, 0x7FFFFFFF, u""},
      {"a shared account", 9, 204, u"<record><user copyLimit='70' startTime='2021'/></record>", true, 70, 0x7FFFFFFF,
       u"2021"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedFakeConnection fake;
    // The scripted value is what Login returns, and the shell passes it to AdoptLogin as the user
    // id.
    fake.Script().ScriptLogin(c.userId);
    // Scripted for each case, so a missing request below is the application's choice and not the
    // effect of a missing reply.
    fake.Script().ScriptReply(u"request~ZPM_USER_INFO.GET@", CFakeReply::Text(u"<markers maxid='2'/>"));
    fake.Script().ScriptReply(u"request~ZPM_SETTING.GET@", CFakeReply::Text(u"<setting/>"));
    fake.Script().ScriptReply(u"request~ZPM_USER.GET@", CFakeReply::Text(c.record));
    m_shell.loginGroup = c.group;
    {
      // The home folder is not cleared between cases; the user ids differ, so each case gets its
      // own "U_" folder.
      COrviReaderApp app(StartMode::kNetwork, &m_shell);
      ASSERT_TRUE(app.InitInstance());
      EXPECT_EQ(app.IsTestAccount(), c.group == 206);
      ASSERT_EQ(app.GetServerSites().size(), 1u);
      EXPECT_EQ(app.GetServerSites()[0].server, u"127.0.0.1");
      EXPECT_EQ(app.GetAccountValues().copyLimit, c.copyLimit);
      EXPECT_EQ(app.GetAccountValues().copyTimeLimit, c.copyTimeLimit);
      EXPECT_EQ(app.GetAccountValues().accountStart, c.start);
      // Every account gets a markers file, downloaded or empty.
      EXPECT_TRUE(FileExists(app.GetUserFolder() + kMarkersFileName));
      app.ExitInstance();
    }
    // Taken after the exit, so the upload and the log-out are in the list.
    const Texts calls = fake.Script().Calls();
    const auto has = [&](std::u16string_view part) {
      // Find gives a position or -1, so a match at position 0 counts too.
      return std::any_of(calls.begin(), calls.end(), [&](const CString& call) { return call.Find(part) >= 0; });
    };
    EXPECT_EQ(has(u"ZPM_USER_INFO.GET"), c.markers);
    EXPECT_EQ(has(u"SaveUserInfo("), c.markers);
    EXPECT_TRUE(has(u"ZPM_LOGOUT"));
  }
}

// Three sessions on one home folder: the upload fails at the exit, fails again at the next start
// and exit, then succeeds at the third start. The marker D/1:2 must survive each step.
TEST_F(ReaderAppTest, FailedMarkersUploadKeepsTheFileAndTheNextStartOffersItFirst) {
  SetUpOfflineAccount();
  m_fake.Script().ScriptSaveUserInfo(status::kNoConnection);
  {
    COrviReaderApp app(StartMode::kOffline, &m_shell, ConnectFake);
    ASSERT_TRUE(app.InitInstance());
    app.ExitInstance();
  }
  ASSERT_EQ(m_messages.size(), 1u);
  // Only the beginning is compared; the message may go on after the error text.
  EXPECT_TRUE(m_messages[0].StartsWith(GetErrorText(status::kNoConnection)));
  const std::string unsent = ProfileFile("U_000001/reader_mark.unsent.xml");
  ASSERT_TRUE(fs::exists(unsent));
  // The file has moved to the unsent name, so the next start finds one copy and not two.
  EXPECT_FALSE(fs::exists(ProfileFile("U_000001/reader_mark.xml")));

  // Still failing at the next start: the session works on the kept file, nothing is downloaded.
  m_answer = IDYES;
  m_messages.clear();
  {
    ScopedFakeConnection fake;
    // Each ScopedFakeConnection starts with a fresh script, so the failure has to be scripted
    // again. No markers reply is scripted, as none should be requested.
    fake.Script().ScriptSaveUserInfo(status::kNoConnection);
    fake.Script().ScriptReply(u"request~ZPM_SETTING.GET@", CFakeReply::Text(u"<setting/>"));
    fake.Script().ScriptReply(u"request~ZPM_USER.GET@", CFakeReply::Text(u"<record><user/></record>"));
    COrviReaderApp app(StartMode::kOffline, &m_shell, ConnectFake);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(m_messages.size(), 2u);  // the offer, then the failure
    EXPECT_FALSE(fs::exists(unsent));
    EXPECT_NE(ReadUnicodeTextFile(app.GetUserFolder() + kMarkersFileName).Find(u"D/1:2"), -1);
    for (const CString& call : fake.Script().Calls()) EXPECT_EQ(call.Find(u"ZPM_USER_INFO.GET"), -1);
    app.ExitInstance();
  }
  // The exit's upload failed as well, so the working file was set aside again.
  ASSERT_TRUE(fs::exists(unsent));

  // Once the upload goes through, it comes before the download that would replace the file.
  m_messages.clear();
  {
    ScopedFakeConnection fake;
    // maxid 9 here against 4 in the kept file tells the downloaded markers from the kept ones.
    fake.Script().ScriptReply(u"request~ZPM_USER_INFO.GET@", CFakeReply::Text(u"<markers maxid='9'/>"));
    fake.Script().ScriptReply(u"request~ZPM_SETTING.GET@", CFakeReply::Text(u"<setting/>"));
    fake.Script().ScriptReply(u"request~ZPM_USER.GET@", CFakeReply::Text(u"<record><user/></record>"));
    COrviReaderApp app(StartMode::kOffline, &m_shell, ConnectFake);
    ASSERT_TRUE(app.InitInstance());
    const Texts calls = fake.Script().Calls();
    // An ASSERT, because the checks index the list: calls[0] is Init, calls[1] Login, calls[2] the
    // upload and calls[3] the download.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_TRUE(calls[2].StartsWith(u"SaveUserInfo(<markers maxid='4'><article id='D/1:2'/>"));
    EXPECT_EQ(calls[3], u"SendRequest(user~T@request~ZPM_USER_INFO.GET@)");
    EXPECT_FALSE(fs::exists(unsent));
    app.ExitInstance();
  }
}

TEST_F(ReaderAppTest, DecliningTheKeptMarkersDropsThemAndDownloads) {
  SetUpOfflineAccount();
  fs::create_directories(ProfileFile("U_000001"));
  ASSERT_EQ(WriteUnicodeTextFile(CString::FromUtf8(ProfileFile("U_000001/reader_mark.unsent.xml")), u"<markers/>"), 1);
  m_answer = IDNO;
  COrviReaderApp app(StartMode::kOffline, &m_shell, ConnectFake);
  ASSERT_TRUE(app.InitInstance());
  EXPECT_FALSE(fs::exists(ProfileFile("U_000001/reader_mark.unsent.xml")));
  // Must run before ExitInstance, whose own upload of the session's markers would also appear as
  // SaveUserInfo.
  for (const CString& call : m_fake.Script().Calls()) EXPECT_EQ(call.Find(u"SaveUserInfo"), -1);
  app.ExitInstance();
}

}  // namespace

// Reads the source text of start-up instead of running it, so keys on rarely taken failure paths
// are covered too.
TEST(ReaderAppTexts, EveryKeyStartUpLooksUpHasATextInEachCodePage) {
  const std::string code = ReadBytes(orvi::test::SourceDir() + "/ui/app/reader_app.cpp") +
                           ReadBytes(orvi::test::SourceDir() + "/ui/app/offline_connection.cpp");
  // Captures keys written as literals in the call; a key passed in a variable is not found. The
  // pattern contains a parenthesis followed by a quote, which would end an undelimited raw string,
  // hence the "re" delimiter.
  const std::regex lookup(R"re(GetUiText\(u"([^"]+)"\))re");
  const CString file = CString::FromUtf8(orvi::test::SourceDir() + "/etc/reader.xml");
  int keys = 0;
  for (auto it = std::sregex_iterator(code.begin(), code.end(), lookup); it != std::sregex_iterator(); ++it) {
    ++keys;
    const CString key = CString::FromUtf8((*it)[1].str());
    for (int codePage : {932, 936, 950}) {
      EXPECT_FALSE(GetUiText(file, u"OrviReader", key, codePage).IsEmpty()) << (*it)[1] << " in " << codePage;
    }
  }
  EXPECT_GT(keys, 0);  // the pattern still finds the lookups
}

namespace {

// The in-process server over a data folder that holds no store and the offer of a new one
// declined: start-up says what is missing where, and ends before any log-in.
TEST_F(ReaderAppTest, ALocalStoreThatDoesNotOpenEndsStartUpWithItsReason) {
  SetUpOfflineAccount();
  m_answer = IDNO;  // no new empty database in its place
  // No connector is passed, so the default OpenLocalConnection runs instead of the fake.
  COrviReaderApp app(StartMode::kOffline, &m_shell);
  EXPECT_FALSE(app.InitInstance());
  const CUiTexts texts(CString::FromUtf8(m_program.path() + "/"), 936);
  const CString data = CString::FromUtf8(m_data.path() + "/");
  // Only the last message is compared, since the offer of a new database is recorded before it.
  // The reason names the data folder and then the first file looked for, with the advice on a line
  // of its own.
  EXPECT_EQ(m_messages.back(), texts.GetUiText(u"offline_init_failed") + u"\n" + texts.GetUiText(u"library_missing") +
                                   data + u"\n" + texts.GetUiText(u"missing_file") + data +
                                   u"storage/dbBook1/dbBook1.storage\n" + texts.GetUiText(u"library_choose"));
  EXPECT_EQ(CDataSource::CurrentInstance(), nullptr);
  // The user folder is named after the user id, so its absence shows that start-up ended before
  // the log-in.
  for (const fs::directory_entry& entry : fs::directory_iterator(ProfileFile(""))) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("U_")) << entry.path();
  }
}

}  // namespace
