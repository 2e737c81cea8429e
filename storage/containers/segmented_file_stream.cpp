/*
 * Presents a row of files as one stream of bytes, the first under the given path and the others
 * under numbered names beside it. Position p lies in volume p / SEGMENT_VOLUME_SIZE, and volumes
 * before the last count as full, which is what GetSize and Tell build on. The stream is open
 * exactly while m_volumes is not empty, and its position is m_current together with that volume's
 * own position. Seek chooses the volume, AcrossVolumes carries reads and writes over the borders,
 * and SetSize adds volumes when a write needs more room.
 */
#include "storage/containers/segmented_file_stream.h"

#include <algorithm>
#include <cassert>
#include <climits>

#include "common/path_text.h"
#include "platform/atomic_write.h"
#include "platform/file_system.h"

namespace {

// Masking equals p % SEGMENT_VOLUME_SIZE only while that size is a power of two and p is not
// negative.
constexpr int64_t kOffsetMask = SEGMENT_VOLUME_SIZE - 1;

// A file name is needed: a path ending in a separator names a folder, not a store.
bool NamesAFile(const CString& path) {
  return !path.IsEmpty() && path[path.GetLength() - 1] != u'/' && path[path.GetLength() - 1] != u'\\';
}

}  // namespace

// Two digits are a minimum: 1 gives ".s01" and 100 gives ".s100". Open, growth and deletion must
// share this naming to find the same files.
CString SegmentVolumePath(const CString& basePath, int k) {
  CString path;
  path.Format(u"%s.s%02d", basePath, k);
  return path;
}

// Removes the base file and then the volumes from 1 up to the first missing number, the same rule
// by which Open finds them. Having nothing to delete counts as success.
bool DeleteSegmentedFile(const CString& basePath) {
  if (!NamesAFile(basePath)) return false;
  orvi::FileSystem& fs = orvi::GetFileSystem();
  bool deleted = false;
  // A missing file returns true with *existed false, which lets the loop below tell the end of the
  // row from a failed delete.
  auto remove = [&](const std::string& path, bool* existed) {
    const orvi::FileStatus status = fs.Stat(path);
    *existed = status.exists;
    if (!status.exists) return true;
    if (status.isFolder || !fs.Delete(path)) return false;
    deleted = true;
    return true;
  };
  const std::string base = ToFsPath(basePath);
  bool existed = false;
  if (!remove(base, &existed)) return false;
  for (int k = 1; k < INT_MAX; ++k) {
    if (!remove(ToFsPath(SegmentVolumePath(basePath, k)), &existed)) return false;
    if (!existed) break;
  }
  // Deleted names must not come back after a crash, or a new store would adopt old volumes.
  return !deleted || fs.SyncFolder(orvi::FolderOfPath(base));
}

CSegmentedFileStream::~CSegmentedFileStream() {
  // A destructor cannot report a failed flush, so a caller who needs the result must call Close
  // itself.
  if (!m_volumes.empty()) Close();
}

int CSegmentedFileStream::Open(const CString& path, int flags) {
  if (!m_volumes.empty()) Close();
  m_status = StoreStatus();
  if (!OpenFlagsAreValid(flags) || !NamesAFile(path)) {
    m_status = StoreStatus::Refused(u"open flags or path refused");
    return 0;
  }
  // Creation happens once, below. m_flags then holds no OPEN_CREATE, so reopening the base and its
  // volumes does not empty them.
  const int openFlags = flags & ~OPEN_CREATE;
  if (flags & OPEN_CREATE) {
    // Old volumes must go before the new base appears, or the search below would take them for
    // part of the new stream.
    if (!DeleteSegmentedFile(path)) {
      m_status = StoreStatus::Failure(StoreStatusKind::kIo, u"the old file or its volumes cannot be deleted");
      return 0;
    }
    CStdioFileStream base;
    const bool made = base.Open(path, flags) && base.Close();
    if (!made) {
      m_status = base.status();
      return 0;
    }
    m_newNames = true;
  }
  auto base = std::make_unique<CStdioFileStream>();
  if (!base->Open(path, openFlags)) {
    m_status = base->status();
    return 0;
  }
  // The base has to be in place before AppendVolume runs, since the next volume's number is the
  // current count.
  m_volumes.push_back(std::move(base));
  m_path = path;
  m_flags = openFlags;
  m_current = 0;
  orvi::FileSystem& fs = orvi::GetFileSystem();
  while (m_volumes.size() < static_cast<size_t>(INT_MAX)) {
    const int k = static_cast<int>(m_volumes.size());
    if (!fs.Stat(ToFsPath(SegmentVolumePath(path, k))).exists) break;
    // A volume that is there but cannot be opened must not be taken for the end: a growth
    // would then create it anew over its data.
    if (!AppendVolume(openFlags)) {
      // Closes the volumes opened so far; the reason for the failure is already in m_status and
      // survives.
      Close();
      return 0;
    }
  }
  return 1;
}

