/*
 * Reads, writes, appends to, renames and deletes files through the current file system, converting
 * each path with ToFsPath first. Replacing writes go through WriteFileAtomically, while appends
 * share AppendBytes, which holds one mutex from opening the file to closing it. Text is turned
 * into UTF-16LE bytes before either path, and the readers go through ReadBytes, which sets the
 * size limit they rely on. Failures come back as 0, false, null or an empty text rather than as
 * exceptions raised here.
 */
#include "common/file_util.h"

#include <climits>
#include <cstring>
#include <vector>

#include "common/file_list.h"
#include "common/path_text.h"
#include "platform/atomic_write.h"
#include "platform/byte_order.h"
#include "platform/file_system.h"
#include "platform/mutex.h"

namespace {

bool ReadBytes(const CString& path, std::vector<uint8_t>* bytes) {
  // The size limit lets the callers keep lengths and unit counts in an int.
  return orvi::ReadWholeFile(orvi::GetFileSystem(), ToFsPath(path), bytes) &&
         bytes->size() <= static_cast<size_t>(INT_MAX);
}

// The byte-order mark, when wanted, then the units in little-endian order.
std::vector<uint8_t> EncodeUtf16Le(std::u16string_view text, bool mark) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2 + 2);
  if (mark) {
    bytes.push_back(0xFF);
    bytes.push_back(0xFE);
  }
  orvi::AppendUtf16LE(&bytes, text);
  return bytes;
}

// A null pointer must be caught here, because building a view from one is undefined.
std::u16string_view UpToZero(const char16_t* text) { return text ? std::u16string_view(text) : std::u16string_view(); }

// Appends to logs that several threads write: one at a time, so lines never interleave.
CMutex g_appendMutex;

int AppendBytes(const CString& path, const uint8_t* data, size_t n, bool markWhenEmpty,
                orvi::OpenMode mode = orvi::OpenMode::kCreate) {
  // Held across both Size and the write: two threads that read the same size would write at the
  // same offset, and one line would overwrite the other.
  CMutexLock lock(g_appendMutex);
  std::unique_ptr<orvi::File> file = orvi::GetFileSystem().Open(ToFsPath(path), mode);
  if (!file) return 0;
  const int64_t size = file->Size();
  if (size < 0) return 0;
  // Declared outside the block below because data may point into it until the write is done.
  std::vector<uint8_t> marked;
  if (markWhenEmpty && size == 0) {
    // Mark and text go out in one write, so a failure cuts both away and the next append finds an
    // empty file again. For "x" the bytes are FF FE 78 00.
    marked = {0xFF, 0xFE};
    marked.insert(marked.end(), data, data + n);
    data = marked.data();
    n = marked.size();
  }
  if (!AppendAt(*file, size, data, n)) return 0;
  // Closing can still report a failed write, so success waits for its result.
  return file->Close() ? 1 : 0;
}

}  // namespace

bool AppendAt(orvi::File& file, int64_t offset, const void* data, size_t n) {
  // A short count is a failure too: 3 of 6 bytes written at offset 4 leads to Resize(4).
  if (n == 0 || file.WriteAt(offset, data, n) == static_cast<int64_t>(n)) return true;
  static_cast<void>(file.Resize(offset));  // best effort
  return false;
}

int WriteFileData(const void* data, int n, const CString& path, int commit, orvi::FsStatus* failure) {
  // Refused before the cast, which would turn -1 into a huge size_t.
  if (n < 0) return 0;
  const size_t count = data ? static_cast<size_t>(n) : 0;
  const orvi::FsStatus status =
      orvi::WriteFileAtomically(orvi::GetFileSystem(), ToFsPath(path), data, count, commit != 0);
  if (failure) *failure = status;
  return status ? 1 : 0;
}

int WriteUnicodeTextFile(const CString& path, const char16_t* text, int commit) {
  return WriteUnicodeTextFile(path, UpToZero(text), commit);
}

int WriteUnicodeTextFile(const CString& path, std::u16string_view text, int commit, orvi::FsStatus* failure) {
  const std::vector<uint8_t> bytes = EncodeUtf16Le(text, true);
  const orvi::FsStatus status =
      orvi::WriteFileAtomically(orvi::GetFileSystem(), ToFsPath(path), bytes.data(), bytes.size(), commit != 0);
  if (failure) *failure = status;
  return status ? 1 : 0;
}

int AppendFileData(const void* data, int n, const CString& path) {
  // A null pointer passes only with n == 0; the file is then still created when missing, but
  // nothing is written.
  if (n < 0 || (!data && n > 0)) return 0;
  return AppendBytes(path, static_cast<const uint8_t*>(data), static_cast<size_t>(n), false);
}

