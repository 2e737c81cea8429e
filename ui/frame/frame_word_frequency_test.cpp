// The word frequency command in the real frame over the fake connection: the book list asked
// for exactly, within the tree's class or the whole library, the counts saved, and the refusals
// and failures that start no job or report the lost file.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <memory>

#include "common/error_text.h"
#include "common/letter_hex.h"
#include "platform/byte_order.h"
#include "tests/support/fault_file_system.h"
#include "tests/support/test_files.h"
#include "ui/dialogs/zipin_dialog.h"
#include "ui/frame/frame_test_fixture.h"
#include "ui/platform/command_ids.h"
#include "ui/platform/fake_data_source.h"
#include "ui/results/copy_quota.h"

namespace {

constexpr char16_t kBookList[] = u"ZPM_SEARCH.DOI_LIST@";
constexpr char16_t kLunyuCounts[] = u"之\t1\r\n學\t1\r\n時\t1\r\n習\t1\r\n而\t1\r\n";

class FrameWordFrequencyTest : public FrameTest {
 protected:
  void SetUp() override {
    LogInToOneClassLibrary(m_fake);
    m_app.connection = CDataSource::CurrentInstance();
    m_app.classId = 7;
    m_app.condition.m_title = u"論語";
    Script().ScriptReply(u"doi~lunyu/__TOC@", CFakeReply::Text(u"<toc><chapter id='c1'/></toc>"));
    Script().ScriptReply(u"doi~lunyu/c1@", CFakeReply::Text(u"<page><p>學而時習之</p></page>"));
    m_frame = MakeFrame();
  }
  CFakeDataSourceScript& Script() { return m_fake.Script(); }

  void ScriptBookList() { Script().ScriptReply(kBookList, CFakeReply::Text(u"<books><book doi='lunyu'/></books>")); }

  // Runs the command with its dialog answered: OK with the path and the class choice, or
  // Cancel for an empty path. onAccept runs as the dialog closes.
  void Run(const CString& path, bool limitToClass = true, const std::function<void()>& onAccept = {}) {
    messages.clear();
    m_dialogShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      auto* dialog = dynamic_cast<CZipinDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr) return;
      m_dialogShown = true;
      if (path.IsEmpty()) {
        dialog->reject();
        return;
      }
      dialog->findChild<QCheckBox*>(QString::number(CZipinDialog::kLimitToClassBox))->setChecked(limitToClass);
      dialog->findChild<QLineEdit*>(QString::number(CZipinDialog::kOutputPathEdit))->setText(ToQString(path));
      if (onAccept) onAccept();
      dialog->accept();
    });
    watch.start(1);
    m_frame->OnWordFrequency();
  }
  std::vector<CString> RequestsWith(const CString& text) {
    std::vector<CString> found;
    for (const CString& request : m_fake.Script().Requests()) {
      if (request.Find(text) >= 0) found.push_back(request);
    }
    return found;
  }
  CString Path(const char* name) const { return CString::FromUtf8(ScratchPath(name)); }
  // The text of a saved UTF-16LE file after its byte-order mark.
  CString Saved(const char* name) const {
    const std::string bytes = orvi::test::ReadFileBytes(ScratchPath(name));
    if (!bytes.starts_with("\xFF\xFE")) return u"(no UTF-16LE file: " + CString::FromUtf8(bytes) + u")";
    return CString(orvi::LoadUtf16LE(bytes.data() + 2, (bytes.size() - 2) / 2));
  }

  ScopedFakeConnection m_fake;
  std::unique_ptr<CMainFrame> m_frame;
  bool m_dialogShown = false;
};

TEST_F(FrameWordFrequencyTest, TheBookListIsAskedForInTheClassOrTheWholeLibraryAndTheCountsSaved) {
  ScriptBookList();
  const CString expr = EncodeLetterHex(m_app.condition.BuildBibliographicExpression());
  for (const bool limitToClass : {true, false}) {
    Run(Path("counts.txt"), limitToClass);
    // The request's own user pair stays beside the one the connection leads with.
    EXPECT_EQ(RequestsWith(kBookList).back(), u"=user~T@user~T@request~ZPM_SEARCH.DOI_LIST@template~XML@expr~" + expr +
                                                  (limitToClass ? u"@classify_PMWT~7@" : u"@classify_PMWT~0@") +
                                                  u"encoding~utf16@");
    EXPECT_EQ(messages, std::vector<CString>{u"统计完毕!"});
    EXPECT_EQ(Saved("counts.txt"), kLunyuCounts);
  }
  EXPECT_EQ(RequestsWith(u"doi~lunyu/c1@").size(), 2u);
}

TEST_F(FrameWordFrequencyTest, TheItemIsGreyWithAFullTextKeywordOutsideAClassAndForATestAccount) {
  struct Case {
    const char16_t* keyword;
    int classId;
    bool testAccount;
    bool enabled;
  };
  for (const Case& c : {Case{u"", 7, false, true}, Case{u"學", 7, false, false}, Case{u"", -1, false, false},
                        Case{u"", 0, false, false}, Case{u"", 7, true, false}}) {
    m_app.condition.m_keyword = c.keyword;
    m_app.classId = c.classId;
    m_app.testAccount = c.testAccount;
    EXPECT_EQ(m_frame->Router().GetCommandUi(ID_WORD_FREQUENCY).enabled, c.enabled)
        << CString(c.keyword).ToUtf8() << " " << c.classId << " " << c.testAccount;
  }
}

TEST_F(FrameWordFrequencyTest, ATestAccountACancelAndAFailedBookListStartNoJob) {
  m_app.testAccount = true;
  Run(Path("counts.txt"));
  EXPECT_FALSE(m_dialogShown);
  EXPECT_EQ(messages, std::vector<CString>{kTestAccountCopyText});
  m_app.testAccount = false;

  Run(CString());
  EXPECT_TRUE(m_dialogShown);
  EXPECT_TRUE(messages.empty());

  // Each book list request takes the next reply.
  Script().ScriptReply(kBookList, CFakeReply::Failure(-5));
  Script().ScriptReply(kBookList, CFakeReply::Text(u"no list"));
  Run(Path("counts.txt"));
  EXPECT_EQ(messages, std::vector<CString>{GetErrorText(-5)});
  Run(Path("counts.txt"));
  EXPECT_TRUE(messages.empty());

  EXPECT_TRUE(RequestsWith(u"__TOC@").empty());
  EXPECT_EQ(RequestsWith(kBookList).size(), 2u);
  EXPECT_EQ(orvi::test::ReadFileBytes(ScratchPath("counts.txt")), "(unreadable)");
}

TEST_F(FrameWordFrequencyTest, AnUnwritableOutputFileIsReportedNotTheEnd) {
  // The file layer cannot write anywhere from the moment the dialog closes: the job runs on the
  // fake connection, the save meets the fault.
  ScriptBookList();
  orvi::test::FaultFileSystem unwritable;
  unwritable.FailCallsFrom(orvi::test::FsCall::kOpen, 1, EACCES);
  std::unique_ptr<orvi::ScopedFileSystem> scope;
  Run(Path("counts.txt"), true, [&] { scope = std::make_unique<orvi::ScopedFileSystem>(unwritable); });
  scope.reset();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_FALSE(messages[0].StartsWith(u"统计完毕")) << messages[0].ToUtf8();
  EXPECT_GE(messages[0].Find(Path("counts.txt")), 0) << messages[0].ToUtf8();
  EXPECT_EQ(RequestsWith(u"doi~lunyu/c1@").size(), 1u);
}

}  // namespace
