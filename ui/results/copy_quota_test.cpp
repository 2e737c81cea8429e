/*
 * Tests the cut by itself on plain texts, then the whole command with a real clipboard and the
 * message recorder of the result view's fixture. Times are passed in as numbers, so a day passes
 * without waiting.
 */
#include "ui/results/copy_quota.h"

#include <gtest/gtest.h>

#include <QClipboard>

#include "common/code_points.h"
#include "ui/platform/qt_text.h"
#include "ui/results/result_view_test_fixture.h"

namespace {

CString Repeat(const CString& unit, int count) {
  CString text;
  for (int i = 0; i < count; ++i) text += unit;
  return text;
}

TEST(CopyTextForTest, CutsToTheLimitInCodePointsAndClosesAnOpenBracket) {
  CCopyAccount account;
  // Fifty is the default copyLimit, which the account here leaves unchanged.
  const CString fifty = Repeat(u"甲", 50);
  struct Case {
    const char* name;
    CString selected;
    CString expected;
  };
  // One code point outside the basic plane, two UTF-16 units long: a cut by units would keep 25 of
  // them instead of 50.
  const CString astral = u"\U00020000";
  for (const Case& c : {
           Case{"exactly the limit", fifty, fifty},
           Case{"sixty cut to fifty", fifty + Repeat(u"乙", 10), fifty},
           Case{"surrogate pairs count once", Repeat(astral, 60), Repeat(astral, 50)},
           Case{"cut inside a bracket", Repeat(u"甲", 45) + u"〖乙乙乙乙乙乙乙〗", Repeat(u"甲", 45) + u"〖乙乙乙乙〗"},
           Case{"closed bracket before the cut", u"〖乙〗" + Repeat(u"甲", 60), u"〖乙〗" + Repeat(u"甲", 47)},
           Case{"no cut keeps an open bracket", u"〖乙", u"〖乙"},
       }) {
    EXPECT_EQ(CopyTextFor(account, c.selected), c.expected) << c.name;
  }
  // 45 characters, the bracket and 4 of the ten that follow make 50; the closing bracket is the
  // 51st.
  EXPECT_EQ(CountCodePoints(CopyTextFor(account, Repeat(u"甲", 45) + u"〖" + Repeat(u"乙", 10)).view()), 51);
  account.testAccount = true;
  EXPECT_EQ(CopyTextFor(account, u"甲"), kTestAccountCopyText);
}

// The view's fixture gives the application and the recorded messages.
class CopyCommandTest : public ResultViewTest {
 protected:
  CString Clipboard() const { return FromQString(QGuiApplication::clipboard()->text()); }
};

TEST_F(CopyCommandTest, TheQuotaAllowsOneCopyBeyondTheLimitAndDropsOneOldEntryPerCommand) {
  CCopyAccount account;
  // The check refuses only when more than 2 times are stored, so the third copy still passes and
  // the fourth, finding 3, does not.
  account.copyTimeLimit = 2;
  const int64_t now = 1'700'000'000;
  EXPECT_EQ(RunCopyCommand(account, u"一", now), CopyOutcome::kCopied);
  EXPECT_EQ(RunCopyCommand(account, u"二", now + 1), CopyOutcome::kCopied);
  EXPECT_EQ(RunCopyCommand(account, u"三", now + 2), CopyOutcome::kCopied);
  EXPECT_EQ(Clipboard(), u"三");
  EXPECT_EQ(RunCopyCommand(account, u"四", now + 3), CopyOutcome::kRefused);
  EXPECT_EQ(Clipboard(), u"三");
  EXPECT_EQ(m_messages.texts, std::vector<CString>{kCopyRefusedText});
  // 23 hours later nothing has aged out; at 24 hours one entry goes per command.
  EXPECT_EQ(RunCopyCommand(account, u"五", now + 23 * 3600 + 3599), CopyOutcome::kRefused);
  // The command drops the first time, finds 2 left, copies and adds its own, which makes 3 again.
  EXPECT_EQ(RunCopyCommand(account, u"六", now + 24 * 3600), CopyOutcome::kCopied);
  EXPECT_EQ(Clipboard(), u"六");
  EXPECT_EQ(account.copyTimes.size(), 3u);
}

TEST_F(CopyCommandTest, LineBreaksReachTheClipboardAsOneCharacterAndACutIsTold) {
  CCopyAccount account;
  account.copyLimit = 5;
  // Six units as selected, but five once "\r\n" has become "\n", so the text just fits the limit.
  EXPECT_EQ(RunCopyCommand(account, u"甲乙\r\n丙丁", 1), CopyOutcome::kCopied);
  EXPECT_EQ(Clipboard(), u"甲乙\n丙丁");
  // Six points after the conversion, so the last character goes.
  EXPECT_EQ(RunCopyCommand(account, u"甲乙\r\n丙丁戊", 2), CopyOutcome::kCut);
  EXPECT_EQ(Clipboard(), u"甲乙\n丙丁");
  // The test account's fixed text is no cut.
  account.testAccount = true;
  EXPECT_EQ(RunCopyCommand(account, u"甲乙丙丁戊己", 3), CopyOutcome::kCopied);
}

TEST_F(CopyCommandTest, EmptySelectionCopiesNothingAndTheTestAccountGetsItsText) {
  CCopyAccount account;
  // Known content beforehand shows that an empty selection does not even clear the clipboard.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  EXPECT_EQ(RunCopyCommand(account, u"", 1), CopyOutcome::kNothing);
  EXPECT_EQ(Clipboard(), u"before");
  EXPECT_TRUE(account.copyTimes.empty());
  account.testAccount = true;
  EXPECT_EQ(RunCopyCommand(account, u"論語", 2), CopyOutcome::kCopied);
  EXPECT_EQ(Clipboard(), kTestAccountCopyText);
  // The fixed text counts towards the quota like a real copy.
  EXPECT_EQ(account.copyTimes.size(), 1u);
}

}  // namespace