int AppendToExistingFile(const void* data, int n, const CString& path) {
  if (n < 0 || (!data && n > 0)) return 0;
  return AppendBytes(path, static_cast<const uint8_t*>(data), static_cast<size_t>(n), false,
                     orvi::OpenMode::kReadWrite);
}

int AppendUnicodeTextFile(const CString& path, const char16_t* text) {
  return AppendUnicodeTextFile(path, UpToZero(text));
}

int AppendUnicodeTextFile(const CString& path, std::u16string_view text) {
  // Encoded without the mark, since only AppendBytes, under its lock, knows whether the file is
  // empty.
  const std::vector<uint8_t> bytes = EncodeUtf16Le(text, false);
  return AppendBytes(path, bytes.data(), bytes.size(), true);
}

std::unique_ptr<CByteBlock> ReadFileBlock(const CString& path) {
  std::vector<uint8_t> bytes;
  if (!ReadBytes(path, &bytes)) return nullptr;
  auto block = std::make_unique<CByteBlock>();
  // The cast keeps the value, as ReadBytes has refused anything above INT_MAX.
  block->length = static_cast<int>(bytes.size());
  if (block->length > 0) {
    block->data = std::make_unique<BYTE[]>(bytes.size());
    std::memcpy(block->data.get(), bytes.data(), bytes.size());
  }
  return block;
}

std::unique_ptr<char16_t[]> ReadUnicodeFileBuffer(const CString& path, int* units) {
  std::vector<uint8_t> bytes;
  if (!ReadBytes(path, &bytes) || bytes.size() < 2) return nullptr;
  // The check for 2 bytes keeps this subtraction from wrapping. Seven bytes give (7 - 2) / 2 = 2
  // units, the odd last byte being dropped.
  const size_t count = (bytes.size() - 2) / 2;
  auto buffer = std::make_unique<char16_t[]>(count + 1);
  orvi::LoadUtf16LE(bytes.data() + 2, count, buffer.get());
  buffer[count] = 0;
  if (units) *units = static_cast<int>(count);
  return buffer;
}

CString ReadUnicodeTextFile(const CString& path) {
  const std::unique_ptr<char16_t[]> buffer = ReadUnicodeFileBuffer(path);
  return buffer ? CString(buffer.get()) : CString();
}

bool FileExists(const CString& path) { return orvi::GetFileSystem().Stat(ToFsPath(path)).exists; }

int64_t GetFileLength(const CString& path) {
  const orvi::FileStatus status = orvi::GetFileSystem().Stat(ToFsPath(path));
  return status.exists && !status.isFolder ? status.size : 0;
}

bool RemoveFile(const CString& path) { return orvi::GetFileSystem().Delete(ToFsPath(path)).ok(); }

bool ForceDeleteFile(const CString& path) {
  orvi::FileSystem& fs = orvi::GetFileSystem();
  const std::string fsPath = ToFsPath(path);
  // Deleting first also removes a link whose target is gone, which Stat cannot see.
  return fs.Delete(fsPath) || !fs.Stat(fsPath).exists;
}

bool RenameFile(const CString& from, const CString& to) {
  return orvi::GetFileSystem().Rename(ToFsPath(from), ToFsPath(to), false).ok();
}

CString SetFileAside(const CString& path) {
  constexpr int kMaxAsideCopies = 100;
  for (int attempt = 1; attempt <= kMaxAsideCopies; ++attempt) {
    const CString aside = attempt == 1 ? path + u".damaged" : FormatText(u"%s.damaged%d", path, attempt);
    // Should a file take this name after the check, RenameFile refuses to replace it and the
    // result is empty, so an earlier copy is not lost.
    if (FileExists(aside)) continue;
    return RenameFile(path, aside) ? aside : CString();
  }
  return CString();
}

orvi::DirEntry ListedEntry(const CString& folder, const CString& name) {
  std::vector<orvi::DirEntry> entries;
  if (orvi::GetFileSystem().List(ToFsPath(folder), &entries)) {
    for (const orvi::DirEntry& entry : entries) {
      if (CString::FromUtf8(entry.name) == name) return entry;
    }
  }
  return {};
}

int DeleteFolderFiles(const CString& folder) {
  if (folder.IsEmpty()) return 0;
  // Asked first, because searching a missing folder would set HadErrors and turn this success into
  // a failure.
  if (!FileExists(folder)) return 1;
  CFileList files(1);
  files.FindFiles(folder, u"*.*", 1);
  bool ok = !files.HadErrors();
  // The deletion stands left of && so that it still runs after an earlier one has failed.
  for (int i = 0; i < files.GetCount(); ++i) ok = ForceDeleteFile(files.GetAt(i)) && ok;
  return ok ? 1 : 0;
}
