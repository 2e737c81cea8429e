/*
 * Builds a message from the current connection's package fault, with an empty string standing for
 * nothing to report, and shows it in a box on request.
 */
#include "ui/platform/book_package_fault_text.h"

#include "common/status_codes.h"
#include "service/client/data_source.h"
#include "ui/platform/fs_operation_words.h"
#include "ui/platform/message_sink.h"
#include "ui/platform/shown_error_text.h"
#include "ui/platform/ui_text.h"

CString DescribeBookPackageFault(const CUiTexts& texts) {
  CDataSource* connection = CDataSource::CurrentInstance();
  if (connection == nullptr) return CString();
  CString path;
  CString cause;
  const int code = connection->GetBookPackageFault(FsOperationWords(texts), &path, &cause);
  if (code == status::kOk) return CString();
  const CString shown = GetShownErrorText(texts, code) + u"\n";
  switch (code) {
    case status::kFileNotFound: return shown + texts.GetUiText(u"missing_file") + path;
    case status::kSystemFileWrong: return shown + texts.GetUiText(u"file_damaged") + path;
    // Other codes add the cause on a line of its own, since the label and path alone do not tell
    // why the read failed.
    default: return shown + texts.GetUiText(u"file_unreadable") + path + u"\n" + cause;
  }
}

bool ShowBookPackageFault(const CUiTexts& texts) {
  const CString fault = DescribeBookPackageFault(texts);
  if (fault.IsEmpty()) return false;
  AfxMessageBox(fault, MB_OK | MB_ICONERROR);
  return true;
}
