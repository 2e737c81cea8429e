/*
 * Runs the history handler on a database in the fault file system, with sessions from a real
 * rights database, and compares the message texts and the bytes left on disk. Run builds a request
 * for the present session, holds the store lock and calls Process directly; one test goes through
 * the server entry instead. m_session and m_token always describe the session opened last, so a
 * test changes session by assigning NewSession to m_token. Files written by the handler are also
 * read by Python's sqlite3, so that the format is not judged by the code that wrote it. The last
 * test checks the password functions alone.
 */
#include "service/server/history_handler.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/letter_hex.h"
#include "common/scoped_lock.h"
#include "common/xml_access.h"
#include "platform/ado_connection.h"
#include "service/library/book_store.h"
#include "service/library/fake_book_store.h"
#include "service/server/history_password.h"
#include "service/server/local_server.h"
#include "service/server/request_handlers.h"
#include "service/server/rights_request_services.h"
#include "service/server/server_test_fixture.h"
#include "service/server/session_token.h"
#include "tests/support/read_only_file_system.h"
#include "tests/support/test_paths.h"

namespace {

using orvi::test::ConnectedRightsTest;
using orvi::test::FsCall;

// 127.0.0.1. Sessions are opened, tokens made and requests parsed with this one address.
constexpr uint32_t kLocal = 0x7F000001;
constexpr char kHistoryPath[] = "/store/history.mdb";

// NewSession opens sessions for user 11 and passes 201, the group given here, so these values have
// to change together.
constexpr char16_t kRights[] =
    uR"(<rights SessionID="100" maxID="40" maxInterval="100000">
<clients><client id="1" name="Open" access="2" maxUser="50"/></clients>
<users><user id="11" client="1" name="Li" group="201" user_number="5"/></users>
</rights>)";

// The texts are repeated here and not shared with the handler, so a change of wording there makes
// these tests fail.
constexpr char16_t kSaved[] = u"<message type='success'>已經成功保存檢索歷史！</message>";
constexpr char16_t kLoaded[] = u"<message type='success'>已經成功裝載檢索歷史！</message>";
constexpr char16_t kNoUser[] = u"<message type='error'>未找到用户，請確認您是否已經離綫！</message>";
constexpr char16_t kNoStorage[] = u"<message type='error'>系統配置不正確，找不到存儲區!</message>";
constexpr char16_t kNotFound[] = u"<message type='error'>未找到制定的存儲區，請修改存儲區的名字！</message>";
constexpr char16_t kWrongPassword[] = u"<message type='error'>您提供的密碼不正確，請修改密碼！</message>";
constexpr char16_t kNameTaken[] =
    u"<message type='error'>所選擇的存儲區名字已經使用，但是您提供的密碼不正確，請修改存儲區的名字或者密碼！</message>";
constexpr char16_t kSaveFailed[] = u"<message type='error'>保存檢索歷史失敗！</message>";

