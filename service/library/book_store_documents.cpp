// The book store's reads of books' packages that need no more of the store than its lookups: the
// package of a book, chapter rows, snippets and resources.
#include <cstdint>
#include <string>
#include <utility>

#include "common/file_util.h"
#include "common/number_text.h"
#include "service/library/book_row_values.h"
#include "service/library/book_store.h"
#include "service/library/book_table_schemas.h"
#include "service/library/chapter_access.h"
#include "service/library/chapter_hits.h"
#include "service/library/context_snippets.h"
#include "service/library/store_path_case.h"
#include "service/request/server_request.h"
#include "storage/fulltext/hit_marking.h"

namespace {

constexpr char16_t kPackageTypeEntry[] = u"__OKB.TYPE";
constexpr char16_t kTextOnlyPackage[] = u"__OKB.TEXT";
constexpr char16_t kGlyphPrefix[] = u"__GAIJI";

// "storage/dbBook%d/package/P_%08x.pkg" (".pkg2" for kind 4 or 5), written out directly: the
// import makes one or more a book.
CString PackageInStore(int databaseNumber, int metadataId, int kind) {
  std::u16string path;
  path.reserve(48);  // the longest path: no growth on the way
  path += u"storage/dbBook";
  for (const char digit : std::to_string(databaseNumber)) path += static_cast<char16_t>(digit);
  path += u"/package/P_";
  AppendHex8(&path, static_cast<uint32_t>(metadataId));
  path += kind == 4 || kind == 5 ? u".pkg2" : u".pkg";
  return CString(std::move(path));
}

// The text before and after the first "/" of a DOI (all of it before, nothing after, without one).
std::pair<CString, CString> SplitAtSlash(const CString& doi) {
  const int slash = doi.Find(u'/');
  if (slash < 0) return {doi, CString()};
  return {doi.Left(slash), doi.Mid(slash + 1)};
}

bool StartsWithGlyphPrefix(const CString& entry) {
  const CString prefix(kGlyphPrefix);
  return entry.GetLength() >= prefix.GetLength() && entry.Left(prefix.GetLength()).CompareNoCase(prefix) == 0;
}

}  // namespace

CString CBookStore::GetPackagePath(int databaseNumber, int metadataId, int kind) const {
  if (!IsValidDatabaseNumber(databaseNumber) || !IsValidRow(metadataId)) return {};
  return PathInStore(PackageInStore(databaseNumber, metadataId, kind));
}

bool CBookStore::FindChapterRow(int databaseNumber, const CString& chapterDoi, ChapterRow* row) {
  const CStoreTable* content = OpenTable(databaseNumber, kContentTableName);
  if (!content) return false;
  const CIntArray rows = FindRowsOfDoi(*content, chapterDoi);
  if (rows.IsEmpty() || !IsValidRow(rows[0])) return false;
  row->chapterId = MakeGlobalId(databaseNumber, rows[0]);
  row->mimeType = ReadTextCell(*content, u"mime", rows[0]);
  row->title = ReadTextCell(*content, kTitleColumn, rows[0]);
  const int metadataId = ReadRowNumberCell(*content, kMetadataIdColumn, rows[0]);
  row->bookId = metadataId < 0 ? -1 : MakeGlobalId(databaseNumber, metadataId);
  return true;
}

int CBookStore::OpenBookPackage(int databaseNumber, int bookId, CBookPackageReader* package) {
  package->Close();
  if (!IsValidDatabaseNumber(databaseNumber) || !IsValidGlobalId(bookId) || m_basePath.IsEmpty()) {
    return status::kBadParameter;
  }
  const CString packFile = PackageInStore(databaseNumber, RowOfGlobalId(bookId), 4);
  const CString container = PackageInStore(databaseNumber, RowOfGlobalId(bookId), 1);
  // The names as written first; a store made where names ignore case is looked up only when
  // neither is there, so that the common case lists no folder.
  for (const bool exact : {true, false}) {
    const CString packPath = exact ? PathInStore(packFile) : ResolveStorePath(m_basePath, packFile);
    if (FileExists(packPath)) {
      return package->OpenPackFile(packPath) ? status::kOk : m_packageFaults.Note(packPath, package->status());
    }
    const CString containerPath = exact ? PathInStore(container) : ResolveStorePath(m_basePath, container);
    if (FileExists(containerPath)) {
      return package->OpenContainer(containerPath) ? status::kOk
                                                   : m_packageFaults.Note(containerPath, package->status());
    }
  }
  // The book's row lives, so its package should be there.
  return m_packageFaults.Note(PathInStore(container), StoreStatus());
}

