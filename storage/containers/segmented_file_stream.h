// CSegmentedFileStream: one logical stream spread over a base file and volumes of exactly
// 2^32 bytes, so that a store can outgrow one file. Position p lies in volume p / 2^32 at
// offset p % 2^32; volume 0 is the base file, volume k >= 1 the file "%s.s%02d" of the base
// path and k. Every volume but the last is 2^32 bytes long (docs/formats/segmented_file.md).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "storage/containers/stdio_file_stream.h"

constexpr int64_t SEGMENT_VOLUME_SIZE = int64_t{1} << 32;

// The path of volume k (k >= 1) of the segmented file at basePath.
CString SegmentVolumePath(const CString& basePath, int k);

// Deletes the file at basePath and its volumes k = 1, 2, ... up to the first that does not
// exist; no other file is touched. True when none of them is left.
bool DeleteSegmentedFile(const CString& basePath);

// The flags are those of CStdioFileStream and apply to every volume. Errors are reported
// as there, status() with the first failure of the base file, a volume or the folder; no lock:
// one owner uses the stream at a time.
class CSegmentedFileStream : public CStream {
 public:
  CSegmentedFileStream() = default;
  ~CSegmentedFileStream() override;

  // Writes across volume borders, growing the stream first when the write passes its end;
  // the count written falls short when a volume cannot be made or written.
  int Write(const void* data, int n) override;
  // Reads across volume borders; stops at the end of the data.
  int Read(void* buffer, int n) override;
  int IsOpen() override;
  // Closes every volume. 1 when all closed cleanly; 0 when not open or any reported an error.
  int Close() override;
  // With OPEN_CREATE, first deletes the base file and exactly its volumes (DeleteSegmentedFile)
  // and creates an empty base file. Then opens the base file and the volumes k = 1, 2, ... up
  // to the first that does not exist. 0, with nothing left open, when the base file does not
  // open, an old file cannot be deleted, or a volume exists but cannot be opened.
  int Open(const CString& path, int flags) override;
  // Flushes every volume, and with OPEN_COMMIT makes new volume names durable. 1 or 0.
  int Flush() override;
  int64_t Tell() override;
  // Makes the volumes that size needs (each created empty), grows the earlier ones to 2^32
  // bytes and the last needed one to the rest; later volumes and larger sizes are left as
  // they are. 1 on success; 0 when a volume cannot be made or grown.
  int SetSize(int64_t size) override;
  int64_t GetSize() override;
  // A position inside an existing volume (or the very end of a last volume of 2^32 bytes);
  // any other position returns 0 and leaves the position as it was.
  int Seek(int64_t offset, int origin) override;
  StoreStatus status() override;

  // The number of open volumes, the base file included.
  int VolumeCount() const { return static_cast<int>(m_volumes.size()); }

 private:
  // Opens volume k (k >= 1) with the flags and appends it; false when it does not open.
  bool AppendVolume(int flags);
  // Keeps the first failure of the open volumes in m_status, before they go.
  void KeepVolumeStatus();
  // Moves up to n bytes from the current position on, volume by volume: transfer(volume,
  // offset in the caller's buffer, count) moves bytes at the volume's position and returns
  // the count moved. Stops at the first short transfer or the last volume's end.
  template <class Transfer>
  int AcrossVolumes(int n, Transfer transfer);
  // The volume holding position p, and the offset in it; -1 when p lies in no volume.
  int VolumeOf(int64_t p, int64_t* offset) const;

  CString m_path;
  int m_flags = 0;
  std::vector<std::unique_ptr<CStdioFileStream>> m_volumes;
  int m_current = 0;
  bool m_newNames = false;  // a file was created or deleted in the folder since the last flush
  StoreStatus m_status;     // the first failure since the open, of volumes gone or the folder
};