// The golden file and the independent reader of docs/formats/history_mdb.md.
std::string GoldenBytes() {
  // A file that cannot be opened gives an empty string, not an error at this point; the test using
  // it then fails on its contents.
  std::ifstream file(orvi::test::SourceDir() + "/service/server/testdata/history_golden.mdb", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// What Python's sqlite3 module reads from the database bytes (tools/history_mdb.py dump).
std::vector<std::string> DumpWithPython(const std::string& bytes) {
  // The handler's database lives in the fault file system, which another process cannot see, so
  // its bytes are first copied into a real temporary folder.
  orvi::test::TempFolder folder;
  const std::string path = folder.Join("history.mdb");
  // The stream is a temporary that is destroyed at the end of this statement, so the file is
  // flushed and closed before Python opens it.
  std::ofstream(path, std::ios::binary) << bytes;
  const std::string command = "python3 " + orvi::test::SourceDir() + "/tools/history_mdb.py dump " + path;
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return lines;
  std::string line;
  // c is an int so that EOF stays distinct from the byte 0xFF. A line is stored when its newline
  // arrives, so a last line without one would be lost.
  for (int c; (c = fgetc(pipe)) != EOF;) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  // A script that fails may still have printed lines; its exit status makes the test fail as well.
  EXPECT_EQ(pclose(pipe), 0) << command;
  return lines;
}

class HistoryHandlerTest : public ConnectedRightsTest {
 protected:
  // The rights are loaded first, because NewSession at the end opens its session through m_rights.
  void SetUp() override {
    m_rights = &LoadRights(kRights);
    m_connection->SetSessionLimit(100);
    // Joined with the file name this gives /store/history.mdb, the path in kHistoryPath.
    m_store.library.basePath = u"/store/";
    m_fs.PutFile(kHistoryPath, "");  // the store's empty history database
    m_token = NewSession();
  }
  // One test registers the handler for the whole process; clearing the factory here keeps it from
  // reaching other tests, and does no harm after tests that registered nothing.
  void TearDown() override {
    SetRequestHandlerFactory(RequestHandlerKind::kHistory, {});
    ConnectedRightsTest::TearDown();
  }

  // A new session of Li; its token.
  CString NewSession() {
    // Some tests already hold this lock when they call the helpers, so it has to allow a second
    // entry by the same thread.
    CScopedLock hold(&CBookStore::GetLock());
    m_session = m_rights->OpenSession(11, kLocal, 201);
    // A plain expectation, since an ASSERT cannot leave a function that returns a value.
    EXPECT_GT(m_session, 0);
    return MakeSessionToken(u"Li", 11, m_session, kLocal);
  }
  // Dereferences the lookup without a check, so it may be called just while the present session is
  // open.
  CSessionRecord& Session() REQUIRES(CBookStore::GetLock()) { return *m_rights->FindSession(11, m_session); }
  // Appends a search to the session, from its saved form.
  void AddSearch(const char16_t* savedItem) {
    CScopedLock hold(&CBookStore::GetLock());
    CXmlDocumentPtr item = LoadXmlString(savedItem);
    ASSERT_TRUE(item);
    // The text has item as its root element, so it is selected from the document node.
    Session().AddHistoryItemFromXml(item->GetDocumentNode().SelectSingleNode(u"item"));
  }
  // The sub-verb run by the handler on the request of the present session; its body text,
  // "(no body)" when it set none.
  CString Run(const CString& subVerb, const CString& name = {}, const CString& password = {}) {
    return RunWith(m_token, subVerb, name, password);
  }
  // The password is sent as letter-hex and may hold any character. The name goes in raw, so an @
  // or ~ in it would disturb the request text.
  CString RunWith(const CString& token, const CString& subVerb, const CString& name, const CString& password) {
    CScopedLock hold(&CBookStore::GetLock());
    const CString text = u"=user~" + token + u"@request~ZPM_HISTORY." + subVerb + u"@name~" + name + u"@password~" +
                         EncodeLetterHex(password) + u"@encoding~utf16@";
    CServerRequest request;
    EXPECT_EQ(request.ParseRequest(text, kLocal), 0) << text;
    // Done after parsing, when the request already carries the user and session numbers: the
    // handler itself then meets a session that no longer exists.
    if (m_endSessionBeforeRun) m_rights->Logout(11, m_session);
    CServerContext& context = m_server->Get();
    CHistoryHandler handler(context, request);
    EXPECT_EQ(handler.Process(), 0);
    // Makes an unset body distinguishable from an empty one in the comparisons.
    return handler.GetBody() ? handler.GetBodyText() : CString(u"(no body)");
  }
  std::string HistoryOnDisk() const { return m_fs.GetFile(kHistoryPath).value_or("(missing)"); }

  // Built from the server context, which the base class must therefore have made by the time the
  // members of this class are constructed.
  CRightsRequestServices m_services{m_server->Get()};
  ScopedRequestServices m_install{m_services};
  orvi::test::ScopedFakeBookStore m_store;
  CRightsDatabase* m_rights = nullptr;
  int m_session = 0;
  CString m_token;
  // Once set, each later run ends the session it uses, so a test needs a NewSession before the
  // next run.
  bool m_endSessionBeforeRun = false;
};

// The rows run in order against one database: the LOAD of the name with 8 letters succeeds because
// the row before it saved that name. Rows with two faults at once pin down which check comes
// first.
TEST_F(HistoryHandlerTest, NameAndPasswordAreCheckedInOrder) {
  const CString nine = u"abcdefghi", eight = u"abcdefgh";
  // One unit over the limit of 20 and exactly on it; nine and eight do the same for the name.
  const CString longPassword(std::u16string(21, u'p')), password20(std::u16string(20, u'p'));
  struct Case {
    const char16_t* subVerb;
    CString name;
    CString password;
    const char16_t* answer;
  };
  const Case cases[] = {
      {u"SAVE", nine, u"p", u"<message type='error'>名字長度須小於8個字符!</message>"},
      {u"LOAD", nine, u"p", u"<message type='error'>名字長度須小於8個字符</message>"},
      {u"SAVE", u"", u"p", u"<message type='error'>名字長度須小於8個字符!</message>"},
      {u"LOAD", u"", u"p", u"<message type='error'>名字長度須小於8個字符</message>"},
      {u"SAVE", nine, longPassword, u"<message type='error'>名字長度須小於8個字符!</message>"},
      {u"SAVE", eight, longPassword, u"<message type='error'>密碼長度須小於20個字符!</message>"},
      {u"LOAD", eight, longPassword, u"<message type='error'>密碼長度須小於20個字符</message>"},
      {u"SAVE", u"a_b", longPassword, u"<message type='error'>密碼長度須小於20個字符!</message>"},
      {u"SAVE", u"a_b", u"p", u"<message type='error'>名字只能使用英文字母和數字</message>"},
      {u"SAVE", u"經", u"p", u"<message type='error'>名字只能使用英文字母和數字</message>"},
      {u"LOAD", u"a_b", u"p", kNotFound},  // LOAD does not check the characters
      {u"SAVE", eight, password20, kSaved},
      {u"LOAD", eight, password20, kLoaded},
      {u"SAVE", u"Ab9", u"", kSaved},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.subVerb, c.name, c.password), CString(c.answer))
        << CString(c.subVerb).ToUtf8() << " " << c.name.ToUtf8();
  }
}

