/*
 * Lets minizip read ZIP archives through callbacks that draw on the file layer or on a block of
 * memory. One ZipStreamState serves as the callbacks' opaque pointer and, once opened, as
 * minizip's stream; reads and seeks work on the position it keeps. It must outlive the minizip
 * handle, which fixes the order of the steps in Close. A caller moves to an entry, opens it, reads
 * it and closes it; moving on closes an open entry first.
 */
#include "platform/zip_archive.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace orvi {

// minizip's callback types fix some of these integer widths.
using SeekResult = decltype(std::declval<seek64_file_func>()(nullptr, nullptr, 0, 0));

// The file-layer handle behind minizip's stream, with minizip's notion of a position.
struct ZipStreamState {
  // Borrowed from the caller of ZipArchive::Open; stays null for an archive in memory.
  FileSystem* fs = nullptr;
  std::unique_ptr<File> file;
  // An archive in memory instead of a file: its bytes, or null.
  const uint8_t* memory = nullptr;
  int64_t memorySize = 0;
  int64_t position = 0;
  // ReadStream returns 0 both at the end and on an error; this flag lets StreamError tell minizip
  // which it was.
  bool failed = false;
};

namespace {

ZipStreamState* AsReader(voidpf stream) { return static_cast<ZipStreamState*>(stream); }

voidpf ZCALLBACK OpenStream(voidpf opaque, const void* filename, int mode) {
  auto* reader = static_cast<ZipStreamState*>(opaque);
  // minizip adds other flags to the mode, so only the read and write bits are compared. A mode
  // that asks for both is refused as well.
  if (!filename || (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  if (reader->memory) {
    reader->position = 0;
    reader->failed = false;
    return reader;
  }
  reader->file = reader->fs->Open(static_cast<const char*>(filename), OpenMode::kRead);
  reader->position = 0;
  reader->failed = false;
  return reader->file ? reader : nullptr;
}

uLong ZCALLBACK ReadStream(voidpf, voidpf stream, void* buffer, uLong size) {
  ZipStreamState* reader = AsReader(stream);
  if (reader->memory) {
    // A seek may have gone past the end, so the difference is taken only when it is positive. With
    // 100 bytes, a read of 20 at position 90 takes 10; at position 120 it takes none.
    const int64_t left = reader->position < reader->memorySize ? reader->memorySize - reader->position : 0;
    const int64_t take = std::min<int64_t>(left, static_cast<int64_t>(size));
    if (take > 0) std::memcpy(buffer, reader->memory + reader->position, static_cast<size_t>(take));
    reader->position += take;
    return static_cast<uLong>(take);
  }
  const int64_t got = reader->file->ReadAt(reader->position, buffer, static_cast<size_t>(size));
  // A negative count must not reach the position or the cast to an unsigned result.
  if (got < 0) {
    reader->failed = true;
    return 0;
  }
  reader->position += got;
  return static_cast<uLong>(got);
}

uLong ZCALLBACK WriteStream(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf stream) { return static_cast<ZPOS64_T>(AsReader(stream)->position); }

SeekResult ZCALLBACK SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  ZipStreamState* reader = AsReader(stream);
  // The offset is unsigned, so seeks only go forward from their base; a larger value would turn
  // negative in the cast below.
  if (offset > static_cast<ZPOS64_T>(INT64_MAX)) return -1;
  int64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = reader->position; break;
    case ZLIB_FILEFUNC_SEEK_END:
      base = reader->memory ? reader->memorySize : reader->file->Size();
      if (base < 0) return -1;
      break;
    default: return -1;
  }
  const int64_t delta = static_cast<int64_t>(offset);
  // Tested before adding, because signed overflow is undefined. base is never negative here, so
  // the subtraction cannot overflow.
  if (delta > INT64_MAX - base) return -1;
  reader->position = base + delta;
  return 0;
}

int ZCALLBACK CloseStream(voidpf, voidpf stream) {
  ZipStreamState* reader = AsReader(stream);
  // The bytes belong to the caller, so there is nothing to release.
  if (reader->memory) return 0;
  const bool ok = reader->file && reader->file->Close();
  reader->file.reset();
  return ok ? 0 : -1;
}

int ZCALLBACK StreamError(voidpf, voidpf stream) { return AsReader(stream)->failed ? 1 : 0; }

}  // namespace

ZipArchive::ZipArchive() = default;

ZipArchive::~ZipArchive() { Close(); }

