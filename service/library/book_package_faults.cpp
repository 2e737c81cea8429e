/*
 * Turns the cause of an unreadable package into a code, keeps it as the last fault and logs it
 * once for each path.
 */
#include "service/library/book_package_faults.h"

#include "common/error_log.h"
#include "common/error_text.h"
#include "service/library/failure_report.h"

int CBookPackageFaults::Note(const CString& path, const StoreStatus& cause) {
  const CFailureReport report = ReportFailure(cause);
  m_last = {cause.ok() ? status::kFileNotFound : report.code, path, cause};
  // insert reports false for a path already in the set, so a later fault of the same file replaces
  // m_last but is not logged, even when its cause differs.
  if (m_logged.insert(path).second) {
    const CString message = cause.ok() ? GetErrorText(status::kFileNotFound) : report.message;
    CErrorLog::GetInstance()->Fatal(u"书的包文件读不出(%d)--%s--%s", m_last.code, path, message);
  }
  return m_last.code;
}