TEST_F(HistoryHandlerTest, SavedSearchesLoadIntoAnotherSessionAfterItsOwn) {
  // Session() needs the lock, so the test holds it throughout, and AddSearch and Run enter it
  // again.
  CScopedLock hold(&CBookStore::GetLock());
  AddSearch(u"<item expr='abc' sdate='' edate='' total='3'/>");
  // The expression is q'"&< followed by a tab. XML parsers turn a raw tab in an attribute into a
  // space, so it survives the round trip only when it is written as a character reference.
  AddSearch(
      u"<item expr='q&apos;&quot;&amp;&lt;&#9;' sdate='2001-01-01' edate='2002-12-31' total='7'>"
      u"<filter type='lib' value='a&lt;b'/></item>");
  ASSERT_EQ(Run(u"SAVE", u"mine", u"s3cret"), CString(kSaved));

  // A second session of the same user starts with a history of its own, so what appears in it
  // later came from its own search or from LOAD.
  m_token = NewSession();
  AddSearch(u"<item expr='own' sdate='' edate='' total='1'/>");
  ASSERT_EQ(Run(u"LOAD", u"mine", u"s3cret"), CString(kLoaded));
  const std::vector<CSearchHistoryItem>& history = Session().GetHistory();
  // One search of its own plus two loaded ones; the loaded ones follow it in the order in which
  // they were saved.
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].expr, CString(u"own"));
  EXPECT_EQ(history[1].expr, CString(u"abc"));
  EXPECT_EQ(history[2].expr, CString(u"q'\"&<\t"));
  ASSERT_EQ(history[2].filters.size(), 1u);
  EXPECT_EQ(history[2].filters[0].value, CString(u"a<b"));
  EXPECT_EQ(history[2].total, 7);

  const CString list = Run(u"GET");
  EXPECT_TRUE(list.StartsWith(u"<items total='3'><result ")) << list;
  EXPECT_TRUE(orvi::test::IsWellFormedXml(list));
  CXmlDocumentPtr document = LoadXmlString(list.view());
  ASSERT_TRUE(document);
  std::vector<CString> numbers, exprs;
  for (const CXmlNode& item : document->SelectNodes(u"/items/item")) {
    numbers.push_back(item.GetAttribute(u"no"));
    exprs.push_back(item.GetAttribute(u"expr"));
  }
  // GET lists the newest first but numbers by position in the history, so the numbers run 3, 2, 1
  // and own, the oldest, is number 1.
  EXPECT_EQ(numbers, (std::vector<CString>{u"3", u"2", u"1"}));
  EXPECT_EQ(exprs, (std::vector<CString>{u"q'\"&<\t", u"abc", u"own"}));
}

