/*
 * Derives the names, flags and paths of a column's numbered segments, and makes or removes their
 * files. Names and paths all grow from one stem, so a segment is created, opened and removed at
 * the same place.
 */
#include "storage/tables/keyword_index_segment.h"

#include "common/path_pieces.h"
#include "common/path_text.h"
#include "platform/file_system.h"
#include "storage/fulltext/full_text_index.h"
#include "storage/fulltext/posting_store_path.h"
#include "storage/tables/column_desc.h"
#include "storage/tables/table_names.h"

namespace {

// Store title dbBook1, table T, column C and k = 2 give dbBook1_T_C_002.
CString SegmentStem(const CString& storeTitle, const CString& table, const CString& column, int k) {
  return FormatText(u"%s_%s_%s_%03d", storeTitle, table, column, k);
}

}  // namespace

uint32_t KeywordSegmentFlags(int32_t indexType) {
  const int32_t field = FullTextField(indexType);
  uint32_t flags = field == 2 ? 0x1000 : (field == 3 ? 0x4000 : 0x2000);
  // The added bit lies above the three storage values, so the sum works as an or: field 2 with
  // this option gives 0x1000 + 0x1000000 = 0x1001000.
  if ((MapIndexType(indexType) & KDU_FTR_USE_PUNCTURE) != 0) flags += 0x1000000;
  return flags;
}

CString KeywordSegmentName(const CString& storePath, const CString& table, const CString& column, int k) {
  return SegmentStem(StoreTitleOf(storePath), table, column, k) + u".idx";
}

std::vector<CString> KeywordSegmentPaths(const CString& storePath, const CString& table, const CString& column, int k) {
  const CString folder = StoreFolderOf(storePath);
  const CString stem = SegmentStem(StoreTitleOf(storePath), table, column, k);
  // The order matters: CKeywordSegments::Open takes the first entry as the container whose
  // existence it tests.
  return {JoinPath(folder, stem + u".data"), JoinPath(folder, stem + u".idx"), JoinPath(folder, stem)};
}

int CreateKeywordIndexSegment(uint32_t flags, int k, const CString& folder, const CString& storeTitle,
                              const CString& table, const CString& column) {
  const CString name = SegmentStem(storeTitle, table, column, k) + u".idx";
  return CFullTextIndex::Create(flags, name, JoinPath(folder, name));
}

void RemoveKeywordIndexSegmentFiles(const CString& storePath, const CString& table, const CString& column, int k) {
  orvi::FileSystem& fs = orvi::GetFileSystem();
  // Which paths exist depends on the segment's back end, so each is looked up and an absent one is
  // skipped.
  for (const CString& path : KeywordSegmentPaths(storePath, table, column, k)) {
    const std::string fsPath = ToFsPath(path);
    const orvi::FileStatus status = fs.Stat(fsPath);
    if (!status.exists) continue;
    if (!status.isFolder) {
      (void)fs.Delete(fsPath);
      continue;
    }
    // The folder's entries go first, one level deep, and the folder itself after them. Results are
    // ignored, so one failed removal does not stop the others.
    std::vector<orvi::DirEntry> entries;
    if (fs.List(fsPath, &entries).ok()) {
      for (const orvi::DirEntry& entry : entries) (void)fs.Delete(fsPath + "/" + entry.name);
    }
    (void)fs.DeleteFolder(fsPath);
  }
}
