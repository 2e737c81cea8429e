// Reading ZIP archives through the file layer (minizip underneath).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace orvi {

struct ZipEntryInfo {
  std::string name;  // as stored: bytes, usually UTF-8 or a legacy code page
  int method = 0;    // 0 stored, 8 deflated, others unsupported
  uint32_t flags = 0;
  uint32_t crc = 0;  // CRC-32 of the uncompressed data, from the central directory
  int64_t compressedSize = 0;
  int64_t uncompressedSize = 0;
  uint32_t dosTime = 0;  // MS-DOS date and time
  bool IsEncrypted() const { return (flags & 1) != 0; }
};

struct ZipStreamState;

// One open archive. Its reads go through the FileSystem given to Open, which must
// outlive it. One thread uses an object at a time.
class ZipArchive {
 public:
  ZipArchive();
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Opens the archive at path (a file-layer path) and goes to its first entry. False
  // when it cannot be read or is not a ZIP archive.
  bool Open(FileSystem& fs, const std::string& path);
  // Opens the archive held in the size bytes at data, which must stay unchanged while it is
  // open, and goes to its first entry. False when it is not a ZIP archive.
  bool OpenMemory(const void* data, size_t size);
  // Closes the archive (and an open entry). Safe when nothing is open.
  void Close();

  // Moves to the first or the next entry. False when there is none or the directory is
  // damaged.
  bool GoToFirstEntry();
  bool GoToNextEntry();
  // The current entry's directory record. False when nothing is open or it is damaged.
  bool GetEntryInfo(ZipEntryInfo* info);

  // Opens the current entry for reading its uncompressed bytes. Only unencrypted stored
  // and deflated entries are accepted; false for every other.
  bool OpenEntry();
  // Reads up to n uncompressed bytes of the open entry: the count read, 0 at its end,
  // -1 when the data is damaged or cannot be read.
  int ReadEntry(void* buffer, int n);
  // Closes the open entry. False when it was read to its end and its CRC-32 does not
  // match the recorded one.
  bool CloseEntry();

 private:
  // Opens minizip over m_reader, which is set up.
  bool OpenReader(const std::string& path);

  std::unique_ptr<ZipStreamState> m_reader;
  void* m_unz = nullptr;
  bool m_entryOpen = false;
};

}  // namespace orvi
