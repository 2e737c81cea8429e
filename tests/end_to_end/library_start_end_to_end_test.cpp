// The offline start on library folders as users leave them: a damaged file of the library or the
// account, an empty folder, a library left without its account, a second library set up for the
// same user. Each start goes through the real reader and its message boxes, and the files are
// compared byte for byte before and after.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "service/local/new_store.h"
#include "service/local/offline_account.h"
#include "tests/end_to_end/folder_content.h"
#include "tests/end_to_end/reader_offline_fixture.h"
#include "tests/support/read_only_file_system.h"
#include "tests/support/test_files.h"
#include "ui/tree/data_tree_ctrl.h"
#include "ui/tree/library_tree_view.h"

namespace {

namespace fs = std::filesystem;

using orvi::test::FolderContent;

std::string RandomBytes() {
  std::mt19937 random(29);
  std::string bytes(4096, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

bool Contains(const CString& text, const CString& part) { return text.Find(part) >= 0; }

class LibraryStartTest : public orvi::test::ReaderOfflineTest {
 protected:
  // Starts the reader, answering a yes/no question with answer; true when it started.
  bool Start(int answer = IDNO) {
    m_messages.clear();
    ScopedMessagePresenter boxes{[this, answer](const CString& text, UINT type) {
      m_messages.push_back(text);
      return (type & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
    }};
    m_shell = std::make_unique<CReaderShell>();
    m_app = std::make_unique<COrviReaderApp>(StartMode::kOffline, m_shell.get());
    const bool started = m_app->InitInstance();
    if (started) CSplashWnd::PreTranslateAppMessage();
    return started;
  }
  void Exit(bool started) {
    if (started) {
      EXPECT_EQ(m_app->ExitInstance(), 0);
    }
    m_app.reset();
    m_shell.reset();
    orvi::test::ClearOfflineStart();
    SetPasswordHashCosts(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
  }
  CString TopOfTree() {
    auto* tree = dynamic_cast<CLeftView2*>(m_shell->Frame()->GetLeftView());
    return tree ? CDataTreeCtrl::GetItemText(tree->Tree().topLevelItem(0)) : CString();
  }
  std::string AccountFile() const { return m_root.Join("home/Dorat_OrviReader/offline_account.xml"); }
  std::string ErrorLog() const {
    const std::string log = m_root.Join("data/log/error.log");
    return fs::exists(log) ? orvi::test::ReadFileBytes(log) : std::string();
  }
  // The library folder's content but for its error log, where the start writes what it found.
  std::map<std::string, std::string> LibraryContent() const {
    std::map<std::string, std::string> content = FolderContent(m_root.Join("data"));
    content.erase("log/error.log");
    return content;
  }
  std::string LastMessage() const { return m_messages.empty() ? std::string() : m_messages.back().ToUtf8(); }
};

TEST_F(LibraryStartTest, ADamagedFileEndsTheStartNamingItAndNothingChanges) {
  struct Case {
    std::string file;
    bool cut;  // cut to half its size, else overwritten with random bytes
  };
  const std::string damage = RandomBytes();
  for (const Case& damaged :
       {Case{m_root.Join("data/storage/dbinfo.xml"), false}, Case{m_root.Join("data/mapping.xml"), false},
        Case{m_root.Join("data/storage/dbBook1/dbBook1.storage"), false}, Case{AccountFile(), false},
        Case{m_root.Join("data/storage/dbBook1/dbBook1_content_index_001.idx"), true},
        Case{m_root.Join("data/c_pmwt.xml"), false}, Case{m_root.Join("data/rights.xml"), false}}) {
    const std::string& file = damaged.file;
    SCOPED_TRACE(file);
    const bool existed = fs::exists(file);
    const std::string original = existed ? orvi::test::ReadFileBytes(file) : std::string();
    // The account file keeps its mode.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << (damaged.cut ? original.substr(0, original.size() / 2) : damage);
    const auto library = LibraryContent();
    const std::string account = orvi::test::ReadFileBytes(AccountFile());

    EXPECT_FALSE(Start(IDYES));
    ASSERT_EQ(m_messages.size(), 1u) << LastMessage();  // no offer of a new library in its place
    EXPECT_TRUE(Contains(m_messages[0], u"此文件已损坏或无法读取：" + CString::FromUtf8(file))) << LastMessage();
    EXPECT_EQ(m_shell->Frame(), nullptr);
    EXPECT_EQ(LibraryContent(), library);
    EXPECT_EQ(orvi::test::ReadFileBytes(AccountFile()), account);
    if (file.starts_with(m_root.Join("data/"))) {
      EXPECT_NE(ErrorLog().find(file), std::string::npos) << ErrorLog();
    }
    Exit(false);

    if (existed) {
      std::ofstream(file, std::ios::binary | std::ios::trunc) << original;
    } else {
      fs::remove(file);
    }
  }
  ASSERT_TRUE(Start());
  EXPECT_EQ(TopOfTree(), u"四庫全書(3)");
  Exit(true);
}

// A book database the file layer does not let be read is not called damaged: the message gives the
// cause, and the log names the file.
TEST_F(LibraryStartTest, ADatabaseThatMayNotBeReadIsNamedWithItsCauseNotAsDamaged) {
  const std::string file = m_root.Join("data/storage/dbBook1/dbBook1.storage");
  orvi::test::ReadOnlyFileSystem denied(orvi::GetFileSystem());
  denied.LimitTo(file);
  denied.DenyPath(file);
  {
    orvi::ScopedFileSystem scope(denied);
    EXPECT_FALSE(Start());
  }
  ASSERT_EQ(m_messages.size(), 1u) << LastMessage();
  EXPECT_TRUE(Contains(m_messages[0], u"无法读取此文件：" + CString::FromUtf8(file))) << LastMessage();
  EXPECT_TRUE(Contains(m_messages[0], u"Permission denied")) << LastMessage();
  EXPECT_FALSE(Contains(m_messages[0], u"已损坏")) << LastMessage();
  EXPECT_NE(ErrorLog().find(file), std::string::npos) << ErrorLog();
  Exit(false);
}

// A database file that refuses writing opens for reading.
TEST_F(LibraryStartTest, ADatabaseFileThatRefusesWritingOpensForReading) {
  const auto library = LibraryContent();
  orvi::test::ReadOnlyFileSystem readOnly(orvi::GetFileSystem());
  readOnly.LimitTo(m_root.Join("data/storage/dbBook1/dbBook1.storage"));
  {
    orvi::ScopedFileSystem scope(readOnly);
    ASSERT_TRUE(Start()) << LastMessage();
    EXPECT_TRUE(m_messages.empty()) << LastMessage();
    EXPECT_EQ(TopOfTree(), u"四庫全書(3)");
    Exit(true);
  }
  EXPECT_EQ(LibraryContent()["storage/dbBook1/dbBook1.storage"], library.at("storage/dbBook1/dbBook1.storage"));
}

TEST_F(LibraryStartTest, AnEmptyFolderStaysAsItWasOnNoAndBecomesAnEmptyLibraryOnYes) {
  const std::string folder = m_root.Join("empty/");
  fs::create_directories(folder);
  orvi::test::ScopedVariable data{"ORVI_DATA_DIR", folder.c_str()};
  const CString folderText = CString::FromUtf8(folder);

  EXPECT_FALSE(Start(IDNO));
  ASSERT_EQ(m_messages.size(), 2u);
  EXPECT_TRUE(Contains(m_messages[0], folderText)) << m_messages[0].ToUtf8();
  EXPECT_TRUE(Contains(m_messages[1], u"此文件夹中没有书库：" + folderText)) << LastMessage();
  EXPECT_TRUE(Contains(m_messages[1], folderText + u"storage/dbBook1/dbBook1.storage")) << LastMessage();
  EXPECT_TRUE(fs::is_empty(folder));
  Exit(false);

  const std::string account = orvi::test::ReadFileBytes(AccountFile());
  ASSERT_TRUE(Start(IDYES)) << LastMessage();
  EXPECT_EQ(m_messages.size(), 1u) << LastMessage();
  EXPECT_EQ(TopOfTree(), u"四庫全書(0)");
  Exit(true);
  EXPECT_EQ(orvi::test::ReadFileBytes(AccountFile()), account);

  // The new library opens as any other: no question, no message.
  ASSERT_TRUE(Start(IDNO)) << LastMessage();
  EXPECT_TRUE(m_messages.empty()) << LastMessage();
  Exit(true);
}

// A first start cut short after the library was made and before it was given the account leaves
// a library without any: the next start gives it the account and opens it, asking nothing.
TEST_F(LibraryStartTest, ALibraryLeftWithoutItsAccountIsGivenItAtTheNextStart) {
  const std::string folder = m_root.Join("empty/");
  fs::create_directories(folder);
  orvi::test::ScopedVariable data{"ORVI_DATA_DIR", folder.c_str()};
  ASSERT_TRUE(MakeNewStoreFiles(CString::FromUtf8(folder)));
  const std::string rightsWithoutAccount = orvi::test::ReadFileBytes(folder + "rights.xml");
  ASSERT_TRUE(Start(IDYES)) << LastMessage();
  Exit(true);
  ASSERT_NE(orvi::test::ReadFileBytes(folder + "rights.xml"), rightsWithoutAccount);
  std::ofstream(folder + "rights.xml", std::ios::binary | std::ios::trunc) << rightsWithoutAccount;

  ASSERT_TRUE(Start(IDNO)) << LastMessage();
  EXPECT_TRUE(m_messages.empty()) << LastMessage();
  EXPECT_EQ(TopOfTree(), u"四庫全書(0)");
  Exit(true);
  EXPECT_NE(orvi::test::ReadFileBytes(folder + "rights.xml"), rightsWithoutAccount);
}

// The database file gone from a library whose books' packages are there: a yes to a new empty
// library would throw them away, so the start does not ask; it names the file and changes nothing.
TEST_F(LibraryStartTest, ALibraryThatLostItsDatabaseFileIsNotOfferedAnEmptyOneOverItsBooks) {
  ASSERT_TRUE(fs::remove(m_root.Join("data/storage/dbBook1/dbBook1.storage")));
  const auto library = LibraryContent();
  EXPECT_FALSE(Start(IDYES));
  ASSERT_EQ(m_messages.size(), 1u) << LastMessage();
  EXPECT_TRUE(Contains(m_messages[0], u"此文件夹保存着书的包文件，不在此建立新的空书库：" + Path("data/")))
      << LastMessage();
  EXPECT_TRUE(Contains(m_messages[0], u"缺少文件：" + Path("data/storage/dbBook1/dbBook1.storage"))) << LastMessage();
  EXPECT_EQ(m_shell->Frame(), nullptr);
  EXPECT_EQ(LibraryContent(), library);
  Exit(false);
}

// A compaction killed while it emptied the library leaves every package in construct/ and its
// journal saying so: the next start finishes it, asking nothing, and every book is back.
TEST_F(LibraryStartTest, ACompactionKilledWhileItEmptiedTheLibraryIsFinishedByTheNextStart) {
  const fs::path packages = m_root.Join("data/storage/dbBook1/package");
  for (const fs::directory_entry& entry : fs::directory_iterator(packages)) {
    fs::rename(entry.path(), m_root.Join("data/construct/dbBook1_" + entry.path().filename().string()));
  }
  ASSERT_TRUE(fs::remove(m_root.Join("data/storage/dbBook1/dbBook1.storage")));
  std::ofstream(m_root.Join("data/compaction.xml")) << "<compaction step=\"clear\"/>";

  ASSERT_TRUE(Start(IDNO)) << LastMessage();
  EXPECT_TRUE(m_messages.empty()) << LastMessage();
  EXPECT_EQ(TopOfTree(), u"四庫全書(3)");
  EXPECT_FALSE(fs::exists(m_root.Join("data/compaction.xml")));
  for (const auto& [name, content] : FolderContent(m_root.Join("data/construct"))) EXPECT_EQ(content, "/") << name;
  Exit(true);
}

TEST_F(LibraryStartTest, ASecondLibraryLeavesTheFirstUsableAndAMismatchSaysHowToMendIt) {
  const std::string account = orvi::test::ReadFileBytes(AccountFile());
  const CSampleLibraryFolders second{Path("package/"), Path("second/"), Path("home/Dorat_OrviReader/"),
                                     CString::FromUtf8(orvi::test::SourceDir() + "/")};
  CSampleLibraryReport report;
  CString problem;
  ASSERT_EQ(BuildSampleLibrary(second, &report, &problem), 0) << problem.ToUtf8();
  orvi::test::ClearOfflineStart();
  EXPECT_EQ(orvi::test::ReadFileBytes(AccountFile()), account);
  for (const char* library : {"data/", "second/"}) {
    SCOPED_TRACE(library);
    orvi::test::ScopedVariable data{"ORVI_DATA_DIR", m_root.Join(library).c_str()};
    ASSERT_TRUE(Start()) << LastMessage();
    EXPECT_EQ(TopOfTree(), u"四庫全書(3)");
    Exit(true);
  }

  // An account file that this library does not know: which library, and the command that mends it.
  COfflineAccount other;
  ASSERT_EQ(LoadOfflineAccount(Path("home/Dorat_OrviReader/"), &other), 0);
  other.password += u"2";
  ASSERT_TRUE(SaveOfflineAccount(Path("home/Dorat_OrviReader/"), other));
  const auto before = LibraryContent();
  EXPECT_FALSE(Start());
  ASSERT_EQ(m_messages.size(), 1u);
  EXPECT_TRUE(Contains(m_messages[0], u"offline_account.xml 中的本地账户不能登录此书库：" + Path("data/")))
      << LastMessage();
  EXPECT_TRUE(Contains(m_messages[0], u"ORVI_DATA_DIR=" + Path("data/") + u" ")) << LastMessage();
  EXPECT_FALSE(Contains(m_messages[0], u"密码")) << LastMessage();
  EXPECT_EQ(LibraryContent(), before);
  Exit(false);

  ASSERT_EQ(BuildSampleLibrary({Path("package/"), Path("data/"), Path("home/Dorat_OrviReader/"),
                                CString::FromUtf8(orvi::test::SourceDir() + "/")},
                               &report, &problem),
            0)
      << problem.ToUtf8();
  orvi::test::ClearOfflineStart();
  ASSERT_TRUE(Start()) << LastMessage();
  Exit(true);
}

}  // namespace