TEST_F(HistoryHandlerTest, ASecondSaveNeedsTheSamePasswordAndKeepsTheFirstTime) {
  AddSearch(u"<item expr='first' sdate='' edate='' total='1'/>");
  ASSERT_EQ(Run(u"SAVE", u"list", u"pw"), CString(kSaved));
  // An hour passes, so a second save that rewrote the time would show 13:00:00 instead of
  // 12:00:00.
  m_clock.Advance(3600);
  AddSearch(u"<item expr='second' sdate='' edate='' total='2'/>");
  // Taken after the second search was added, so equal bytes below show that the refused save wrote
  // nothing.
  const std::string before = HistoryOnDisk();
  EXPECT_EQ(Run(u"SAVE", u"list", u"other"), CString(kNameTaken));
  EXPECT_EQ(HistoryOnDisk(), before);
  ASSERT_EQ(Run(u"SAVE", u"list", u"pw"), CString(kSaved));

  // The dump gives the table's CREATE statement first and then one line per row, so 2 lines mean a
  // single row.
  const std::vector<std::string> rows = DumpWithPython(HistoryOnDisk());
  ASSERT_EQ(rows.size(), 2u);
  // The fixture's clock: 2011-03-31 12:00:00 UTC; the row keeps the first save's time.
  const std::string prefix = R"(["list", "argon2id", "2011-03-31 12:00:00", "<items password='$argon2id$)";
  // Compares up to the start of the hash in the content; what follows depends on a random salt.
  EXPECT_EQ(rows[1].compare(0, prefix.size(), prefix), 0) << rows[1];
  // Both searches stand between one pair of tags, so the second save replaced the content and did
  // not append a second list.
  EXPECT_NE(rows[1].find("<item expr='first' sdate='' edate=''  total='1' ></item>"
                         "<item expr='second' sdate='' edate=''  total='2' ></item></items>\"]"),
            std::string::npos)
      << rows[1];
}