// Flags decide whether an existing volume is opened or a new one made. It is added only once open,
// so the index in m_volumes always matches the number in the name.
bool CSegmentedFileStream::AppendVolume(int flags) {
  auto volume = std::make_unique<CStdioFileStream>();
  if (!volume->Open(SegmentVolumePath(m_path, static_cast<int>(m_volumes.size())), flags)) {
    m_status.Keep(volume->status());
    return false;
  }
  m_volumes.push_back(std::move(volume));
  return true;
}

int CSegmentedFileStream::IsOpen() { return m_volumes.empty() ? 0 : 1; }

int CSegmentedFileStream::Close() {
  if (m_volumes.empty()) return 0;
  bool ok = Flush() != 0;
  // Close stands before "&& ok" so that it still runs for the remaining volumes after one has
  // failed.
  for (auto& volume : m_volumes) ok = volume->Close() != 0 && ok;
  // Must come before the clear, which destroys the volumes along with their statuses.
  KeepVolumeStatus();
  m_volumes.clear();
  m_current = 0;
  m_newNames = false;
  return ok ? 1 : 0;
}

int CSegmentedFileStream::Flush() {
  if (m_volumes.empty()) return 0;
  bool ok = true;
  for (auto& volume : m_volumes) ok = volume->Flush() != 0 && ok;
  // New names are synced only after the volumes' data, and only for OPEN_COMMIT. A failure leaves
  // m_newNames set, so the next flush tries again.
  if (ok && m_newNames && (m_flags & OPEN_COMMIT)) {
    if (const orvi::FsStatus synced = orvi::GetFileSystem().SyncFolder(orvi::FolderOfPath(ToFsPath(m_path)))) {
      m_newNames = false;
    } else {
      m_status.Keep(StoreStatus::Io(synced));
      ok = false;
    }
  }
  return ok ? 1 : 0;
}

void CSegmentedFileStream::KeepVolumeStatus() {
  for (auto& volume : m_volumes) m_status.Keep(volume->status());
}

StoreStatus CSegmentedFileStream::status() {
  KeepVolumeStatus();
  return m_status;
}

// The end of one volume and the start of the next give the same number, so callers cannot tell
// which of the two m_current stands for.
int64_t CSegmentedFileStream::Tell() {
  if (m_volumes.empty()) return 0;
  return m_current * SEGMENT_VOLUME_SIZE + m_volumes[m_current]->Tell();
}

int64_t CSegmentedFileStream::GetSize() {
  if (m_volumes.empty()) return 0;
  return static_cast<int64_t>(m_volumes.size() - 1) * SEGMENT_VOLUME_SIZE + m_volumes.back()->GetSize();
}

// With two volumes of size S, S + 5 gives volume 1 at 5, 2S gives volume 1 at its end S, and 2S +
// 1 gives -1.
int CSegmentedFileStream::VolumeOf(int64_t p, int64_t* offset) const {
  const int64_t k = p / SEGMENT_VOLUME_SIZE;
  const auto count = static_cast<int64_t>(m_volumes.size());
  if (k < count) {
    *offset = p & kOffsetMask;
    return static_cast<int>(k);
  }
  // The end of a last volume that is full: a write from there grows the stream.
  if (k == count && (p & kOffsetMask) == 0 && count > 0) {
    *offset = SEGMENT_VOLUME_SIZE;
    return static_cast<int>(count - 1);
  }
  return -1;
}

