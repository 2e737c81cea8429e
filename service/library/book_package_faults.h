// Why a book's package could not be read, kept by the book store beside the status::kBadParameter
// its reads answer, so that the reader can name the file and the error log says so once a file.
#pragma once

#include <set>

#include "common/status_codes.h"
#include "platform/cstring.h"
#include "storage/containers/store_status.h"

// One package that could not be read.
struct CBookPackageFault {
  // status::kFileNotFound for a missing file, else ReportFailure's code of the cause
  // (status::kSystemFileWrong damaged, status::kCacheFileFailed the file layer failed); kOk for none.
  int code = status::kOk;
  CString path;       // the package file
  StoreStatus cause;  // what failed; success for a missing file
};

// The faults of one store's life. Not locked: the store's lock guards it.
class CBookPackageFaults {
 public:
  // Keeps the fault of the package at path, missing when cause is success, as the last one, and
  // writes it to the process's error log unless a fault of this file was written before: the
  // reader asks for a book's package many times. The fault's code.
  int Note(const CString& path, const StoreStatus& cause);
  // The last fault noted since Clear; code kOk when none.
  const CBookPackageFault& Last() const { return m_last; }
  // Forgets the last fault; what was logged stays logged.
  void Clear() { m_last = CBookPackageFault(); }

 private:
  CBookPackageFault m_last;
  std::set<CString> m_logged;  // the files whose fault was logged
};
