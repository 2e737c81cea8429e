// The book store's table access by global id and for searches, and its lookups by chapter id,
// shared by every implementation.
#include "service/library/book_row_values.h"
#include "service/library/book_store.h"
#include "service/library/book_table_schemas.h"

// Writes the row only on success, so a caller's starting value stays when the id is invalid, the
// table does not open or the row is not live.
CStoreTable* CBookStore::OpenTableOfLiveRow(int globalId, std::u16string_view tableName, int* row) {
  if (!IsValidGlobalId(globalId)) return nullptr;
  CStoreTable* table = OpenTable(DatabaseOfGlobalId(globalId), tableName);
  if (!table || !table->IsLiveRow(RowOfGlobalId(globalId))) return nullptr;
  *row = RowOfGlobalId(globalId);
  return table;
}

CStoreTable* CBookStore::OpenTableForSearch(int databaseNumber, std::u16string_view tableName) {
  if (!IsValidDatabaseNumber(databaseNumber)) return nullptr;
  m_databaseSet.Flush(databaseNumber);
  return OpenTable(databaseNumber, tableName);
}

int CBookStore::ChapterIdToBookId(int chapterId) {
  int row = -1;
  const CStoreTable* content = OpenTableOfLiveRow(chapterId, kContentTableName, &row);
  if (!content) return -1;
  const int metadataId = ReadRowNumberCell(*content, kMetadataIdColumn, row);
  // The cell holds a bare row number within the chapter's own database, so that database's number
  // completes the book's global id.
  return metadataId < 0 ? -1 : MakeGlobalId(DatabaseOfGlobalId(chapterId), metadataId);
}

CIntArray CBookStore::ChapterIdsToBookIds(const CIntArray& chapterIds, bool dropRepeats) {
  CIntArray bookIds;
  for (const int32_t chapterId : chapterIds) {
    const int bookId = ChapterIdToBookId(chapterId);
    // Only the last kept book is compared: books 5, 5, 7, 5 give 5, 7, 5. Chapters without a book
    // are skipped, so results need not line up with chapterIds.
    if (bookId < 0 || (dropRepeats && !bookIds.IsEmpty() && bookIds.Last() == bookId)) continue;
    bookIds.Add(bookId);
  }
  return bookIds;
}
