/*
 * Runs the book table on CStoreDatabase and CStoreTable. Create and Open each close what was open,
 * make a new database object and end in FindColumns, which sets m_table and the column positions
 * that Add and the lookups use. Add fills one record per row, and Flush hands the writing to the
 * database. The queries use m_table without testing it, so Create or Open must have succeeded
 * first.
 */
#include "bench/tables/table_books.h"

#include <algorithm>
#include <cstdio>

#include "storage/tables/store_record.h"

namespace {

constexpr char16_t kTableName[] = u"books";
// The schema text below spells this name again and the two have to agree, since the class queries
// pass the column by name.
constexpr char16_t kClassColumn[] = u"classify_PMWT";
constexpr char16_t kSchema[] =
    u"<table>"
    u"<column name=\"bookId\" type=\"DWORD\" key=\"YES\" indextype=\"SORT\" cache=\"NONE\" />"
    u"<column name=\"metadataID\" type=\"IDENTITY\" key=\"YES\" indextype=\"NONE\" cache=\"NONE\" />"
    u"<column name=\"DOI\" type=\"WSTRING\" key=\"NO\" indextype=\"SORT\" cache=\"NONE\" />"
    u"<column name=\"year\" type=\"DWORD\" key=\"NO\" indextype=\"KEYSORT\" cache=\"NONE\" />"
    u"<column name=\"classify_PMWT\" type=\"WSTRING\" key=\"NO\" indextype=\"CLASSIFY_SINGLE\" cache=\"NONE\" />"
    u"<column name=\"title\" type=\"WSTRING\" key=\"NO\" indextype=\"NONE\" cache=\"NONE\" />"
    u"</table>";
// The page cache the book store passes; only kind 3 uses it.
constexpr int kPageCacheBytes = 4194304;

std::vector<int32_t> ToVector(const CIntArray& rows) { return std::vector<int32_t>(rows.begin(), rows.end()); }

}  // namespace

CTableBooks::CTableBooks(std::string path, int kind, const CBookData& data)
    : m_path(CString::FromUtf8(path)), m_kind(kind), m_data(data) {}

bool CTableBooks::Create() {
  Close();
  m_database = std::make_unique<CStoreDatabase>(m_kind, kPageCacheBytes);
  // Each step builds on the one before: the static Create makes the database, Open opens it and
  // CreateTable adds the table; the first failure skips the rest.
  if (!CStoreDatabase::Create(m_kind, m_path, u"books") || !m_database->Open(m_path, OPEN_READWRITE) ||
      !m_database->CreateTable(kTableName, kSchema)) {
    std::fprintf(stderr, "table: cannot create the database %s\n", m_path.ToUtf8().c_str());
    return false;
  }
  return FindColumns();
}

bool CTableBooks::Open() {
  Close();
  m_database = std::make_unique<CStoreDatabase>(m_kind, kPageCacheBytes);
  if (!m_database->Open(m_path, OPEN_READWRITE)) {
    std::fprintf(stderr, "table: cannot open %s\n", m_path.ToUtf8().c_str());
    return false;
  }
  return FindColumns();
}

bool CTableBooks::FindColumns() {
  m_table = m_database->FindTable(kTableName);
  if (!m_table) return false;
  m_key = m_table->GetColumnNumber(u"bookId");
  m_doi = m_table->GetColumnNumber(u"DOI");
  m_year = m_table->GetColumnNumber(u"year");
  m_class = m_table->GetColumnNumber(kClassColumn);
  m_title = m_table->GetColumnNumber(u"title");
  // A negative number marks a missing column, so a table of another layout is refused here and not
  // at its first query.
  return m_key >= 0 && m_doi >= 0 && m_year >= 0 && m_class >= 0 && m_title >= 0;
}

void CTableBooks::Close() {
  // m_table points into the database, so it is cleared before its owner goes; Add then returns
  // false.
  m_table = nullptr;
  m_database.reset();
}

bool CTableBooks::Add(std::span<const BookRow* const> rows) {
  if (!m_table) return false;
  for (const BookRow* row : rows) {
    const std::unique_ptr<CStoreRecord> record = m_table->NewRecord();
    record->SetFieldAt(m_key, CVariant::I4(row->key));
    record->SetFieldAt(m_doi, CVariant::Bstr(row->doi));
    record->SetFieldAt(m_year, CVariant::I4(row->year));
    record->SetFieldAt(m_class, CVariant::Bstr(m_data.Classes()[static_cast<size_t>(row->classIndex)].path));
    record->SetFieldAt(m_title, CVariant::Bstr(row->title));
    if (m_table->AddRecord(*record, m_table->GetAutoIndex()) < 0) {
      std::fprintf(stderr, "table: cannot add the row of key %d\n", row->key);
      return false;
    }
  }
  return true;
}

bool CTableBooks::Flush() { return m_database && m_database->Flush() == 1; }

std::vector<int32_t> CTableBooks::FindKey(int32_t key) {
  return ToVector(m_table->SearchColumn(m_key, CVariant::I4(key)));
}

std::vector<int32_t> CTableBooks::FindDoi(std::u16string_view doi, std::string_view) {
  // No case is folded here: the lookup relies on the column's own comparison to ignore it.
  return ToVector(m_table->SearchColumn(m_doi, CVariant::Bstr(CString(doi))));
}

std::vector<int32_t> CTableBooks::FindYears(int32_t first, int32_t last) {
  CColumnIndex* index = m_table->GetIndex(m_year);
  if (!index) return {};
  return ToVector(
      index->SearchRange(RangeOperator::kAtLeast, CVariant::I4(first), RangeOperator::kAtMost, CVariant::I4(last)));
}

// As the book store selects the books of a class: the live-row mask, cleared where the class
// tree does not hold the row, then the rows of its runs of set bits.
std::vector<int32_t> CTableBooks::FilterClass(const BookClass& bookClass) {
  const std::unique_ptr<CBitSet> mask = m_table->NewRowMask();
  CIntArray nodes;
  // Only the class's own id goes in; the classes below it come from the tree filter.
  nodes.Add(bookClass.id);
  if (!m_table->FilterRowMaskByClassTree(kClassColumn, mask.get(), nodes)) return {};
  std::vector<int32_t> rows;
  for (int row = 0; row < mask->GetBitCount();) {
    // NextSetRun moves row to the start of the next run and returns its length: with bits 2, 3, 4
    // and 7 set, the first call gives row 2 and run 3, so 2 to 4 are added and the search goes on
    // from 5.
    const int run = mask->NextSetRun(&row);
    for (const int end = std::min(row + run, mask->GetBitCount()); row < end; ++row) rows.push_back(row);
  }
  return rows;
}

// As the book store counts the classes of a search's rows, here every live row.
std::vector<int32_t> CTableBooks::CountClasses() {
  // The position in the result is the node id, which lets the counts be compared with SQLite's
  // entry by entry.
  return ToVector(m_table->CountRowsByClass(kClassColumn, m_table->GetLiveRows()));
}
