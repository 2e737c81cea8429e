// The copy command's rules: a quota of copies within 24 hours, a cut to the account's length in
// code points that keeps a "〖" pair closed, and the fixed text of a test account. These limits
// are the client's own; the server has the last word on what an account may take.
// User-interface thread.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/cstring.h"
#include "ui/app/account_values.h"

inline constexpr char16_t kCopyRefusedText[] = u"超出复制次数限制！";
inline constexpr char16_t kTestAccountCopyText[] = u"测试用户不能拷贝内容";

// What the account allows and the copies of this run (seconds since 1970, oldest first).
struct CCopyAccount {
  int copyLimit = kDefaultCopyLimit;
  int copyTimeLimit = kDefaultCopyTimeLimit;
  bool testAccount = false;
  std::deque<int64_t> copyTimes;
};

// The text that goes on the clipboard for selected: the test account's fixed text, or selected
// cut to copyLimit code points with a closing "〗" when the cut ends inside "〖…".
CString CopyTextFor(const CCopyAccount& account, const CString& selected);

// kCut: copied, but cut to the account's copyLimit.
enum class CopyOutcome { kCopied, kCut, kRefused, kNothing };

// The copy command at now: drops the oldest copy time when it is 24 hours old, refuses when more
// than copyTimeLimit copies remain (the message shown, nothing copied), else puts the text for
// selected, its "\r\n" line breaks as "\n", on the clipboard and records the time. Nothing
// happens for an empty selection. The caller tells the user of a kCut.
CopyOutcome RunCopyCommand(CCopyAccount& account, const CString& selected, int64_t now);
