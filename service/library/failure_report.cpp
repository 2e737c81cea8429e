/*
 * Picks the status code from the cause's kind alone and lets the cause's own text supply the
 * details of the message.
 */
#include "service/library/failure_report.h"

#include "common/error_text.h"
#include "common/status_codes.h"

namespace {

int CodeOfKind(StoreStatusKind kind) {
  switch (kind) {
    case StoreStatusKind::kOk: return status::kOk;
    case StoreStatusKind::kIo: return status::kCacheFileFailed;
    case StoreStatusKind::kDamaged: return status::kSystemFileWrong;
    case StoreStatusKind::kRefused: return status::kBadParameter;
  }
  // Reached only by a value outside the listed kinds.
  return status::kFailed;
}

}  // namespace

CFailureReport ReportFailure(const StoreStatus& cause) {
  if (cause.ok()) return {};
  const int code = CodeOfKind(cause.kind());
  return {code, GetErrorText(code) + u" " + cause.Text()};
}