bool ZipArchive::Open(FileSystem& fs, const std::string& path) {
  // An earlier minizip handle still points to the old state, so it has to be closed before
  // m_reader is replaced.
  Close();
  m_reader = std::make_unique<ZipStreamState>();
  m_reader->fs = &fs;
  return OpenReader(path);
}

bool ZipArchive::OpenMemory(const void* data, size_t size) {
  Close();
  if (!data || size > static_cast<size_t>(INT64_MAX)) return false;
  m_reader = std::make_unique<ZipStreamState>();
  m_reader->memory = static_cast<const uint8_t*>(data);
  m_reader->memorySize = static_cast<int64_t>(size);
  // The name is only a placeholder: OpenStream requires one that is not null but does not use it
  // for an archive in memory.
  return OpenReader("memory");
}

bool ZipArchive::OpenReader(const std::string& path) {
  zlib_filefunc64_def functions = {};
  functions.zopen64_file = OpenStream;
  functions.zread_file = ReadStream;
  functions.zwrite_file = WriteStream;
  functions.ztell64_file = TellStream;
  functions.zseek64_file = SeekStream;
  functions.zclose_file = CloseStream;
  functions.zerror_file = StreamError;
  functions.opaque = m_reader.get();
  // minizip copies the function table, so a local one is enough; only the state behind opaque has
  // to last.
  m_unz = unzOpen2_64(path.c_str(), &functions);
  if (!m_unz) {
    m_reader.reset();
    return false;
  }
  return true;
}

void ZipArchive::Close() {
  if (m_unz) {
    if (m_entryOpen) unzCloseCurrentFile(m_unz);
    unzClose(m_unz);
  }
  m_unz = nullptr;
  m_entryOpen = false;
  // Freed last, because unzClose still calls CloseStream on it.
  m_reader.reset();
}

bool ZipArchive::GoToFirstEntry() {
  if (!m_unz) return false;
  CloseEntry();
  return unzGoToFirstFile(m_unz) == UNZ_OK;
}

bool ZipArchive::GoToNextEntry() {
  if (!m_unz) return false;
  CloseEntry();
  return unzGoToNextFile(m_unz) == UNZ_OK;
}

bool ZipArchive::GetEntryInfo(ZipEntryInfo* info) {
  if (!m_unz) return false;
  unz_file_info64 raw = {};
  if (unzGetCurrentFileInfo64(m_unz, &raw, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  // The first call gives only the name's length; the second fills a string of exactly that size,
  // where minizip adds no terminating zero.
  std::string name(raw.size_filename, '\0');
  if (!name.empty() && unzGetCurrentFileInfo64(m_unz, &raw, name.data(), static_cast<uLong>(name.size()), nullptr, 0,
                                               nullptr, 0) != UNZ_OK) {
    return false;
  }
  if (raw.compressed_size > static_cast<ZPOS64_T>(INT64_MAX) ||
      raw.uncompressed_size > static_cast<ZPOS64_T>(INT64_MAX)) {
    return false;
  }
  // Written only after all checks, so a failure leaves *info unchanged.
  info->name = std::move(name);
  info->method = static_cast<int>(raw.compression_method);
  info->flags = static_cast<uint32_t>(raw.flag);
  info->crc = static_cast<uint32_t>(raw.crc);
  info->compressedSize = static_cast<int64_t>(raw.compressed_size);
  info->uncompressedSize = static_cast<int64_t>(raw.uncompressed_size);
  info->dosTime = static_cast<uint32_t>(raw.dosDate);
  return true;
}

bool ZipArchive::OpenEntry() {
  ZipEntryInfo info;
  if (!GetEntryInfo(&info)) return false;
  if ((info.method != 0 && info.method != Z_DEFLATED) || info.IsEncrypted()) return false;
  // Reached only for an acceptable entry. Opening the current entry a second time starts again at
  // its first byte.
  CloseEntry();
  m_entryOpen = unzOpenCurrentFile(m_unz) == UNZ_OK;
  return m_entryOpen;
}

int ZipArchive::ReadEntry(void* buffer, int n) {
  if (!m_entryOpen || n < 0) return -1;
  const int got = unzReadCurrentFile(m_unz, buffer, static_cast<unsigned>(n));
  return got < 0 ? -1 : got;
}

bool ZipArchive::CloseEntry() {
  if (!m_entryOpen) return true;
  // Cleared before the result is known: the entry counts as closed even when its CRC-32 does not
  // match.
  m_entryOpen = false;
  return unzCloseCurrentFile(m_unz) == UNZ_OK;
}

}  // namespace orvi
