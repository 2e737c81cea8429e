// CStdioFileStream: a CStream over one file, reached through the file layer
// (orvi::GetFileSystem()).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "storage/containers/stream.h"

// Flags map to modes as the run-time library's do:
//   OPEN_CREATE with OPEN_READWRITE, or with OPEN_READ and OPEN_WRITE   new empty file, read and write
//   OPEN_CREATE with OPEN_WRITE only                                    new empty file, write only
//   OPEN_CREATE without a write flag                                     refused
//   OPEN_READWRITE, or OPEN_READ and OPEN_WRITE                          existing file, read and write
//   OPEN_WRITE only                                                      new empty file, write only
//   OPEN_READ only                                                       existing file, read only
//   none of these                                                        refused
// OPEN_COMMIT makes Flush (and Close) force the written data to the device, and the name of a
// file the open created.
//
// Every error of the file layer is reported: Write returns the bytes written, and once a
// write, growth or commit flush's sync has failed, Flush and Close return 0 until the stream
// is closed (a sync is never retried over pages it may have lost); status()
// keeps the first failed call of the file layer (open, read, write, resize, sync, close) with
// its path and errno until the next Open. No lock: one owner uses the stream at a time.
class CStdioFileStream : public CStream {
 public:
  CStdioFileStream() = default;
  // Closes the file, discarding a close error.
  ~CStdioFileStream() override;

  int Write(const void* data, int n) override;
  int Read(void* buffer, int n) override;
  int IsOpen() override;
  // 1 when the file was open and everything reached it (and the device, with OPEN_COMMIT);
  // 0 when it was not open or a write, the final sync or the close failed. Closed after.
  int Close() override;
  // Opens path (a system path text) with the flags; an open stream is closed first. 1 on
  // success, 0 for a refused combination or a file that cannot be opened (status() then
  // says why).
  int Open(const CString& path, int flags) override { return Open(path, flags, orvi::OpenLinks::kFollow); }
  // As Open, and with links kRefuse a symbolic link at path is a file that cannot be opened.
  int Open(const CString& path, int flags, orvi::OpenLinks links);
  int Flush() override;
  int64_t Tell() override;
  // Grows the file to size (the gap reads as zeros, no bytes are written) and leaves the
  // position at size; a file of size bytes or more is left as it is. 1 or 0.
  int SetSize(int64_t size) override;
  int64_t GetSize() override;
  // A position past the end is allowed; a negative one is refused.
  int Seek(int64_t offset, int origin) override;
  StoreStatus status() override { return m_status; }

 private:
  // Keeps the file layer's failure of operation on the stream's file, when it is the first.
  void NoteFailure(orvi::FsOperation operation, orvi::FsError error);
  void NoteFailure(const orvi::FsStatus& status) { m_status.Keep(StoreStatus::Io(status)); }

  std::unique_ptr<orvi::File> m_file;
  int64_t m_position = 0;
  bool m_canRead = false;
  bool m_canWrite = false;
  bool m_commit = false;
  bool m_written = false;  // set by writes and growth, cleared by a flush
  bool m_failed = false;   // a write, growth or sync failed since the open
  std::string m_folder;    // the folder of a file this open created, until a commit flush syncs it
  std::string m_fsPath;    // the file's path, for the failures it reports
  StoreStatus m_status;
};

// True when the flags name a mode of the table above.
bool OpenFlagsAreValid(int flags);

// The position origin + offset of a stream at position current with size size; false for a
// bad origin, an overflow or a negative result.
bool ResolveSeekPosition(int64_t offset, int origin, int64_t current, int64_t size, int64_t* position);