void CBookStore::NoteReadFault(const CBookPackageReader& package) {
  if (const StoreStatus read = package.status(); !read.ok()) m_packageFaults.Note(package.GetPath(), read);
}

CString CBookStore::ChapterContextXml(CServerRequest& request, int databaseNumber, const CString& chapterDoi,
                                      const CString& mimeType) {
  ChapterRow row;
  if (!FindChapterRow(databaseNumber, chapterDoi, &row) || !MayReadChapter(request, row.chapterId)) return {};
  const auto [bookDoi, entry] = SplitAtSlash(chapterDoi);
  CBookPackageReader package;
  if (OpenBookPackage(databaseNumber, GetBookIdInDatabase(databaseNumber, bookDoi), &package) != status::kOk) {
    return {};
  }
  const CString expression = request.GetSecondExpr();
  const ChapterMarking marking = DocumentMarkingOfType(mimeType.view());
  if (marking == ChapterMarking::kUnmarked) return {};

  CString marked;
  std::optional<CString> snippet;
  if (package.IsPackFile()) snippet = package.ReadText(entry + u":s");
  if (snippet) {
    // Every marked type takes the term-table path over a snippet text.
    CChapterSource source{std::move(*snippet), package.ReadConvertedText(ConvertedTextEntry(entry, true, expression)),
                          package.ReadBytes(kTermTableEntry)};
    marked = WrapHitsWithIds(source.text.view(), FindChapterHits(ChapterMarking::kTermTable, source, expression));
  } else {
    const std::optional<CString> text = package.ReadText(entry);
    if (!text) {
      NoteReadFault(package);
      return {};
    }
    if (marking == ChapterMarking::kConverterG) {
      const CChapterSource source{*text, std::nullopt, nullptr};
      marked = WrapHitsWithIds(text->view(), FindChapterHits(marking, source, expression));
    } else {
      // Without a snippet text the converted text itself is marked: F for document3/4, and for
      // word-marked chapters E, the converter their index text comes from.
      const ChapterMarking converter = marking == ChapterMarking::kTermTable ? ChapterMarking::kConverterE
                                                                             : ChapterMarking::kConverterF;
      marked = MarkConvertedText(converter, text->view(), expression);
    }
  }
  return BuildHitContext(marked.view(), request.GetParam(u"scope").view());
}

int CBookStore::ReadPackageResource(const CString& name, std::unique_ptr<BYTE[]>& bytes, int& length,
                                    CString& mimeType) {
  const auto [bookDoi, entry] = SplitAtSlash(name);
  const int databaseNumber = FindDatabaseOfDoi(bookDoi);
  if (databaseNumber < 1) return status::kBadParameter;
  CBookPackageReader package;
  const int bookId = GetBookIdInDatabase(databaseNumber, bookDoi);
  if (OpenBookPackage(databaseNumber, bookId, &package) != status::kOk) return status::kBadParameter;
  if (!package.IsPackFile() && package.ReadText(kPackageTypeEntry) == CString(kTextOnlyPackage) &&
      !StartsWithGlyphPrefix(entry)) {
    // Pictures of a text-only package lie in its image package.
    const CString images = ImagePackagePath(package.GetPath());
    if (!package.OpenContainer(images)) {
      // A text-only book need not have pictures; only an image package that is there and fails is a fault.
      if (FileExists(images)) m_packageFaults.Note(images, package.status());
      return status::kBadParameter;
    }
  }
  std::unique_ptr<CByteBlock> block = package.ReadBytes(entry);
  if (!block) NoteReadFault(package);
  bytes = block ? std::move(block->data) : nullptr;
  length = block ? block->length : 0;
  mimeType = kResourceMimeType;
  return status::kOk;
}
