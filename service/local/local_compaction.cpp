// Compaction of the local store: the kept package files are moved aside into "construct",
// the databases are emptied and each file is imported again through the upload cache.
//
// A package file is never lost. Every move is made durable in its new folder before its
// old folder, so a crash leaves a file in one place or in both, never in neither; a file
// leaves "construct" only once its import is durable in the store; a file whose import
// fails is set aside in "construct/failed/", reported, and brought back by the next
// compaction. Leftovers of an interrupted compaction are imported by the next one.
#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "common/error_log.h"
#include "common/file_list.h"
#include "common/file_util.h"
#include "common/folders.h"
#include "common/path_pieces.h"
#include "common/path_text.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "platform/file_system.h"
#include "service/library/book_database_set.h"
#include "service/library/book_store.h"
#include "service/library/global_id.h"
#include "service/local/local_connection.h"
#include "service/local/package_store_scan.h"
#include "service/local/store_files.h"

namespace {

constexpr char16_t kConstructFolder[] = u"construct";
constexpr char16_t kSetAsideFolder[] = u"construct/failed";
// Compaction imports every book into the database that ClearDatabase makes anew.
constexpr int kCompactionDatabase = 1;

// The kept files below each database folder of "storage" that compaction gathers.
constexpr const char16_t* kKeptPackagePatterns[] = {u"P_*.pkg", u"P_*.pkg2", u"P_*.image"};
// What ClearDatabase deletes directly in "package", gathered too so that it is not lost.
constexpr const char16_t* kLoosePackagePatterns[] = {u"*.pkg", u"*.image"};
constexpr const char16_t* kEveryFile[] = {u"*"};

// Image packages go beside their book's package, so they are imported after every book.
bool IsImagePackage(const CString& path) { return path.EndsWith(u".image"); }

constexpr char16_t kPackFileEnding[] = u".pkg2";

// Pack files come back as kind 4, which keeps their DOI; containers and image packages
// (containers too) as kind 1.
int CacheKindOf(const CString& path) {
  return path.EndsWith(kPackFileEnding) ? kCacheKindPackFile : kCacheKindContainer;
}

// A book's DOI rides in the name of its pack file in "construct", after this mark: a kind-5
// book holds a DOI of its own, not the one inside its package, and must come back under it.
constexpr char16_t kDoiMark = u'@';
constexpr int kMaxCarriedDoi = 64;

// True when a file name can carry the DOI: 1 to kMaxCarriedDoi ASCII letters, digits, ".",
// "-" or "_" (every DOI a kind-5 import makes is so).
bool CanNameCarry(const CString& doi) {
  if (doi.IsEmpty() || doi.GetLength() > kMaxCarriedDoi) return false;
  for (const char16_t u : doi.view()) {
    const bool alphanumeric = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
    if (!alphanumeric && u != u'.' && u != u'-' && u != u'_') return false;
  }
  return true;
}

// The number of the database whose folder has this name ("dbBook" and the number); 0 for none.
int DatabaseOfFolderName(const CString& name) {
  for (int number = 1; number <= kMaxDatabaseNumber; ++number) {
    if (name == BookDatabaseName(number)) return number;
  }
  return 0;
}

// The metadataID of a kept pack file's name, "P_" and eight lower-case hex digits and
// ".pkg2"; -1 for any other name.
int RowOfPackFileName(const CString& name) {
  constexpr int kDigits = 8;
  if (name.GetLength() != 2 + kDigits + 5 || !name.StartsWith(u"P_") || !name.EndsWith(kPackFileEnding)) return -1;
  uint32_t row = 0;
  for (int i = 2; i < 2 + kDigits; ++i) {
    const char16_t u = name[i];
    const int digit = u >= u'0' && u <= u'9' ? u - u'0' : u >= u'a' && u <= u'f' ? u - u'a' + 10 : -1;
    if (digit < 0) return -1;
    row = row * 16 + static_cast<uint32_t>(digit);
  }
  return IsValidRow(static_cast<int>(row)) ? static_cast<int>(row) : -1;
}

// The name in "construct" of the kept file at path of database databaseNumber (0: a file of
// "package"): prefix, "_" and its name; for a pack file of a book in the store, with the
// book's DOI before the ending when a name can carry it.
CString ConstructName(const CServerContext& context, const CString& prefix, int databaseNumber, const CString& path)
    REQUIRES(context.StoreLock()) {
  const CString name = GetFileName(path);
  const int row = databaseNumber > 0 ? RowOfPackFileName(name) : -1;
  CBookStore* store = context.Store();
  CString title;
  const CString doi = row >= 0 && store ? store->GetBookDoiAndTitle(MakeGlobalId(databaseNumber, row), title)
                                        : CString();
  if (!CanNameCarry(doi)) return prefix + u"_" + name;
  return prefix + u"_" + name.Left(name.GetLength() - 5) + CString(kDoiMark) + doi + kPackFileEnding;
}

// The DOI that the name of a waiting pack file carries; empty for none.
CString DoiCarriedBy(const CString& path) {
  const CString name = GetFileName(path);
  const int mark = name.ReverseFind(kDoiMark);
  if (mark < 0 || !name.EndsWith(kPackFileEnding)) return {};
  const CString doi = name.Mid(mark + 1, name.GetLength() - 5 - mark - 1);
  return CanNameCarry(doi) ? doi : CString();
}

bool SyncFolder(const CString& folder) { return orvi::GetFileSystem().SyncFolder(ToFsPath(folder)).ok(); }

// The folder above folder (which may end with a separator), ending with one; empty at the top.
CString ParentFolder(const CString& folder) {
  std::u16string_view path = folder.view();
  while (!path.empty() && (path.back() == u'/' || path.back() == u'\\')) path.remove_suffix(1);
  const size_t slash = path.find_last_of(u"/\\");
  return slash == std::u16string_view::npos ? CString() : CString(path.substr(0, slash + 1));
}

// Makes folder durable in its parent, and each folder above it up to top (ending with a
// separator) in its own: a file made durable in folder survives a crash only when folder
// does too.
bool SyncParentsUpTo(const CString& folder, const CString& top) {
  for (CString parent = ParentFolder(folder); parent.StartsWith(top.view()); parent = ParentFolder(parent)) {
    if (!SyncFolder(parent)) return false;
  }
  return true;
}

// Renames from to to (never replacing) and makes the move durable: the new folder first, so
// that a crash cannot lose the file. False when the file did not move (or was moved back
// because its new folder could not be synced).
bool MoveDurably(const CString& from, const CString& to) {
  orvi::FileSystem& fs = orvi::GetFileSystem();
  if (!fs.Rename(ToFsPath(from), ToFsPath(to), false).ok()) return false;
  if (!SyncFolder(GetFolderPath(to))) {
    (void)fs.Rename(ToFsPath(to), ToFsPath(from), false);
    return false;
  }
  // Unsynced, the old folder may show the file again after a crash: a second copy, which
  // a later import of the same book replaces.
  SyncFolder(GetFolderPath(from));
  return true;
}

// folder/name, or folder/"<k>_"name for the first k from 2 whose path is free.
CString FreePath(const CString& folder, const CString& name) {
  CString path = JoinPath(folder, name);
  for (int k = 2; FileExists(path); ++k) path = JoinPath(folder, FormatText(u"%d_%s", k, name));
  return path;
}

// The files directly in folder matching any of patterns, in name order; false when the
// folder cannot be listed.
bool ListFiles(const CString& folder, std::span<const char16_t* const> patterns, std::vector<CString>* paths) {
  CFileList files;
  for (const char16_t* pattern : patterns) files.FindFiles(folder, pattern, 0);
  files.Sort();
  for (int i = 0; i < files.GetCount(); ++i) paths->push_back(files.GetAt(i));
  return !files.HadErrors();
}

// What waits in "construct": every file directly in it, the books in name order, then the
// image packages.
std::vector<CString> WaitingFiles(const CString& construct) {
  std::vector<CString> paths;
  ListFiles(construct, kEveryFile, &paths);
  std::stable_partition(paths.begin(), paths.end(), [](const CString& path) { return !IsImagePackage(path); });
  return paths;
}

// A file moved into "construct", with where it came from.
struct GatheredFile {
  CString from;
  CString to;
};

// Moves the files of folder (the package folder of database databaseNumber, or 0 for
// "package") matching patterns into construct under their ConstructName. False at the first
// file that cannot be listed or moved.
bool GatherFolder(const CServerContext& context, const CString& folder, std::span<const char16_t* const> patterns,
                  const CString& prefix, int databaseNumber, const CString& construct,
                  std::vector<GatheredFile>* gathered) REQUIRES(context.StoreLock()) {
  std::vector<CString> paths;
  if (FileExists(folder) && !ListFiles(folder, patterns, &paths)) return false;
  for (const CString& path : paths) {
    const CString to = FreePath(construct, ConstructName(context, prefix, databaseNumber, path));
    if (!MoveDurably(path, to)) {
      context.Log().Fatal(u"压缩书库时无法移出包文件--%s", path);
      return false;
    }
    gathered->push_back({path, to});
  }
  return true;
}

// Moves every kept package file of the store into construct, named after the folder of its
// database, since the files of two databases may carry the same name. False, with every
// file moved back where possible, when one cannot be listed or moved.
bool GatherPackages(const CServerContext& context, const CString& base, const CString& construct)
    REQUIRES(context.StoreLock()) {
  std::vector<GatheredFile> gathered;
  CFileList databases;
  databases.FindFolders(base + u"storage", 1);
  bool ok = !databases.HadErrors() &&
            GatherFolder(context, base + u"package", kLoosePackagePatterns, u"package", 0, construct, &gathered);
  for (int i = 0; ok && i < databases.GetCount(); ++i) {
    const CString name = GetFileName(databases.GetAt(i));
    ok = GatherFolder(context, JoinPath(databases.GetAt(i), u"package"), kKeptPackagePatterns, name,
                      DatabaseOfFolderName(name), construct, &gathered);
  }
  if (ok) return true;
  for (const GatheredFile& file : gathered) {
    if (!MoveDurably(file.to, file.from)) {
      context.Log().Fatal(u"压缩书库时包文件留在construct--%s", file.to);
    }
  }
  return false;
}

// Brings the files set aside by earlier compactions back into construct, to be tried again.
// A file that cannot be moved stays set aside and is reported.
void BringBackSetAside(CErrorLog& log, const CString& setAside, const CString& construct) {
  std::vector<CString> paths;
  ListFiles(setAside, kEveryFile, &paths);
  for (const CString& path : paths) {
    if (!MoveDurably(path, FreePath(construct, GetFileName(path)))) {
      log.Fatal(u"压缩书库时无法取回包文件--%s", path);
    }
  }
}

// Whether the rebuild may go on: true when the package folder holds no segmented package
// store. Its records cannot become books, so a store that is there stops the rebuild before
// anything changes; each record that does not hold its first word is reported, and the
// refusal too.
bool AcceptPackageStore(CErrorLog& log, const CString& packageFolder) {
  const PackageStoreScan scan = ScanPackageStore(packageFolder);
  if (!scan.present) return true;
  if (!scan.opened) {
    log.Fatal(u"重建书库被拒绝:包存储无法打开,书库未改动--%s", packageFolder);
    return false;
  }
  for (const int id : scan.shortRecords) log.Fatal(u"重建书库时包存储记录%d不足4字节或读不全--%s", id, packageFolder);
  log.Fatal(u"重建书库被拒绝:包存储的%d条记录无法变成书,书库未改动--%s", scan.records, packageFolder);
  return false;
}

}  // namespace

