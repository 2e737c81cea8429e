// The local library's additions and removals of books and chapters.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <utility>

#include "common/error_log.h"
#include "common/xml_access.h"
#include "platform/utf.h"
#include "service/library/book_row_values.h"
#include "service/library/book_search_columns.h"
#include "service/library/book_table_schemas.h"
#include "service/library/local_library.h"
#include "service/library/query_result_cache.h"
#include "storage/tables/store_record.h"

namespace {

// Where the text of a column goes back to once its row is added.
struct TextHome {
  int column;
  CString* text;
};

StoreStatus TableNotOpened(std::u16string_view tableName) {
  return StoreStatus::Refused(FormatText(u"table '%s' cannot be opened", CString(tableName)));
}

// Appends the record unless the table holds rowLimit rows already: past that a global id would
// name a row of the next database. The new row, status::kBadParameter at the limit, -1 when the
// table refuses the row; *cause says why (success for a new row). The texts of the columns of
// homes are moved back, so that their buffers serve the next row, and the record is emptied, so
// that it holds no text past the row.
int AppendRow(CStoreTable* table, CStoreRecord* record, int rowLimit, StoreStatus* cause,
              std::initializer_list<TextHome> homes = {}) {
  int row = status::kBadParameter;
  if (table->GetRowCount() < rowLimit) {
    row = table->AddRecord(*record, table->GetAutoIndex());
    *cause = table->AddStatus();
    if (row < 0) row = -1;
  } else {
    *cause = StoreStatus::Refused(FormatText(u"table '%s' is at its row limit (%d)", table->GetName(), rowLimit));
  }
  for (const TextHome& home : homes) *home.text = record->TakeText(home.column);
  record->Clear();
  return row;
}

// True when every surrogate of text is half of a pair. The parser reads a lone one as U+FFFD, so
// it would pass the check below and still spoil a UTF-16 result document.
bool HasOnlyWholePairs(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (orvi::IsHighSurrogateUnit(text[i]) && i + 1 < text.size() && orvi::IsLowSurrogateUnit(text[i + 1])) {
      ++i;
    } else if (orvi::IsHighSurrogateUnit(text[i]) || orvi::IsLowSurrogateUnit(text[i])) {
      return false;
    }
  }
  return true;
}

// True when text is well-formed as the content of an element: result documents take a book's
// data as markup, so one broken record would spoil every page it appears on.
bool IsWellFormedContent(const CString& text) {
  return text.IsEmpty() ||
         (HasOnlyWholePairs(text.view()) && IsWellFormedXmlString((u"<data>" + text + u"</data>").view()));
}

// The positions of the columns of a book's and a chapter's row among the names below.
enum BookColumn : size_t { kBookDoi, kBookClass, kBookSortKey, kBookSortData, kBookData, kBookIndex, kBookTitle };
enum ChapterColumn : size_t {
  kChapterDoi,
  kChapterMetadataId,
  kChapterClass,
  kChapterName,
  kChapterIndex,
  kChapterIndexNp,
  kChapterTitle,
  kChapterPosition,
  kChapterMime,
};

// SetFieldAt of a column CRecordColumns found; a name the table lacks is passed over, as
// SetField passes it over.
void SetColumn(CStoreRecord* record, int column, CVariant&& value) {
  if (column >= 0) record->SetFieldAt(column, std::move(value));
}

}  // namespace

std::vector<CString> CLocalLibrary::BookRowColumnNames() {
  return {kDoiColumn, kClassColumn, u"PXZD", u"SortData", kDataColumn, kIndexColumn, kTitleColumn};
}

std::vector<CString> CLocalLibrary::ChapterRowColumnNames() {
  return {kDoiColumn,   kMetadataIdColumn, kClassColumn, u"chapter", kIndexColumn, kIndexNoPunctuationColumn,
          kTitleColumn, u"position",       u"mime"};
}

void CLocalLibrary::SetRowLimit(int rows) { m_rowLimit = std::clamp(rows, 0, kRowsPerDatabase); }

int CLocalLibrary::KeepRowCause(int databaseNumber, const StoreStatus& cause, int answer) {
  // The path is made only for a refusal: rows are added by the thousand.
  m_rowRefusal = cause.ok() ? StoreStatus()
                            : cause.InFile(BookDatabasePath(m_basePath, BookDatabaseName(databaseNumber)));
  return answer;
}

