// The local library's documents and resources: chapters read from their books' packages, marked
// or as hit lists, and resources with their parts.
#include <cstring>
#include <span>
#include <utility>
#include <vector>

#include "common/number_text.h"
#include "service/library/chapter_access.h"
#include "service/library/local_library.h"
#include "service/library/resource_part_table.h"
#include "service/request/server_request.h"
#include "storage/fulltext/hit_marking.h"

namespace {

// The reference's entry name: everything after its first "/" (a suffix included).
CString EntryOfReference(const CString& reference) {
  // "Y/c1:s" gives the entry name "c1:s"; a reference without "/" gives an empty name.
  const int slash = reference.Find(u'/');
  return slash < 0 ? CString() : reference.Mid(slash + 1);
}

}  // namespace

// The common gate of the chapter reads: database, row, right, package, in that order. The right is
// checked before the package is opened, so a refused account gets kNoRight whatever state the file
// is in. The row and the package may be used only after kOk.
int CLocalLibrary::OpenChapter(CServerRequest& request, const CString& reference, ChapterRow* row,
                               CBookPackageReader* package) {
  const int databaseNumber = FindDatabaseOfDoi(reference);
  if (databaseNumber <= 0) return status::kBadParameter;
  // The row is looked up without the suffix, so "Y/c1:s" finds the row of "Y/c1" and falls under
  // that chapter's right. Callers take the entry name from the full reference, suffix included.
  const int colon = reference.Find(u':');
  if (!FindChapterRow(databaseNumber, colon < 0 ? reference : reference.Left(colon), row)) {
    return status::kBadParameter;
  }
  if (!MayReadChapter(request, row->chapterId)) return status::kNoRight;
  // Why the package failed is kept beside (GetPackageFault); the reads answer as before.
  return OpenBookPackage(databaseNumber, row->bookId, package) == status::kOk ? status::kOk : status::kBadParameter;
}

// The text must be readable, or the whole read fails. The converted text and the term table are
// extras: if they cannot be had the answer is still kOk, and the chapter simply gets no marks from
// them.
int CLocalLibrary::ReadChapterSource(CServerRequest& request, const CString& chapterDoi, const CString& expression,
                                     ChapterRow* row, CChapterSource* source) {
  CBookPackageReader package;
  const int opened = OpenChapter(request, chapterDoi, row, &package);
  if (opened != status::kOk) return opened;
  const CString entry = EntryOfReference(chapterDoi);
  std::optional<CString> text = package.ReadText(entry);
  if (!text) {
    NoteReadFault(package);
    return status::kBadParameter;
  }
  source->text = std::move(*text);
  // Only a pack file carries stored converted texts and a term table.
  if (DocumentMarkingOfType(row->mimeType.view()) == ChapterMarking::kTermTable && package.IsPackFile() &&
      !expression.IsEmpty()) {
    // The expression takes part in the entry name because it may ask for punctuation to be
    // ignored: for entry "w" that chooses between "w:sr" and "w:sr_np".
    source->converted = package.ReadConvertedText(ConvertedTextEntry(entry, false, expression.view()));
    source->termTable = package.ReadBytes(kTermTableEntry);
  }
  return status::kOk;
}

// The output texts are set only after the entry has been read, so a failure leaves them as the
// caller had them. For "Y/c1:s" the text is the suffixed entry's, but type and titles are those of
// the row "Y/c1".
int CLocalLibrary::GetDocument(CServerRequest& request, const CString& chapterDoi, const CString&, const CString&, int,
                               CString& text, CString& mimeType, CString& bookTitle, CString& chapterTitle) {
  ChapterRow row;
  CBookPackageReader package;
  const int opened = OpenChapter(request, chapterDoi, &row, &package);
  if (opened != status::kOk) return opened;
  std::optional<CString> entryText = package.ReadText(EntryOfReference(chapterDoi));
  if (!entryText) {
    NoteReadFault(package);
    return status::kBadParameter;
  }
  text = std::move(*entryText);
  mimeType = row.mimeType;
  chapterTitle = row.title;
  GetBookDoiAndTitle(row.bookId, bookTitle);
  return status::kOk;
}

// Finds its hits with the same call as GetDocumentHits, so the ids written into the text match the
// places in that blob. Keep the two in step.
int CLocalLibrary::GetMarkedDocument(CServerRequest& request, const CString& chapterDoi, const CString& expression,
                                     const CString&, int, CString& text, CString& mimeType, CString& bookTitle,
                                     CString& chapterTitle) {
  ChapterRow row;
  CChapterSource source;
  const int read = ReadChapterSource(request, chapterDoi, expression, &row, &source);
  if (read != status::kOk) return read;
  if (expression.IsEmpty()) {
    text = std::move(source.text);
  } else {
    const CHitList hits = FindChapterHits(DocumentMarkingOfType(row.mimeType.view()), source, expression.view());
    text = WrapHitsWithIds(source.text.view(), hits);
  }
  mimeType = row.mimeType;
  chapterTitle = row.title;
  GetBookDoiAndTitle(row.bookId, bookTitle);
  return status::kOk;
}

int CLocalLibrary::GetDocumentHits(CServerRequest& request, const CString& chapterDoi, const CString& expression,
                                   const CString&, std::unique_ptr<BYTE[]>& blob, int& length) {
  CHitList hits;
  // With an empty expression the chapter is not opened; the answer is the blob of an empty hit
  // list.
  if (!expression.IsEmpty()) {
    ChapterRow row;
    CChapterSource source;
    const int read = ReadChapterSource(request, chapterDoi, expression, &row, &source);
    if (read != status::kOk) return read;
    hits = FindChapterHits(DocumentMarkingOfType(row.mimeType.view()), source, expression.view());
  }
  const std::vector<uint8_t> bytes = HitListToBlob(hits);
  blob = std::make_unique<BYTE[]>(bytes.size());
  std::memcpy(blob.get(), bytes.data(), bytes.size());
  length = static_cast<int>(bytes.size());
  return status::kOk;
}

int CLocalLibrary::FetchResource(const CString& name, std::unique_ptr<BYTE[]>& bytes, int& length, CString& mimeType) {
  const int hash = name.Find(u'#');
  if (hash < 0) return ReadPackageResource(name, bytes, length, mimeType);
  const int part = TextToInt(name.Mid(hash + 1));
  std::unique_ptr<BYTE[]> entry;
  int entryLength = 0;
  CString entryType;
  // A negative part reads nothing: the entry stays null and the answer is kOk with no bytes. A
  // missing entry ends the same way.
  if (part >= 0) {
    const int read = ReadPackageResource(name.Left(hash), entry, entryLength, entryType);
    if (read != status::kOk) return read;
  }
  // Cleared after the read, so an entry or part that is not found leaves null bytes and length 0,
  // not the caller's old values.
  bytes.reset();
  length = 0;
  mimeType = kResourceMimeType;
  if (!entry) return status::kOk;
  const auto found = FindResourcePart(std::span<const uint8_t>(entry.get(), static_cast<size_t>(entryLength)),
                                      static_cast<uint32_t>(part));
  if (found && !found->empty()) {
    bytes = std::make_unique<BYTE[]>(found->size());
    std::memcpy(bytes.get(), found->data(), found->size());
    length = static_cast<int>(found->size());
  }
  return status::kOk;
}
