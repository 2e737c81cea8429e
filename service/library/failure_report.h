// The one place where the service turns an engine failure's cause (StoreStatus) into the
// system's status code and the message a user or the error log reads.
#pragma once

#include "platform/cstring.h"
#include "storage/containers/store_status.h"

// A failure as the service reports it.
struct CFailureReport {
  int code = 0;     // the status code of the cause's kind; status::kOk for success
  CString message;  // the code's text, then the cause; "" for success
};

// The report of cause: an I/O failure (kIo) is status::kCacheFileFailed, damaged data
// (kDamaged) status::kSystemFileWrong, refused open flags (kRefused) status::kBadParameter. The
// message is the code's text (GetErrorText), a blank, and the cause's text ("... write of
// '/data/C_01.pkg': No space left on device"). Where a Part fixes the reply's status (an
// import answers status::kBadParameter), the caller keeps that status on the wire and puts this
// message in the log and the report. Pure; any thread.
CFailureReport ReportFailure(const StoreStatus& cause);