// Hostile names and passwords are data: SAVE's name cannot hold them, but its password can,
// and LOAD takes any name to the database.
TEST_F(HistoryHandlerTest, ApostrophesReachTheDatabaseOnlyAsValues) {
  // 18 units, within the limit of 20, so the text gets past the length check and reaches the
  // password code.
  const CString hostile = u"x'; DROP TABLE t--";
  ASSERT_EQ(Run(u"SAVE", u"a1", hostile), CString(kSaved));
  EXPECT_EQ(Run(u"LOAD", u"a1", u"x'"), CString(kWrongPassword));
  // 8 units, the longest name allowed. Were the quote read as SQL, the condition would match the
  // row and the answer would be about the password; not found shows that the name was compared as
  // a whole.
  EXPECT_EQ(Run(u"LOAD", u"a1' OR 1", u"x'"), CString(kNotFound));
  EXPECT_EQ(Run(u"LOAD", u"'--", hostile), CString(kNotFound));
  EXPECT_EQ(Run(u"LOAD", u"a1", hostile), CString(kLoaded));
  const std::vector<std::string> rows = DumpWithPython(HistoryOnDisk());
  ASSERT_EQ(rows.size(), 2u);
  // The schema is unchanged after the requests above.
  EXPECT_EQ(rows[0],
            "CREATE TABLE tblHistory (name TEXT PRIMARY KEY NOT NULL, password TEXT NOT NULL, "
            "timeCreate TEXT NOT NULL, content TEXT NOT NULL DEFAULT '')");
  EXPECT_EQ(rows[1].find(R"(["a1", "argon2id", ")"), 0u) << rows[1];
  EXPECT_EQ(rows[1].find("DROP"), std::string::npos) << "the password is stored in the clear: " << rows[1];
}

// The golden file, written by Python from the format page: rows of the old kind, with their
// passwords in plain text.
TEST_F(HistoryHandlerTest, OldPlainTextRowsLoadAndAreThenHashed) {
  // Held for the whole test because Session() is read between the runs.
  CScopedLock hold(&CBookStore::GetLock());
  m_fs.PutFile(kHistoryPath, GoldenBytes());
  AddSearch(u"<item expr='own' sdate='' edate='' total='1'/>");
  // The first password lacks one letter of the second; a near match must be refused and add
  // nothing.
  EXPECT_EQ(Run(u"LOAD", u"old1", u"pa's"), CString(kWrongPassword));
  EXPECT_EQ(Run(u"LOAD", u"old1", u"pa'ss"), CString(kLoaded));
  // The session's own search and the two saved under old1.
  ASSERT_EQ(Session().GetHistory().size(), 3u);
  EXPECT_EQ(Session().GetHistory()[2].expr, CString(u"x&y'"));
  EXPECT_EQ(Session().GetHistory()[2].filters.size(), 1u);
  // Content that is not XML sets no body and adds nothing; an empty list adds nothing.
  EXPECT_EQ(Run(u"LOAD", u"bad1", u"pw"), CString(u"(no body)"));
  // An empty password is a valid match for a row whose stored password is empty.
  EXPECT_EQ(Run(u"LOAD", u"empty", u""), CString(kLoaded));
  EXPECT_EQ(Session().GetHistory().size(), 3u);

  // Rows come sorted by name after the schema line. bad1 keeps its plain password because its
  // content never loaded, while empty and old1 now show a hash; their creation times are
  // untouched.
  const std::vector<std::string> rows = DumpWithPython(HistoryOnDisk());
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1], R"(["bad1", "pw", "2011-01-02 03:04:05", "<items><item"])");  // not loaded: kept
  EXPECT_EQ(rows[2], R"(["empty", "argon2id", "2012-12-12 12:12:12", "<items password=''></items>"])");
  EXPECT_EQ(rows[3].find(R"(["old1", "argon2id", "2010-05-06 07:08:09", "<items password='pa&apos;ss'>)"), 0u)
      << rows[3];
  EXPECT_EQ(Run(u"LOAD", u"old1", u"pa'ss"), CString(kLoaded));  // the hash matches too
}

// Compares the CREATE statement that the handler left in an empty file with the one in the golden
// file, both as read by Python.
TEST_F(HistoryHandlerTest, TheSchemaIsTheGoldenOne) {
  ASSERT_EQ(Run(u"SAVE", u"a", u"b"), CString(kSaved));
  EXPECT_EQ(DumpWithPython(HistoryOnDisk())[0], DumpWithPython(GoldenBytes())[0]);
}

