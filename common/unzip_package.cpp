#include "common/unzip_package.h"

#include <zlib.h>

#include <vector>

#include "common/path_text.h"
#include "platform/atomic_write.h"
#include "platform/file_system.h"
#include "platform/zip_archive.h"

namespace {

bool WithinLimits(const orvi::ZipEntryInfo& info, const UnzipLimits& limits) {
  const int64_t size = info.uncompressedSize;
  if (size > limits.maxSize) return false;
  if (size <= limits.ratioFreeSize) return true;
  // size > ratio * compressed, without overflow.
  return info.compressedSize > 0 && size / info.compressedSize < limits.maxRatio;
}

}  // namespace

bool UnzipPackageFile(const CString& zipPath, const CString& targetPath, const UnzipLimits& limits) {
  orvi::FileSystem& fs = orvi::GetFileSystem();
  orvi::ZipArchive archive;
  orvi::ZipEntryInfo info;
  if (!archive.Open(fs, ToFsPath(zipPath)) || !archive.GoToFirstEntry() || !archive.GetEntryInfo(&info)) {
    return false;
  }
  if (!WithinLimits(info, limits) || !archive.OpenEntry()) return false;

  orvi::AtomicFileWriter writer(fs, ToFsPath(targetPath));
  if (!writer.Begin()) return false;
  std::vector<uint8_t> buffer(64 * 1024);
  int64_t total = 0;
  uLong crc = crc32(0, Z_NULL, 0);
  for (;;) {
    const int got = archive.ReadEntry(buffer.data(), static_cast<int>(buffer.size()));
    if (got < 0) return false;
    if (got == 0) break;
    total += got;
    // Never more than the recorded size, whatever the data claims.
    if (total > info.uncompressedSize) return false;
    crc = crc32(crc, buffer.data(), static_cast<uInt>(got));
    if (!writer.Append(buffer.data(), static_cast<size_t>(got))) return false;
  }
  if (total != info.uncompressedSize || static_cast<uint32_t>(crc) != info.crc || !archive.CloseEntry()) return false;
  return writer.Commit(false);
}
