// The local library's look at its books' package files when it opens: files of rows that no
// commit holds are not any book's.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error_log.h"
#include "common/file_util.h"
#include "common/path_pieces.h"
#include "common/path_text.h"
#include "platform/file_system.h"
#include "service/library/book_package_reader.h"
#include "service/library/book_row_values.h"
#include "service/library/global_id.h"
#include "service/library/local_library.h"
#include "service/request/book_table_names.h"

namespace {

constexpr int kContainerKind = 1;

// What the name of a file in a package folder says: the book's row, and whether it is an image
// package.
struct PackageFileName {
  int64_t row = 0;
  bool image = false;
};

// The row of a name as the store writes its package files: "P_", eight lower-case hex digits
// and ".pkg", ".pkg2" or ".image"; nullopt for any other name.
std::optional<PackageFileName> ReadPackageFileName(std::string_view name) {
  constexpr size_t kDigits = 8;
  if (!name.starts_with("P_") || name.size() <= 2 + kDigits) return std::nullopt;
  PackageFileName read;
  for (const char digit : name.substr(2, kDigits)) {
    const bool decimal = digit >= '0' && digit <= '9';
    if (!decimal && !(digit >= 'a' && digit <= 'f')) return std::nullopt;
    read.row = read.row * 16 + (decimal ? digit - '0' : digit - 'a' + 10);
  }
  const std::string_view ending = name.substr(2 + kDigits);
  read.image = ending == ".image";
  if (!read.image && ending != ".pkg" && ending != ".pkg2") return std::nullopt;
  return read;
}

// Moves an image package to its book's side, durable in its new folder before it leaves the old
// one, so that a power cut leaves it in one place or both, never neither.
bool MoveImagePackage(orvi::FileSystem& fs, const CString& from, const CString& to) {
  return fs.MoveToNewName(ToFsPath(from), ToFsPath(to)).ok() && fs.SyncFolder(ToFsPath(GetFolderPath(to))).ok();
}

}  // namespace

CString CLocalLibrary::ImageHomeOfDeletedRow(const CStoreTable& metadata, int row) {
  const CString doi = ReadTextCell(metadata, kDoiColumn, row);
  const int databaseNumber = doi.IsEmpty() ? 0 : FindDatabaseOfDoi(doi);
  const int bookId = databaseNumber > 0 ? GetBookIdInDatabase(databaseNumber, doi) : -1;
  if (!IsValidGlobalId(bookId)) return {};
  const CString home = ImagePackagePath(GetPackagePath(databaseNumber, RowOfGlobalId(bookId), kContainerKind));
  return FileExists(home) ? CString() : home;
}

void CLocalLibrary::RemoveStrayPackageFiles() {
  orvi::FileSystem& fs = orvi::GetFileSystem();
  for (const CDatabaseInfo& entry : m_databaseList) {
    // A database that does not open keeps its files: nothing says which rows it holds.
    const CStoreTable* metadata = OpenTable(entry.id, kMetadataTableName);
    if (!metadata) continue;
    const CString folder = GetFolderPath(GetPackagePath(entry.id, 0, kContainerKind));
    std::vector<orvi::DirEntry> files;
    if (folder.IsEmpty() || !fs.List(ToFsPath(folder), &files)) continue;
    bool changed = false;
    for (const orvi::DirEntry& file : files) {
      const std::optional<PackageFileName> name = file.isFolder ? std::nullopt : ReadPackageFileName(file.name);
      if (!name || (name->row <= INT32_MAX && metadata->IsLiveRow(static_cast<int>(name->row)))) continue;
      const CString path = folder + CString::FromUtf8(file.name);
      const CString home = name->image && name->row < metadata->GetRowCount()
                               ? ImageHomeOfDeletedRow(*metadata, static_cast<int>(name->row))
                               : CString();
      const bool done = home.IsEmpty() ? fs.Delete(ToFsPath(path)).ok() : MoveImagePackage(fs, path, home);
      if (!done) CErrorLog::GetInstance()->Fatal(u"不属于书库中任何书的包文件删不掉--%s", path);
      changed = changed || done;
    }
    if (changed && !fs.SyncFolder(ToFsPath(folder)).ok()) {
      CErrorLog::GetInstance()->Fatal(u"包文件夹写不到盘上--%s", folder);
    }
  }
}