int CLocalConnection::BeginCompact() {
  CScopedLock hold(&CBookStore::GetLock());
  if (m_dataFolder.IsEmpty() || !LocalLibrary()) return status::kBadParameter;
  const CString construct = m_dataFolder + kConstructFolder;
  const CString setAside = m_dataFolder + kSetAsideFolder;
  if (const int busy = TakeCacheForCompaction(); busy != 0) return busy;
  if (CreateFolderPath(setAside) != 1 || !SyncParentsUpTo(setAside, m_dataFolder)) {
    ReleaseCacheFromCompaction();
    return status::kCacheFileFailed;
  }
  m_compacting = true;
  m_compactionTried.clear();
  m_compactionWaiting.clear();
  m_packageFolderDurable = false;
  m_importing.store(true);
  BringBackSetAside(m_serverContext.Log(), setAside, construct);
  if (!GatherPackages(m_serverContext, m_dataFolder, construct)) {
    EndCompaction();
    return status::kCacheFileFailed;
  }
  if (ClearDatabase() != 1) {
    // The packages wait in construct for the next compaction.
    m_serverContext.Log().Fatal(u"压缩书库时无法清空数据库--%s", m_dataFolder);
    EndCompaction();
    return status::kSystemFileWrong;
  }
  // The steps take this listing, next one last.
  m_compactionWaiting = WaitingFiles(construct);
  std::reverse(m_compactionWaiting.begin(), m_compactionWaiting.end());
  const int count = static_cast<int>(m_compactionWaiting.size());
  if (count == 0) EndCompaction();
  return count;
}

