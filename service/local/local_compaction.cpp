// Compaction of the local store: the kept package files are moved aside into "construct",
// the databases are emptied and each file is imported again through the upload cache.
//
// A compaction is a sequence of steps that its journal (compaction_journal.h) names, so that
// the next open of the store (Init) undoes or finishes one that a kill cut short:
//  gather  every move is in the journal before the first: undone, the store is as it was;
//  clear   every package waits in "construct": the emptying is done again, then the import;
//  import  the books imported are committed: the rest are imported, then the journal goes.
// A package file is never lost. Every move is made durable in its new folder before its
// old folder, so a crash leaves a file in one place or in both, never in neither; a file
// leaves "construct" only once its import is durable in the store; a file whose import
// fails is set aside in "construct/failed/", reported, and brought back by the next
// compaction.
#include <algorithm>
#include <set>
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
#include "service/library/local_library.h"
#include "service/local/compaction_journal.h"
#include "service/local/local_connection.h"
#include "service/local/package_store_scan.h"
#include "service/local/store_files.h"
#include "service/local/store_packages.h"

namespace {

constexpr char16_t kConstructFolder[] = u"construct";
constexpr char16_t kSetAsideFolder[] = u"construct/failed";
// Compaction imports every book into the database that ClearDatabase makes anew.
constexpr int kCompactionDatabase = 1;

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

// The name in construct for a file of name that is free of the files there and of the names taken
// already; taken gets it too.
CString FreeName(const CString& construct, const CString& name, std::set<CString>* taken) {
  CString free = name;
  for (int k = 2; taken->count(free) != 0 || FileExists(JoinPath(construct, free)); ++k) {
    free = FormatText(u"%d_%s", k, name);
  }
  taken->insert(free);
  return free;
}

// folder/name, or folder/"<k>_"name for the first k from 2 whose path is free.
CString FreePath(const CString& folder, const CString& name) {
  std::set<CString> taken;
  return JoinPath(folder, FreeName(folder, name, &taken));
}

// Plans the moves of the files of folder (relative to base: the package folder of database
// databaseNumber, or "package" for 0) matching patterns into "construct" under their
// ConstructName. False when the folder cannot be listed.
bool PlanFolder(const CServerContext& context, const CString& base, const CString& folder,
                std::span<const char16_t* const> patterns, const CString& prefix, int databaseNumber,
                std::set<CString>* taken, std::vector<CompactionMove>* moves) REQUIRES(context.StoreLock()) {
  std::vector<CString> paths;
  if (FileExists(base + folder) && !ListFiles(base + folder, patterns, &paths)) return false;
  for (const CString& path : paths) {
    const CString name = FreeName(base + kConstructFolder, ConstructName(context, prefix, databaseNumber, path), taken);
    moves->push_back({folder + u"/" + GetFileName(path), CString(kConstructFolder) + u"/" + name});
  }
  return true;
}

// Puts the gathered files of moves back where they came from. True, with the journal removed,
// when none is left in "construct"; a file that cannot be moved back is reported, and the journal
// stays for the next open of the store to try again.
bool UndoGathering(CErrorLog& log, const CString& base, const std::vector<CompactionMove>& moves) {
  bool undone = true;
  for (const CompactionMove& move : moves) {
    const CString from = base + move.from;
    const CString to = base + move.to;
    if (!FileExists(to)) continue;
    // Both names after a crash between the syncs of a move: the one file twice.
    const bool back = FileExists(from) ? ForceDeleteFile(to) && SyncFolder(GetFolderPath(to)) : MoveDurably(to, from);
    if (!back) {
      log.Fatal(u"压缩书库时包文件留在construct--%s", to);
      undone = false;
    }
  }
  return undone && RemoveCompactionJournal(base);
}

// Moves every kept package file of the store into "construct", named after the folder of its
// database, since the files of two databases may carry the same name: the journal lists every
// move before the first, and names the clearing after the last. False, with every file moved
// back where possible, when one cannot be listed or moved or the journal cannot be written.
bool GatherPackages(const CServerContext& context, const CString& base) REQUIRES(context.StoreLock()) {
  std::vector<CompactionMove> moves;
  std::set<CString> taken;
  CFileList databases;
  databases.FindFolders(base + u"storage", 1);
  bool planned = !databases.HadErrors() &&
                 PlanFolder(context, base, u"package", kLoosePackagePatterns, u"package", 0, &taken, &moves);
  for (int i = 0; planned && i < databases.GetCount(); ++i) {
    const CString name = GetFileName(databases.GetAt(i));
    planned = PlanFolder(context, base, u"storage/" + name + u"/package", kKeptPackagePatterns, name,
                         DatabaseOfFolderName(name), &taken, &moves);
  }
  if (!planned || !WriteCompactionJournal(base, {CompactionStep::kGather, moves})) return false;
  for (const CompactionMove& move : moves) {
    if (!MoveDurably(base + move.from, base + move.to)) {
      context.Log().Fatal(u"压缩书库时无法移出包文件--%s", base + move.from);
      UndoGathering(context.Log(), base, moves);
      return false;
    }
  }
  if (WriteCompactionJournal(base, {CompactionStep::kClear, {}})) return true;
  UndoGathering(context.Log(), base, moves);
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

// The store emptied, the files set aside before come back to be tried again, and the journal
// names the import: from then on a kill leaves books that the next open keeps and imports the
// rest. False when the journal cannot say so (it names the clearing still).
bool BeginImportStep(CErrorLog& log, const CString& base) {
  BringBackSetAside(log, base + kSetAsideFolder, base + kConstructFolder);
  return WriteCompactionJournal(base, {CompactionStep::kImport, {}});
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
  CLocalLibrary* library = LocalLibrary();
  if (m_dataFolder.IsEmpty() || !library) return status::kBadParameter;
  if (const int readOnly = CheckStoreWritable(); readOnly != 0) return readOnly;
  const CString setAside = m_dataFolder + kSetAsideFolder;
  if (const int busy = TakeCacheForCompaction(); busy != 0) return busy;
  if (CreateFolderPath(setAside) != 1 || !SyncParentsUpTo(setAside, m_dataFolder)) {
    ReleaseCacheFromCompaction();
    return status::kCacheFileFailed;
  }
  // What waits for a commit goes first: a deleted book's package, once gathered, would come back.
  library->CloseDatabases();
  StartCompaction();
  if (!GatherPackages(m_serverContext, m_dataFolder)) {
    EndCompaction();
    return status::kCacheFileFailed;
  }
  if (ClearDatabase() != 1 || !BeginImportStep(m_serverContext.Log(), m_dataFolder)) {
    // The journal names the clearing: the next open of the store does it again and brings the books back.
    m_serverContext.Log().Fatal(u"压缩书库时无法清空数据库--%s", m_dataFolder);
    EndCompaction();
    return status::kSystemFileWrong;
  }
  // The steps take this listing, next one last.
  m_compactionWaiting = WaitingFiles(m_dataFolder + kConstructFolder);
  std::reverse(m_compactionWaiting.begin(), m_compactionWaiting.end());
  const int count = static_cast<int>(m_compactionWaiting.size());
  if (count == 0) CompleteCompaction();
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
    if (m_compacting) CompleteCompaction();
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
  if (waiting.empty() && m_compacting) CompleteCompaction();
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
  // The import moved the durable cache copy into the database's package folder: the move is made
  // durable before the rows that name the package are committed, and those before the file leaves
  // "construct", or a kill or a power cut would leave a book with no package or none at all.
  CBookStore* store = m_serverContext.Store();
  if (!store) return status::kCacheFileFailed;
  const CString packageFolder = GetFolderPath(store->GetPackagePath(kCompactionDatabase, 0, kind));
  if (packageFolder.IsEmpty() || !SyncFolder(packageFolder) || !SyncFolder(m_dataFolder + u"cache")) {
    return status::kCacheFileFailed;
  }
  // The package folder outlives the emptied store, so once a compaction is enough.
  if (!m_packageFolderDurable && !SyncParentsUpTo(packageFolder, m_dataFolder)) return status::kCacheFileFailed;
  m_packageFolderDurable = true;
  return store->GetDatabaseSet().Flush(kCompactionDatabase) ? 0 : status::kCacheFileFailed;
}

void CLocalConnection::StartCompaction() {
  m_compacting = true;
  m_compactionTried.clear();
  m_compactionWaiting.clear();
  m_packageFolderDurable = false;
  m_importing.store(true);
}

void CLocalConnection::CompleteCompaction() {
  // Every import is committed or set aside: nothing is left for the next open to do.
  if (!RemoveCompactionJournal(m_dataFolder)) {
    m_serverContext.Log().Fatal(u"压缩书库完成后无法删除记录文件--%s%s", m_dataFolder, kCompactionJournalFile);
  }
  EndCompaction();
}

bool CLocalConnection::PrepareCutCompaction(CompactionStep* cut) {
  CErrorLog& log = m_serverContext.Log();
  CompactionJournal journal;
  if (!ReadCompactionJournal(m_dataFolder, &journal)) {
    log.Fatal(u"压缩书库的记录文件已损坏,书库未改动--%s%s", m_dataFolder, kCompactionJournalFile);
    return false;
  }
  *cut = journal.step;
  if (journal.step == CompactionStep::kGather) {
    // The databases still hold every book: the packages go back to them.
    if (!UndoGathering(log, m_dataFolder, journal.moves)) return false;
    *cut = CompactionStep::kNone;
  } else if (journal.step == CompactionStep::kClear) {
    if (CLocalLibrary* library = LocalLibrary()) library->CloseDatabases();
    if (!DeleteDatabaseFiles(log, m_dataFolder)) {
      log.Fatal(u"压缩书库时无法清空数据库--%s", m_dataFolder);
      return false;
    }
  }
  return true;
}

bool CLocalConnection::FinishCutCompaction(CompactionStep cut) {
  CLocalLibrary* library = LocalLibrary();
  const CString construct = m_dataFolder + kConstructFolder;
  // Files left in "construct" without a journal are books a compaction of an earlier version cut short.
  const bool leftovers = cut == CompactionStep::kNone && !WaitingFiles(construct).empty();
  if (!library || (cut == CompactionStep::kNone && !leftovers)) return true;
  if (cut == CompactionStep::kClear && !BeginImportStep(m_serverContext.Log(), m_dataFolder)) return false;
  StartCompaction();
  while (CompactStep() != status::kBadParameter) {
  }
  if (CBookStore* store = m_serverContext.Store(); store->RebuildSortOrder(kCompactionDatabase) != 0) {
    m_serverContext.Log().Fatal(u"压缩书库后无法重排书目--%s", m_dataFolder);
  }
  // Closing commits the steps' rows and makes the changes waiting on them; the list is read again with its counts.
  library->CloseDatabases();
  return library->OpenDatabases() == 1;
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
