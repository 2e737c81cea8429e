// The local library's lookups of books and chapters by DOI and by id.
#include "service/library/book_row_values.h"
#include "service/library/book_table_schemas.h"
#include "service/library/local_library.h"

namespace {

// The book DOI of a text: the part before its first "/"; the whole text when it holds no "/" or
// begins with one.
CString BookDoiOf(const CString& text) {
  const int slash = text.Find(u'/');
  return slash > 0 ? text.Left(slash) : text;
}

// The global id of the first book row of doi in database n's "metadata" table, with *title its
// title when asked; status::kBadParameter when the table is missing or holds no valid row of doi.
int FindBook(const CStoreTable* metadata, int databaseNumber, const CString& doi, CString* title) {
  if (!metadata) return status::kBadParameter;
  const CIntArray rows = FindRowsOfDoi(*metadata, doi);
  if (rows.IsEmpty()) return status::kBadParameter;
  const int metadataId = ReadRowNumberCell(*metadata, kMetadataIdColumn, rows[0]);
  if (metadataId < 0) return status::kBadParameter;
  if (title) *title = ReadTextCell(*metadata, kTitleColumn, rows[0]);
  return MakeGlobalId(databaseNumber, metadataId);
}

}  // namespace

int CLocalLibrary::FindDatabaseOfDoi(const CString& doi) {
  // One key serves the lookup in every database.
  const CVariant bookDoi = CVariant::Bstr(BookDoiOf(doi));
  for (const CDatabaseInfo& entry : m_databaseList) {
    const CStoreTable* metadata = OpenTable(entry.id, kMetadataTableName);
    if (metadata && !FindRowsOfDoi(*metadata, bookDoi).IsEmpty()) return entry.id;
  }
  return 0;
}

int CLocalLibrary::GetBookIdByDoi(const CString& doi) {
  const int databaseNumber = FindDatabaseOfDoi(doi);
  return databaseNumber > 0 ? GetBookIdInDatabase(databaseNumber, doi) : status::kBadParameter;
}

int CLocalLibrary::GetBookIdInDatabase(int databaseNumber, const CString& doi) {
  if (databaseNumber < 1) return -1;
  return FindBook(OpenTable(databaseNumber, kMetadataTableName), databaseNumber, doi, nullptr);
}

int CLocalLibrary::GetBookIdAndTitle(int databaseNumber, const CString& doi, CString& title) {
  return FindBook(OpenTable(databaseNumber, kMetadataTableName), databaseNumber, doi, &title);
}

CString CLocalLibrary::GetBookDataByDoi(int databaseNumber, const CString& doi) {
  const CStoreTable* metadata = OpenTable(databaseNumber, kMetadataTableName);
  if (!metadata) return {};
  const CIntArray rows = FindRowsOfDoi(*metadata, doi);
  return rows.IsEmpty() ? CString() : ReadTextCell(*metadata, kDataColumn, rows[0]);
}

CString CLocalLibrary::GetBookData(int bookId) {
  int row = -1;
  const CStoreTable* metadata = OpenTableOfLiveRow(bookId, kMetadataTableName, &row);
  return metadata ? ReadTextCell(*metadata, kDataColumn, row) : CString();
}

CString CLocalLibrary::GetBookDoiAndTitle(int bookId, CString& title) {
  int row = -1;
  const CStoreTable* metadata = OpenTableOfLiveRow(bookId, kMetadataTableName, &row);
  if (!metadata) return {};
  title = ReadTextCell(*metadata, kTitleColumn, row);
  return ReadTextCell(*metadata, kDoiColumn, row);
}

int CLocalLibrary::GetBookIdOfChapter(const CString& chapterDoi) {
  const int databaseNumber = FindDatabaseOfDoi(chapterDoi);
  const CStoreTable* content = OpenTable(databaseNumber, kContentTableName);
  if (!content) return status::kBadParameter;
  const CIntArray rows = FindRowsOfDoi(*content, chapterDoi);
  if (rows.GetCount() != 1) return -1;
  const int metadataId = ReadRowNumberCell(*content, kMetadataIdColumn, rows[0]);
  return metadataId < 0 ? -1 : MakeGlobalId(databaseNumber, metadataId);
}

bool CLocalLibrary::ChapterExists(const CString& chapterDoi) {
  return ChapterExistsInDatabase(FindDatabaseOfDoi(chapterDoi), chapterDoi);
}

bool CLocalLibrary::ChapterExistsInDatabase(int databaseNumber, const CString& chapterDoi) {
  const CStoreTable* content = OpenTable(databaseNumber, kContentTableName);
  return content && !FindRowsOfDoi(*content, chapterDoi).IsEmpty();
}

bool CLocalLibrary::MayHoldChaptersOfBook(int databaseNumber, const CString& bookDoi) {
  const CStoreTable* content = OpenTable(databaseNumber, kContentTableName);
  return content && content->MayHoldValueIn(kDoiColumn, CVariant::Bstr(bookDoi + u"/"), CVariant::Bstr(bookDoi + u"0"));
}