int CLocalConnection::CompactStep() {
  CScopedLock hold(&CBookStore::GetLock());
  if (m_dataFolder.IsEmpty()) return status::kBadParameter;
  const CString construct = m_dataFolder + kConstructFolder;
  std::vector<CString>& waiting = m_compactionWaiting;
  if (waiting.empty()) {
    waiting = WaitingFiles(construct);
    std::erase_if(waiting, [this](const CString& path) { return m_compactionTried.count(path) != 0; });
    std::reverse(waiting.begin(), waiting.end());
  }
  // A file gone from "construct" since the listing is passed over, as a new listing would.
  while (!waiting.empty() && !FileExists(waiting.back())) waiting.pop_back();
  if (waiting.empty()) {
    if (m_compacting) EndCompaction();
    return status::kBadParameter;
  }
  const CString file = std::move(waiting.back());
  waiting.pop_back();
  m_compactionTried.insert(file);
  const int imported = ReimportPackage(file);
  if (imported == 0) {
    // Once the import is durable, a copy that is not deleted is only imported once more.
    if (!ForceDeleteFile(file) || !SyncFolder(construct)) {
      m_serverContext.Log().Fatal(u"压缩书库时无法删除已导入的包文件--%s", file);
    }
  } else {
    m_serverContext.Log().Fatal(u"压缩书库时导入包文件失败(%d)--%s", imported, file);
    const CString setAside = m_dataFolder + kSetAsideFolder;
    if (CreateFolderPath(setAside) != 1 || !MoveDurably(file, FreePath(setAside, GetFileName(file)))) {
      m_serverContext.Log().Fatal(u"压缩书库时无法移开导入失败的包文件--%s", file);
    }
  }
  if (waiting.empty() && m_compacting) EndCompaction();
  return imported;
}

