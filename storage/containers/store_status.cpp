/*
 * Builds failure values and derives changed copies of them, leaving the original untouched. The
 * message is put together only when Text is called, from the place and the cause.
 */
#include "storage/containers/store_status.h"

#include <cerrno>
#include <utility>

StoreStatus StoreStatus::Io(const orvi::FsStatus& fs) {
  StoreStatus status;
  if (fs.ok()) return status;
  status.m_kind = StoreStatusKind::kIo;
  status.m_fs = fs;
  return status;
}

StoreStatus StoreStatus::Failure(StoreStatusKind kind, CString what) {
  StoreStatus status;
  status.m_kind = kind;
  status.m_what = std::move(what);
  return status;
}

CString StoreStatus::Text() const { return Text({}); }

CString StoreStatus::Text(const orvi::FsOperationNames& names) const {
  // Words given to Failure come first; the file layer's text is used only when there are none and
  // it holds a failure.
  const CString what = !m_what.IsEmpty() || m_fs.ok() ? m_what : CString::FromUtf8(m_fs.Text(names));
  return m_place.IsEmpty() ? what : m_place + u": " + what;
}

StoreStatus StoreStatus::At(const CString& place) const {
  StoreStatus status = *this;
  // The newest place goes in front: At(a) followed by At(b) reads "b: a: what".
  if (!ok()) status.m_place = status.m_place.IsEmpty() ? place : place + u": " + status.m_place;
  return status;
}

StoreStatus StoreStatus::InFile(const CString& path) const {
  if (!m_fs.ok()) return *this;
  StoreStatus status = At(path);
  // A second InFile still puts its path before the place, but the file stays the first one given.
  if (!ok() && status.m_file.IsEmpty()) status.m_file = path;
  return status;
}

bool StoreStatus::RefusesWriting() const {
  const int error = m_fs.error();
  return m_kind == StoreStatusKind::kIo && (error == EACCES || error == EROFS || error == EPERM);
}

CString StoreStatus::File() const { return m_fs.ok() ? m_file : CString::FromUtf8(m_fs.path()); }

StoreStatus FailureBelow(const StoreStatus& below, StoreStatusKind kind, const CString& what) {
  return below.ok() ? StoreStatus::Failure(kind, what) : below;
}
