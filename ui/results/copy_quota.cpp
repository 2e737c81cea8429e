/*
 * Carries out a copy against the limits and the copy times held in CCopyAccount. RunCopyCommand
 * ages the times, checks the quota, converts line breaks, cuts through CopyTextFor and records the
 * time last, so a refused or empty copy uses up nothing.
 */
#include "ui/results/copy_quota.h"

#include <QClipboard>
#include <QGuiApplication>
#include <algorithm>
#include <vector>

#include "common/code_points.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/qt_text.h"

namespace {

constexpr int64_t kSecondsPerHour = 3600;
constexpr int64_t kQuotaHours = 24;

}  // namespace

CString CopyTextFor(const CCopyAccount& account, const CString& selected) {
  if (account.testAccount) return kTestAccountCopyText;
  std::vector<int32_t> points = TextToCodePoints(selected);
  // A negative limit counts as 0; cast directly it would become a huge size and lift the limit.
  const size_t limit = static_cast<size_t>(std::max(account.copyLimit, 0));
  if (points.size() <= limit) return selected;
  points.resize(limit);
  // The last bracket before the cut decides. The added "〗" comes on top of the limit, so 50 points
  // can become 51.
  for (auto it = points.rbegin(); it != points.rend(); ++it) {
    if (*it == U'〗') break;
    if (*it == U'〖') {
      points.push_back(U'〗');
      break;
    }
  }
  return CodePointsToText(points);
}

CopyOutcome RunCopyCommand(CCopyAccount& account, const CString& selected, int64_t now) {
  if (!account.copyTimes.empty() && (now - account.copyTimes.front()) / kSecondsPerHour >= kQuotaHours) {
    account.copyTimes.pop_front();
  }
  if (account.copyTimes.size() > static_cast<size_t>(std::max(account.copyTimeLimit, 0))) {
    AfxMessageBox(kCopyRefusedText);
    return CopyOutcome::kRefused;
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (selected.IsEmpty() || !clipboard) return CopyOutcome::kNothing;
  // The clipboard takes the line breaks of this platform, and a cut then never splits one.
  CString lines = selected;
  lines.Replace(u"\r\n", u"\n");
  const CString text = CopyTextFor(account, lines);
  clipboard->clear();
  clipboard->setText(ToQString(text));
  account.copyTimes.push_back(now);
  // Compared with lines, not selected, so converted line breaks alone are no cut.
  return !account.testAccount && text != lines ? CopyOutcome::kCut : CopyOutcome::kCopied;
}
