// StoreStatus: the first failure a stream, an item store or an index met, kept beside the 1/0
// answers of their calls so that a caller can say why: the file layer's failure (operation,
// path, errno), damaged content with what was wrong, or what was asked and refused.
#pragma once

#include "platform/cstring.h"
#include "platform/fs_status.h"

enum class StoreStatusKind {
  kOk,       // no failure
  kIo,       // the file layer failed: missing, no permission, an I/O error, a full disk
  kDamaged,  // the content read failed validation
  kRefused,  // what was asked is not allowed: open flags (OPEN_CREATE, write-only), a name, a row past a limit
};

// A plain value: copy it freely, from any thread.
class StoreStatus {
 public:
  // Success.
  StoreStatus() = default;
  // The file layer's failure; success for a successful fs.
  static StoreStatus Io(const orvi::FsStatus& fs);
  // A failure of the kind (not kOk) saying what went wrong.
  static StoreStatus Failure(StoreStatusKind kind, CString what);
  static StoreStatus Damaged(CString what) { return Failure(StoreStatusKind::kDamaged, std::move(what)); }
  static StoreStatus Refused(CString what) { return Failure(StoreStatusKind::kRefused, std::move(what)); }

  bool ok() const { return m_kind == StoreStatusKind::kOk; }
  StoreStatusKind kind() const { return m_kind; }
  // The file layer's failure of a kIo status made by Io; success otherwise.
  const orvi::FsStatus& fs() const { return m_fs; }
  // True when the file layer refused to open for writing what it may let be read (EACCES,
  // EROFS, EPERM): a read-only file or library folder, which can be opened with OPEN_READ.
  bool RefusesWriting() const;
  // "write of '/a/b': No space left on device", "directory cannot be read", with the place
  // (see At) before it; "" on success.
  CString Text() const;
  // The same with the file layer's operation said in names' words (FsStatus::Text), for a
  // text that reaches a user in the interface language; the place, the paths, the system's
  // words and what was damaged stay as they are.
  CString Text(const orvi::FsOperationNames& names) const;
  // The same failure said to lie in place ("position table"): Text() then begins with
  // "position table: ". Success stays success.
  StoreStatus At(const CString& place) const;
  // The failure said of the file at path: a failure of the file layer (made by Io) names its
  // file already and stays as it is; any other takes path as its place (At).
  StoreStatus InFile(const CString& path) const;
  // The file the failure concerns: the file layer's path of a failure made by Io, else the path
  // given to the first InFile; "" when neither says.
  CString File() const;

  // Takes other when this holds no failure yet, so that the first failure is the one kept.
  void Keep(const StoreStatus& other) {
    if (ok() && !other.ok()) *this = other;
  }

 private:
  StoreStatusKind m_kind = StoreStatusKind::kOk;
  orvi::FsStatus m_fs;
  CString m_what;
  CString m_place;
  CString m_file;  // see InFile
};

// below when it holds a failure, else a failure of the kind saying what: for a failure seen
// above a stream that may or may not be its cause (a short read: an I/O error or a cut file).
StoreStatus FailureBelow(const StoreStatus& below, StoreStatusKind kind, const CString& what);