int CLocalLibrary::AddBook(int databaseNumber, const CString& doi, const CString& sortKey, const CString& classText,
                           const CString& data, const CString& /*further*/, const CString& indexText,
                           const CString& title) {
  return AppendBookRow(databaseNumber, doi, sortKey, classText, data, false, indexText, title);
}

int CLocalLibrary::AddBookRecord(int databaseNumber, const CString& doi, const CString& sortKey,
                                 const CString& classText, const CXmlNode& record, const CString& title) {
  bool wellFormed = false;
  CString data = record.GetXml(&wellFormed);
  CString indexText = data;
  return AppendBookRow(databaseNumber, doi, sortKey, classText, std::move(data), wellFormed, std::move(indexText),
                       title);
}

int CLocalLibrary::AddWellFormedBookRecord(int databaseNumber, const CString& doi, const CString& sortKey,
                                           const CString& classText, CString recordXml, const CString& title) {
  CString indexText = recordXml;
  return AppendBookRow(databaseNumber, doi, sortKey, classText, std::move(recordXml), true, std::move(indexText),
                       title);
}

int CLocalLibrary::AppendBookRow(int databaseNumber, const CString& doi, const CString& sortKey,
                                 const CString& classText, CString data, bool dataKnownWellFormed, CString indexText,
                                 const CString& title) {
  CStoreTable* metadata = OpenTable(databaseNumber, kMetadataTableName);
  if (!metadata) return KeepRowCause(databaseNumber, TableNotOpened(kMetadataTableName), status::kBadParameter);
  if (!dataKnownWellFormed && !IsWellFormedContent(data)) {
    return KeepRowCause(databaseNumber, StoreStatus::Refused(u"the book's data is not well-formed markup"),
                        status::kBadParameter);
  }
  const std::vector<int>& columns = m_bookColumns.In(*metadata);
  CStoreRecord& record = m_bookColumns.EmptyRecordOf(*metadata);
  SetColumn(&record, columns[kBookDoi], CVariant::Bstr(doi));
  SetColumn(&record, columns[kBookClass], CVariant::Bstr(classText));
  SetColumn(&record, columns[kBookSortKey], CVariant::Bstr(sortKey));
  SetColumn(&record, columns[kBookSortData], CVariant::UI4(0));
  SetColumn(&record, columns[kBookData], CVariant::Bstr(std::move(data)));
  SetColumn(&record, columns[kBookIndex], CVariant::Bstr(std::move(indexText)));
  SetColumn(&record, columns[kBookTitle], CVariant::Bstr(title));
  StoreStatus cause;
  const int row = AppendRow(metadata, &record, m_rowLimit, &cause);
  CQueryResultCache::GetInstance()->Reset();
  return KeepRowCause(databaseNumber, cause, row < 0 ? row : MakeGlobalId(databaseNumber, row));
}

