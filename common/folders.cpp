/*
 * Makes folder paths level by level and copies whole trees through the orvi file layer. CopyFolder
 * lists the source, makes the target folders, then copies the files one by one; it and
 * CreateFolderPath both rely on MakeFolderTree. A folder or file that fails during the copy is
 * remembered in the result while the remaining ones are still tried.
 */
#include "common/folders.h"

#include <vector>

#include "common/file_list.h"
#include "common/path_pieces.h"
#include "common/path_text.h"
#include "platform/atomic_write.h"
#include "platform/file_system.h"

namespace {

// Copies one file through a temporary beside the target, so that a failed copy never
// leaves a partial target.
bool CopyOneFile(const std::string& from, const std::string& to, Existing existing) {
  orvi::FileSystem& fs = orvi::GetFileSystem();
  if (existing == Existing::Keep && fs.Stat(to).exists) return true;
  std::unique_ptr<orvi::File> source = fs.Open(from, orvi::OpenMode::kRead);
  if (!source) return false;
  orvi::AtomicFileWriter writer(fs, to);
  if (!writer.Begin()) return false;
  std::vector<uint8_t> buffer(64 * 1024);
  for (int64_t offset = 0;;) {
    const int64_t got = source->ReadAt(offset, buffer.data(), buffer.size());
    if (got < 0) return false;
    // A read of 0 bytes is the end of the source, so an empty file skips Append and goes straight
    // to Commit.
    if (got == 0) break;
    if (!writer.Append(buffer.data(), static_cast<size_t>(got))) return false;
    offset += got;
  }
  return writer.Commit(true);
}

}  // namespace

bool MakeFolderTree(const std::string& fsPath) {
  orvi::FileSystem& fs = orvi::GetFileSystem();
  // The loop drops empty pieces, so a leading '/' has to be put in by hand: "/a//b/" makes "/a",
  // then "/a/b".
  std::string prefix = !fsPath.empty() && fsPath[0] == '/' ? "/" : "";
  size_t start = 0;
  while (start < fsPath.size()) {
    size_t end = fsPath.find('/', start);
    if (end == std::string::npos) end = fsPath.size();
    if (end > start) {
      prefix += fsPath.substr(start, end - start);
      if (!fs.MakeFolder(prefix)) return false;
      prefix += '/';
    }
    start = end + 1;
  }
  return true;
}

int CreateFolderPath(const CString& path) {
  const std::string fsPath = ToFsPath(path);
  if (fsPath.empty() || fsPath[0] != '/' || (fsPath.size() > 1 && fsPath[1] == '/')) return 0;
  return MakeFolderTree(fsPath) ? 1 : 0;
}

int CopyFolder(const CString& source, const CString& target, Existing existing) {
  if (source.IsEmpty() || target.IsEmpty()) return 0;
  const CString from = AddBackslash(source), to = AddBackslash(target);
  // Both lists are taken before anything is made, so a target inside the source is not
  // copied into itself.
  CFileList folders(1), files(1);
  folders.FindFolders(from, 1);
  files.FindFiles(from, u"*.*", 1);
  bool ok = !folders.HadErrors() && !files.HadErrors();
  // The call stands left of && so that it runs even when ok is already false; the other order
  // would stop all work after the first failure. The two loops below do the same.
  ok = MakeFolderTree(ToFsPath(to)) && ok;
  for (int i = 0; i < folders.GetCount(); ++i) {
    // Mid cuts off the source prefix: with from "/s/", "/s/sub" leaves "sub", which lands below
    // the target.
    ok = MakeFolderTree(ToFsPath(to + folders.GetAt(i).Mid(from.GetLength()))) && ok;
  }
  for (int i = 0; i < files.GetCount(); ++i) {
    const CString file = files.GetAt(i);
    ok = CopyOneFile(ToFsPath(file), ToFsPath(to + file.Mid(from.GetLength())), existing) && ok;
  }
  return ok ? 1 : 0;
}