TEST_F(HistoryHandlerTest, AnEndedSessionGetsNoSearchesAndSavesOrLoadsNothing) {
  AddSearch(u"<item expr='abc' sdate='' edate='' total='3'/>");
  // Saved while the session is alive, so the LOAD below finds the row and the password matches;
  // the ended session is then the one reason left to refuse.
  ASSERT_EQ(Run(u"SAVE", u"kept", u"pw"), CString(kSaved));
  const std::string before = HistoryOnDisk();
  m_endSessionBeforeRun = true;
  EXPECT_EQ(Run(u"SAVE", u"kept", u"pw"), CString(kNoUser));
  // The run before ended the session, so a new one is opened for it to end in turn.
  m_token = NewSession();
  EXPECT_EQ(Run(u"LOAD", u"kept", u"pw"), CString(kNoUser));
  m_token = NewSession();
  const CString list = Run(u"GET");
  EXPECT_TRUE(list.StartsWith(u"<items total='0'><result ")) << list;
  // The space in the pattern keeps it from matching the items element itself.
  EXPECT_EQ(list.Find(u"<item "), -1);
  EXPECT_EQ(HistoryOnDisk(), before);
}

TEST_F(HistoryHandlerTest, AMissingDatabaseIsReportedAndNotMade) {
  m_fs.Delete(kHistoryPath);
  EXPECT_EQ(Run(u"SAVE", u"a", u"b"), CString(kNoStorage));
  EXPECT_EQ(Run(u"LOAD", u"a", u"b"), CString(kNoStorage));
  // The listing holds no history file, so neither request created one.
  EXPECT_EQ(m_fs.ListTree(), (std::vector<std::string>{"/data/", "/data/rights.xml", "/store/"}));
  // A file that exists but is no database is answered like a missing one.
  m_fs.PutFile(kHistoryPath, "not a database, but long enough to look like a damaged one");
  EXPECT_EQ(Run(u"SAVE", u"a", u"b"), CString(kNoStorage));
  EXPECT_EQ(Run(u"LOAD", u"a", u"b"), CString(kNoStorage));
}

TEST_F(HistoryHandlerTest, AFailedSaveIsReportedAndLeavesTheFile) {
  // Gives the file a committed state to which each failed save must return.
  AddSearch(u"<item expr='abc' sdate='' edate='' total='3'/>");
  ASSERT_EQ(Run(u"SAVE", u"kept", u"pw"), CString(kSaved));
  AddSearch(u"<item expr='more' sdate='' edate='' total='4'/>");
  const std::string before = HistoryOnDisk();
  // A commit writes, syncs and then deletes the rollback journal, and each of these steps is made
  // to fail in turn. The delete is the moment the commit takes effect, so its failure must count
  // as a failed save too.
  for (FsCall call : {FsCall::kWrite, FsCall::kSync, FsCall::kDelete}) {
    m_fs.FailCallsFrom(call, 1, ENOSPC);
    EXPECT_EQ(Run(u"SAVE", u"kept", u"pw"), CString(kSaveFailed)) << static_cast<int>(call);
    // Healed first, because the LOAD below may have to write while it rolls the file back.
    m_fs.Heal();
    // A journal left by the failed delete rolls the file back when it is next read.
    EXPECT_EQ(Run(u"LOAD", u"kept", u"pw"), CString(kLoaded));
    EXPECT_EQ(HistoryOnDisk(), before) << static_cast<int>(call);
  }
  orvi::test::ReadOnlyFileSystem readOnly(m_fs);
  orvi::ScopedFileSystem scope(readOnly);
  // The failure comes while the database is being opened, before the transaction, hence a
  // different message from the one in the loop.
  EXPECT_EQ(Run(u"SAVE", u"kept", u"pw"), CString(kNoStorage));  // it cannot be opened for writing
  EXPECT_EQ(HistoryOnDisk(), before);
}