int CSegmentedFileStream::Seek(int64_t offset, int origin) {
  if (m_volumes.empty()) return 0;
  int64_t p;
  if (!ResolveSeekPosition(offset, origin, Tell(), origin == SEEK_FROM_END ? GetSize() : 0, &p)) return 0;
  int64_t inVolume;
  const int k = VolumeOf(p, &inVolume);
  if (k < 0 || !m_volumes[k]->Seek(inVolume, SEEK_FROM_START)) return 0;
  // Set only after the volume's own seek has succeeded, so a refused seek does not switch volumes.
  m_current = k;
  return 1;
}

// Calls transfer(volume, done, take) for one piece per volume and returns the bytes moved. Ten
// bytes before a border, n = 30 becomes a piece of 10 and, from the start of the next volume, a
// piece of 20.
template <class Transfer>
int CSegmentedFileStream::AcrossVolumes(int n, Transfer transfer) {
  int done = 0;
  while (done < n) {
    CStdioFileStream& volume = *m_volumes[m_current];
    const int64_t room = SEGMENT_VOLUME_SIZE - volume.Tell();
    assert(room >= 0);
    if (room > 0) {
      const int take = static_cast<int>(std::min<int64_t>(n - done, room));
      const int moved = transfer(volume, done, take);
      done += moved;
      // A short piece ends the transfer; going on would leave a gap in the middle of the caller's
      // data.
      if (moved < take || done == n) break;
    }
    // The next volume may still stand where an earlier call left it, hence the seek to 0. Without
    // a next volume the result is short.
    if (m_current + 1 >= VolumeCount() || !m_volumes[m_current + 1]->Seek(0, SEEK_FROM_START)) break;
    ++m_current;
  }
  return done;
}

int CSegmentedFileStream::Read(void* buffer, int n) {
  if (m_volumes.empty() || n <= 0) return 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  return AcrossVolumes(n,
                       [bytes](CStdioFileStream& volume, int at, int take) { return volume.Read(bytes + at, take); });
}

int CSegmentedFileStream::Write(const void* data, int n) {
  if (m_volumes.empty() || n <= 0) return 0;
  const int64_t start = Tell();
  // Keeps start + n below from overflowing.
  if (start > INT64_MAX - n) return 0;
  // A write that ends within the current volume, or exactly at its border, needs no other volume
  // and goes straight there.
  if (m_volumes[m_current]->Tell() + n <= SEGMENT_VOLUME_SIZE) return m_volumes[m_current]->Write(data, n);
  // A failed growth shows as a write that ends short.
  if (start + n > GetSize()) SetSize(start + n);
  const auto* bytes = static_cast<const uint8_t*>(data);
  return AcrossVolumes(n,
                       [bytes](CStdioFileStream& volume, int at, int take) { return volume.Write(bytes + at, take); });
}

int CSegmentedFileStream::SetSize(int64_t size) {
  if (m_volumes.empty() || size < 0) return 0;
  // Rounds up: S bytes need one volume and S + 1 need two. Size 0 still needs one, because the
  // base file always exists.
  const int64_t needed = std::max<int64_t>(1, (size + SEGMENT_VOLUME_SIZE - 1) / SEGMENT_VOLUME_SIZE);
  if (needed > INT_MAX) return 0;
  const int k = static_cast<int>(needed);
  bool ok = true;
  if (VolumeCount() < k) {
    if (!(m_flags & (OPEN_WRITE | OPEN_READWRITE))) return 0;
    // A new volume is opened for reading as well as writing and takes over OPEN_COMMIT, so that it
    // is flushed like the others.
    const int createFlags = OPEN_CREATE | OPEN_READWRITE | (m_flags & OPEN_COMMIT);
    while (VolumeCount() < k) {
      if (!AppendVolume(createFlags)) {
        ok = false;
        break;
      }
      m_newNames = true;
    }
  }
  // Only the volumes up to the last one needed grow; a smaller size never grows anything.
  const int grow = std::min(k, VolumeCount());
  for (int i = 0; i < grow; ++i) {
    // For S + 5 bytes, volume 0 gets S and volume 1 gets 5. If adding volumes stopped early, the
    // ones present are all before the last needed and get the full size.
    const int64_t target = i < k - 1 ? SEGMENT_VOLUME_SIZE : size - (needed - 1) * SEGMENT_VOLUME_SIZE;
    if (!m_volumes[i]->SetSize(target)) ok = false;
  }
  return ok ? 1 : 0;
}
