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

namespace {

// Reads the first entry of the open archive within limits, handing its bytes to sink (which
// returns false to stop), and checks the recorded size and CRC-32. True when all of it holds.
template <class Sink>
bool ReadFirstEntry(orvi::ZipArchive& archive, const UnzipLimits& limits, Sink&& sink) {
  orvi::ZipEntryInfo info;
  if (!archive.GoToFirstEntry() || !archive.GetEntryInfo(&info)) return false;
  if (!WithinLimits(info, limits) || !archive.OpenEntry()) return false;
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
    if (!sink(buffer.data(), static_cast<size_t>(got))) return false;
  }
  return total == info.uncompressedSize && static_cast<uint32_t>(crc) == info.crc && archive.CloseEntry();
}

}  // namespace

bool UnzipPackageFile(const CString& zipPath, const CString& targetPath, const UnzipLimits& limits) {
  orvi::FileSystem& fs = orvi::GetFileSystem();
  orvi::ZipArchive archive;
  if (!archive.Open(fs, ToFsPath(zipPath))) return false;
  orvi::AtomicFileWriter writer(fs, ToFsPath(targetPath));
  // The target is begun only for an entry that passes the checks before its data.
  bool begun = false;
  const bool read = ReadFirstEntry(archive, limits, [&](const uint8_t* data, size_t n) {
    if (!begun && !(begun = writer.Begin())) return false;
    return writer.Append(data, n);
  });
  if (!read) return false;
  if (!begun && !writer.Begin()) return false;
  return writer.Commit(false);
}

bool UnzipPackageToMemory(const void* zip, size_t size, std::vector<uint8_t>* payload, const UnzipLimits& limits) {
  payload->clear();
  orvi::ZipArchive archive;
  if (!archive.OpenMemory(zip, size)) return false;
  const bool read = ReadFirstEntry(archive, limits, [&](const uint8_t* data, size_t n) {
    payload->insert(payload->end(), data, data + n);
    return true;
  });
  if (!read) payload->clear();
  return read;
}
