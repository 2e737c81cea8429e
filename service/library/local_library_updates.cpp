// The local library's additions and removals of books and chapters.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "common/xml_access.h"
#include "platform/utf.h"
#include "service/library/book_row_values.h"
#include "service/library/book_search_columns.h"
#include "service/library/book_table_schemas.h"
#include "service/library/chapter_index_text.h"
#include "service/library/local_library.h"
#include "service/library/query_result_cache.h"
#include "storage/tables/store_record.h"

namespace {

// Appends the record unless the table holds rowLimit rows already: past that a global id would
// name a row of the next database. The new row, status::kBadParameter at the limit, -1 when the
// table refuses the row.
int AppendRow(CStoreTable* table, const CStoreRecord& record, int rowLimit) {
  if (table->GetRowCount() >= rowLimit) return status::kBadParameter;
  const int row = table->AddRecord(record, table->GetAutoIndex());
  return row < 0 ? -1 : row;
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

// The names the rows are filled by, made once: every chapter's record is filled by name.
struct RowNames {
  CString metadataTable{kMetadataTableName};
  CString contentTable{kContentTableName};
  CString doi{kDoiColumn};
  CString classText{kClassColumn};
  CString sortKey{u"PXZD"};
  CString sortData{u"SortData"};
  CString data{kDataColumn};
  CString index{kIndexColumn};
  CString indexNp{kIndexNoPunctuationColumn};
  CString title{kTitleColumn};
  CString metadataId{kMetadataIdColumn};
  CString chapter{u"chapter"};
  CString position{u"position"};
  CString mime{u"mime"};
};

const RowNames& Names() {
  static const RowNames names;
  return names;
}

}  // namespace

void CLocalLibrary::SetRowLimit(int rows) { m_rowLimit = std::clamp(rows, 0, kRowsPerDatabase); }

int CLocalLibrary::AddBook(int databaseNumber, const CString& doi, const CString& sortKey, const CString& classText,
                           const CString& data, const CString& /*further*/, const CString& indexText,
                           const CString& title) {
  return AppendBookRow(databaseNumber, doi, sortKey, classText, data, false, indexText, title);
}

int CLocalLibrary::AddBookRecord(int databaseNumber, const CString& doi, const CString& sortKey,
                                 const CString& classText, const CXmlNode& record, const CString& title) {
  bool wellFormed = false;
  const CString data = record.GetXml(&wellFormed);
  return AppendBookRow(databaseNumber, doi, sortKey, classText, data, wellFormed, data, title);
}

int CLocalLibrary::AppendBookRow(int databaseNumber, const CString& doi, const CString& sortKey,
                                 const CString& classText, const CString& data, bool dataKnownWellFormed,
                                 const CString& indexText, const CString& title) {
  const RowNames& names = Names();
  CStoreTable* metadata = OpenTable(databaseNumber, names.metadataTable);
  if (!metadata || (!dataKnownWellFormed && !IsWellFormedContent(data))) return status::kBadParameter;
  const std::unique_ptr<CStoreRecord> record = metadata->NewRecord();
  record->SetField(names.doi, CVariant::Bstr(doi));
  record->SetField(names.classText, CVariant::Bstr(classText));
  record->SetField(names.sortKey, CVariant::Bstr(sortKey));
  record->SetField(names.sortData, CVariant::UI4(0));
  record->SetField(names.data, CVariant::Bstr(data));
  record->SetField(names.index, CVariant::Bstr(indexText));
  record->SetField(names.title, CVariant::Bstr(title));
  const int row = AppendRow(metadata, *record, m_rowLimit);
  CQueryResultCache::GetInstance()->Reset();
  return row < 0 ? row : MakeGlobalId(databaseNumber, row);
}

int CLocalLibrary::AddChapter(int databaseNumber, const CString& doi, const CString& mimeType, const CString& classText,
                              const CString& position, const CString* markup, int metadataId, const CString& title) {
  if (!IsValidRow(metadataId)) return status::kBadParameter;
  const RowNames& names = Names();
  CStoreTable* content = OpenTable(databaseNumber, names.contentTable);
  if (!content) return status::kBadParameter;
  CChapterIndexTexts texts = markup ? ConvertChapterToIndexTexts(mimeType, markup->view()) : CChapterIndexTexts();
  const std::unique_ptr<CStoreRecord> record = content->NewRecord();
  record->SetField(names.doi, CVariant::Bstr(doi));
  record->SetField(names.metadataId, CVariant::UI4(static_cast<uint32_t>(metadataId)));
  record->SetField(names.classText, CVariant::Bstr(classText));
  record->SetField(names.chapter, CVariant::Bstr(CString()));
  record->SetField(names.index, CVariant::Bstr(std::move(texts.index)));
  record->SetField(names.indexNp, CVariant::Bstr(std::move(texts.indexNp)));
  record->SetField(names.title, CVariant::Bstr(title));
  record->SetField(names.position, CVariant::Bstr(position));
  record->SetField(names.mime, CVariant::Bstr(mimeType));
  const int row = AppendRow(content, *record, m_rowLimit);
  CQueryResultCache::GetInstance()->Reset();
  return row;
}

int CLocalLibrary::DeleteBook(int databaseNumber, const CString& doi) {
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
  if (!metadata) return status::kBadParameter;
  CColumnIndex* order = metadata->GetIndex(metadata->GetColumnNumber(u"PXZD"));
  const bool ranked = order && order->WriteRanks(u"SortData") == 1;
  const bool flushed = m_databaseSet.Flush(databaseNumber);
  CQueryResultCache::GetInstance()->Reset();
  return ranked && flushed ? 0 : status::kFailed;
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