// Served end to end: the verb reaches the handler through the dispatch and the local start.
TEST_F(HistoryHandlerTest, TheRegisteredHandlerAnswersThroughTheServer) {
  // TearDown clears this registration again.
  RegisterHistoryHandler();
  int kind = 0, length = 0;
  CString type;
  std::unique_ptr<BYTE[]> buffer;
  const CString text = u"=user~" + m_token + u"@request~ZPM_HISTORY.GET@encoding~utf16@";
  ASSERT_EQ(ServeLocalRequest(m_server->Get(), text, kLocal, kind, type, length, buffer), 0);
  ASSERT_TRUE(buffer);
  // The length is in bytes and the answer is UTF-16, two bytes to a unit, so it is halved.
  const CString body(orvi::LoadUtf16LEToZero(buffer.get(), static_cast<size_t>(length) / 2));
  // The new session has no searches, yet the list is a full document with a total of 0.
  EXPECT_TRUE(body.StartsWith(u"<items total='0'><result ")) << body;
}

// Known answers of the Argon2 reference implementation (published with libsodium's tests):
// a hash made elsewhere verifies through the check.
TEST(HistoryPassword, HashesAndPlainRowsAreChecked) {
  orvi::test::ScopedServerSettings settings;
  const CString hash = HashHistoryPassword(u"pw'");
  EXPECT_TRUE(hash.StartsWith(u"$argon2id$v=19$")) << hash;
  EXPECT_NE(HashHistoryPassword(u"pw'"), hash);  // a new salt each time
  CString tampered = hash;
  // Changes the letter before the last: in unpadded base64 the last letter can carry unused bits,
  // while this one is all hash. Swapping A and B makes sure that it really differs.
  tampered.SetAt(tampered.GetLength() - 2, tampered[tampered.GetLength() - 2] == u'A' ? u'B' : u'A');
  struct Case {
    CString stored;
    CString password;
    HistoryPasswordCheck check;
  };
  // Plain rows need an exact match, case included, and an empty one matches an empty password.
  // Text that starts like a hash is never compared as plain text, so the broken one fails even
  // against itself. The last two rows use other cost settings, which are read from the stored
  // text.
  const Case cases[] = {
      {hash, u"pw'", HistoryPasswordCheck::kMatch},
      {hash, u"pw", HistoryPasswordCheck::kMismatch},
      {tampered, u"pw'", HistoryPasswordCheck::kMismatch},
      {u"plain", u"plain", HistoryPasswordCheck::kMatchPlain},
      {u"plain", u"Plain", HistoryPasswordCheck::kMismatch},
      {u"plain", u"plai", HistoryPasswordCheck::kMismatch},
      {u"", u"", HistoryPasswordCheck::kMatchPlain},
      {u"$argon2id$broken", u"$argon2id$broken", HistoryPasswordCheck::kMismatch},
      {u"$argon2id$v=19$m=4096,t=19,p=1$PkEgMTYtYnl0ZXMgc2FsdA$ltB/ue1kPtBMBGfsysMpPigE6hiNEKZ9vs8vLNVDQGA",
       u"^T5H$JYt39n%K*j:W]!1s?vg!:jGi]Ax?..l7[p0v:1jHTpla9;]bUN;?bWyCbtqg ", HistoryPasswordCheck::kMatch},
      {u"$argon2id$v=19$m=4096,t=1,p=3$PkEgcHJldHR5IGxvbmcgc2FsdA$HUqx5Z1b/ZypnUrvvJ5UC2Q+T6Q1WwASK/Kr9dRbGA0",
       u"K3S=KyH#)36_?]LxeR8QNKw6X=gFbxai$C%29V*", HistoryPasswordCheck::kMatch},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckHistoryPassword(c.stored, c.password), c.check) << c.stored.ToUtf8() << " " << c.password.ToUtf8();
  }
}

}  // namespace