int CLocalConnection::ReimportPackage(const CString& file) {
  const int kind = CacheKindOf(file);
  int transfer = 0;
  int fileNumber = 0;
  int result = ClearCache(transfer);
  if (result == 0) result = NewCacheFile(transfer, kind, fileNumber);
  if (result == 0) result = CopyCacheFile(transfer, kind, fileNumber, file);
  if (result == 0) result = ImportCacheFile(transfer, kind, fileNumber, kCompactionDatabase, DoiCarriedBy(file));
  if (result != 0) return result;
  // The import moved the durable cache copy into the database's package folder; its rows are
  // committed before the file leaves "construct", or a kill would leave the package with no book.
  CBookStore* store = m_serverContext.Store();
  if (!store || !store->GetDatabaseSet().Flush(kCompactionDatabase)) return status::kCacheFileFailed;
  const CString packageFolder = GetFolderPath(store->GetPackagePath(kCompactionDatabase, 0, kind));
  if (packageFolder.IsEmpty() || !SyncFolder(packageFolder) || !SyncFolder(m_dataFolder + u"cache")) {
    return status::kCacheFileFailed;
  }
  // The package folder outlives the emptied store, so once a compaction is enough.
  if (!m_packageFolderDurable && !SyncParentsUpTo(packageFolder, m_dataFolder)) return status::kCacheFileFailed;
  m_packageFolderDurable = true;
  return 0;
}

void CLocalConnection::EndCompaction() {
  ReleaseCacheFromCompaction();
  m_compacting = false;
  m_compactionTried.clear();
  m_compactionWaiting.clear();
  m_importing.store(false);
}

bool CLocalConnection::ScanPackages(int databaseNumber) {
  CScopedLock hold(&CBookStore::GetLock());
  if (databaseNumber != kCompactionDatabase || m_dataFolder.IsEmpty()) return false;
  if (!AcceptPackageStore(m_serverContext.Log(), m_dataFolder + u"package")) return false;
  const int count = BeginCompact();
  if (count < 0) return false;
  bool imported = true;
  for (int i = 0; i < count; ++i) imported = CompactStep() == 0 && imported;
  return FlushAllWithStatus(databaseNumber) == 0 && imported;
}