int CLocalLibrary::AddChapter(int databaseNumber, std::u16string_view doi, std::u16string_view mimeType,
                              const CString& classText, const CString& position, const CString* markup, int metadataId,
                              std::u16string_view title) {
  if (!IsValidRow(metadataId)) {
    return KeepRowCause(databaseNumber,
                        StoreStatus::Refused(FormatText(u"metadataID %d names no book row", metadataId)),
                        status::kBadParameter);
  }
  CStoreTable* content = OpenTable(databaseNumber, kContentTableName);
  if (!content) return KeepRowCause(databaseNumber, TableNotOpened(kContentTableName), status::kBadParameter);
  ChapterRowTexts& given = m_chapterRowTexts;
  given.doi.Assign(doi);
  given.mimeType.Assign(mimeType);
  given.title.Assign(title);
  given.classText.Assign(classText.view());
  CChapterIndexTexts& texts = m_chapterTexts;
  if (markup) {
    ConvertChapterToIndexTexts(given.mimeType, markup->view(), &texts);
  } else {
    texts.index.Empty();
    texts.indexNp.Empty();
  }
  const std::vector<int>& columns = m_chapterColumns.In(*content);
  CStoreRecord& record = m_chapterColumns.EmptyRecordOf(*content);
  SetColumn(&record, columns[kChapterDoi], CVariant::Bstr(std::move(given.doi)));
  SetColumn(&record, columns[kChapterMetadataId], CVariant::UI4(static_cast<uint32_t>(metadataId)));
  SetColumn(&record, columns[kChapterClass], CVariant::Bstr(std::move(given.classText)));
  // "chapter" is left unset, as an empty "position" is: a text column without index stores an
  // unset field as it stores the empty text.
  SetColumn(&record, columns[kChapterIndex], CVariant::Bstr(std::move(texts.index)));
  SetColumn(&record, columns[kChapterIndexNp], CVariant::Bstr(std::move(texts.indexNp)));
  SetColumn(&record, columns[kChapterTitle], CVariant::Bstr(std::move(given.title)));
  if (!position.IsEmpty()) SetColumn(&record, columns[kChapterPosition], CVariant::Bstr(position));
  SetColumn(&record, columns[kChapterMime], CVariant::Bstr(std::move(given.mimeType)));
  StoreStatus cause;
  const int row = AppendRow(content, &record, m_rowLimit, &cause,
                            {{columns[kChapterIndex], &texts.index},
                             {columns[kChapterIndexNp], &texts.indexNp},
                             {columns[kChapterDoi], &given.doi},
                             {columns[kChapterClass], &given.classText},
                             {columns[kChapterTitle], &given.title},
                             {columns[kChapterMime], &given.mimeType}});
  CQueryResultCache::GetInstance()->Reset();
  return KeepRowCause(databaseNumber, cause, row);
}

int CLocalLibrary::DeleteBook(int databaseNumber, const CString& doi) {
  if (IsReadOnly()) return status::kStoreReadOnly;
  CStoreTable* metadata = OpenTable(databaseNumber, kMetadataTableName);
  if (!metadata) return status::kBadParameter;
  for (const int32_t row : FindRowsOfDoi(*metadata, doi)) {
    // A damaged number names no chapters; the book's own row goes all the same.
    const int metadataId = ReadRowNumberCell(*metadata, kMetadataIdColumn, row);
    if (metadataId >= 0) DeleteChaptersOfBook(databaseNumber, metadataId);
    metadata->DeleteRecord(row);
  }
  CQueryResultCache::GetInstance()->Reset();
  return 0;
}

int CLocalLibrary::DeleteChaptersOfBook(int databaseNumber, int metadataId) {
  CStoreTable* content = OpenTable(databaseNumber, kContentTableName);
  if (!content || !IsValidRow(metadataId)) return 0;
  for (const int32_t row : content->FindRowsByName(kMetadataIdColumn, CVariant::I4(metadataId))) {
    content->DeleteRecord(row);
  }
  CQueryResultCache::GetInstance()->Reset();
  return 0;
}

int CLocalLibrary::RebuildSortOrder(int databaseNumber) {
  CStoreTable* metadata = OpenTable(databaseNumber, kMetadataTableName);
  if (!metadata) return 0;
  CColumnIndex* order = metadata->GetIndex(metadata->GetColumnNumber(u"PXZD"));
  const bool ranked = order && order->WriteRanks(u"SortData") == 1;
  const bool flushed = m_databaseSet.Flush(databaseNumber);
  CQueryResultCache::GetInstance()->Reset();
  if (ranked && flushed) return 0;
  CErrorLog::GetInstance()->Fatal(u"图书排序不能写入--%d", databaseNumber);
  return status::kFailed;
}

int CLocalLibrary::GetDeletedPermille() {
  int64_t total = 0;
  int64_t live = 0;
  for (const CDatabaseInfo& entry : m_databaseList) {
    if (const CStoreTable* content = OpenTable(entry.id, kContentTableName)) {
      total += content->GetRowCount();
      live += content->GetRecordCount();
    }
  }
  return DeletedPermille(total, live);
}

int DeletedPermille(int64_t totalRows, int64_t liveRows) {
  if (totalRows <= 0) return 0;
  return static_cast<int>(std::clamp<int64_t>((totalRows - liveRows) * 1000 / totalRows, 0, 1000));
}
