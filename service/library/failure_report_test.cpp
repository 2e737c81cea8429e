/*
 * Checks ReportFailure with one cause of each failing kind and with a default StoreStatus, which
 * must give kOk and an empty message.
 */
#include "service/library/failure_report.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "common/error_text.h"
#include "common/status_codes.h"

namespace {

TEST(FailureReportTest, EachKindOfCauseHasItsCodeAndTheMessageSaysTheCause) {
  const struct {
    StoreStatus cause;
    int code;
    const char16_t* text;
  } cases[] = {
      {StoreStatus::Io(orvi::FsStatus(orvi::FsOperation::kWrite, ENOSPC, "/data/a.pkg")), status::kCacheFileFailed,
       u"write of '/data/a.pkg': No space left on device"},
      {StoreStatus::Damaged(u"header damaged").At(u"/data/a.pkg"), status::kSystemFileWrong,
       u"/data/a.pkg: header damaged"},
      {StoreStatus::Refused(u"open flags refused"), status::kBadParameter, u"open flags refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const CFailureReport report = ReportFailure(c.cause);
    EXPECT_EQ(report.code, c.code);
    // The code's text is taken from GetErrorText, so rewording it does not break the test; the
    // blank and the cause's text are spelled out and must match exactly.
    EXPECT_EQ(report.message, GetErrorText(c.code) + u" " + c.text);
  }
  const CFailureReport none = ReportFailure(StoreStatus());
  EXPECT_EQ(none.code, status::kOk);
  EXPECT_TRUE(none.message.IsEmpty());
}

}  // namespace
