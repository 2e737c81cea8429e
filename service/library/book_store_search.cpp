// The searches of the book store, the filters that narrow their lists, and the search-result
// cache around them.
#include <algorithm>
#include <array>
#include <cstdint>

#include "common/error_log.h"
#include "common/number_text.h"
#include "common/text_split.h"
#include "platform/clock.h"
#include "service/library/book_search_columns.h"
#include "service/library/book_store.h"
#include "service/library/book_table_schemas.h"
#include "service/library/chapter_hits.h"
#include "service/library/database_list.h"
#include "service/library/query_result_cache.h"
#include "service/request/server_request.h"
#include "storage/tables/classify_scheme_registry.h"
#include "storage/tables/store_table.h"

namespace {

// The milliseconds since start on the tick count, within int32.
int32_t ElapsedMs(uint32_t start) {
  return static_cast<int32_t>(std::min<uint32_t>(orvi::TickCountMs() - start, INT32_MAX));
}

// Seconds with three decimals from milliseconds, in integer arithmetic so that no locale
// changes the "." into a ",".
CString SecondsText(int32_t ms) { return FormatText(u"%d.%03d", ms / 1000, ms % 1000); }

// True when the query text parses; a text that does not is searched nowhere.
bool IsParsableQuery(const CString& query) {
  return ParseQuery(query.view(), nullptr, SearchModeOfExpression(query.view())) != nullptr;
}

// found, logging a table that could not be opened for a search or filter.
const CStoreTable* Logged(const CStoreTable* found, int databaseNumber, const CString& table) {
  if (!found) CErrorLog::GetInstance()->Fatal(u"搜索时打不开数据库的表--%d--%s", databaseNumber, table);
  return found;
}

// The class selection applies to full-text results when its leading number is above 0.
bool AppliesToChapters(const CString& selection) { return TextToInt(selection) > 0; }

// Stores "SearchTime": the time the cache holds for key, else the time since start.
void StoreSearchTime(CServerRequest& request, const CString& key, uint32_t start) {
  const int32_t cachedMs = CQueryResultCache::GetInstance()->GetElapsed(key);
  request.SetParam(u"SearchTime", SecondsText(cachedMs != 0 ? cachedMs : ElapsedMs(start)));
}

// Keeps the items whose id passes keep, in order.
template <typename Keep>
void KeepIds(CIntArray& ids, Keep keep) {
  const int32_t* end = std::remove_if(ids.begin(), ids.end(), [&](int32_t id) { return !keep(id); });
  ids.SetSize(static_cast<int>(end - ids.begin()));
}
template <typename Keep>
void KeepIds(CIdValueList& hits, Keep keep) {
  std::erase_if(hits, [&](const std::pair<int, int>& pair) { return !keep(pair.first); });
}

// The rows of one database's items and the items back from kept rows.
struct RowsOf {
  static int32_t IdOf(int32_t id) { return id; }
  static int32_t IdOf(const std::pair<int, int>& pair) { return pair.first; }
  static bool IsEmpty(const CIntArray& rows) { return rows.IsEmpty(); }
  static bool IsEmpty(const std::vector<CHitPair>& rows) { return rows.empty(); }
  static void Add(CIntArray& rows, int32_t id) { rows.Add(RowOfGlobalId(id)); }
  static void Add(std::vector<CHitPair>& rows, const std::pair<int, int>& pair) {
    rows.push_back({RowOfGlobalId(pair.first), pair.second});
  }
  static void Append(CIntArray& out, int databaseNumber, const CIntArray& rows) {
    for (const int32_t row : rows) out.Add(MakeGlobalId(databaseNumber, row));
  }
  static void Append(CIdValueList& out, int databaseNumber, const std::vector<CHitPair>& rows) {
    for (const CHitPair& row : rows) out.emplace_back(MakeGlobalId(databaseNumber, row.row), row.value);
  }
};

// True when the nodes keep every row of a subtree filter: a single node below 1 or the root.
bool KeepsEverySubtree(const std::vector<int32_t>& nodes, const CString& column) {
  if (nodes.size() != 1) return false;
  if (nodes[0] < 1) return true;
  const CClassifyScheme* scheme = CClassifySchemeRegistry::GetInstance()->FindScheme(column.view());
  return scheme && nodes[0] == scheme->GetRootId();
}

// The walk of every class filter: the items of each listed database in list order, filtered as
// that database's rows, the survivors appended; items of no listed database go. filterRows
// filters one table's rows in place; false when the table cannot be opened (items unchanged).
template <typename List, typename Rows, typename FilterRows>
bool FilterByDatabase(const std::vector<CDatabaseInfo>& databases, List& items, FilterRows filterRows)
    REQUIRES(CBookStore::GetLock()) {
  std::array<Rows, kMaxDatabaseNumber + 1> rowsOf{};
  for (const auto& item : items) {
    const int32_t id = RowsOf::IdOf(item);
    if (IsValidGlobalId(id)) RowsOf::Add(rowsOf[static_cast<size_t>(DatabaseOfGlobalId(id))], item);
  }
  List kept;
  for (const CDatabaseInfo& database : databases) {
    if (!IsValidDatabaseNumber(database.id)) continue;
    Rows& rows = rowsOf[static_cast<size_t>(database.id)];
    if (RowsOf::IsEmpty(rows)) continue;
    if (!filterRows(database.id, rows)) return false;
    RowsOf::Append(kept, database.id, rows);
  }
  items = std::move(kept);
  return true;
}

// Keeps the chapters whose book is one of the sorted books.
template <typename List>
void KeepChaptersOfBooks(CBookStore& store, List& chapters, const std::vector<int32_t>& sortedBooks)
    REQUIRES(CBookStore::GetLock()) {
  KeepIds(chapters, [&](int32_t chapterId) {
    CBookStore::GetLock().AssertHeld();  // called through the standard algorithms
    return std::binary_search(sortedBooks.begin(), sortedBooks.end(), store.ChapterIdToBookId(chapterId));
  });
}

// Keeps the chapters of the book of "book_doi" (none when no database holds it); all of them
// when "book_doi" is empty.
template <typename List>
void KeepChaptersOfDoiBook(CBookStore& store, List& chapters, const CServerRequest& request)
    REQUIRES(CBookStore::GetLock()) {
  if (request.GetParam(u"book_doi").IsEmpty()) return;
  const int bookId = store.GetBookIdByDoi(request.GetDecodedParam(u"book_doi"));
  KeepChaptersOfBooks(store, chapters, bookId >= 0 ? std::vector<int32_t>{bookId} : std::vector<int32_t>());
}

// Keeps the chapters of the books of the request's catalogue search; all of them when the
// catalogue expression is empty.
template <typename List>
void KeepChaptersOfCatalogueBooks(CBookStore& store, List& chapters, const CServerRequest& request)
    REQUIRES(CBookStore::GetLock()) {
  if (request.GetExpr().IsEmpty()) return;
  CServerRequest catalogue(request);
  catalogue.SetParam(u"expr2", CString());
  const CIntArray found = store.SearchBooks(catalogue);
  std::vector<int32_t> books(found.begin(), found.end());
  std::sort(books.begin(), books.end());
  KeepChaptersOfBooks(store, chapters, books);
}

}  // namespace

bool CBookStore::FilterIdsByClass(const CString& table, const CString& column, CIntArray& ids, const CString& selection,
                                  bool subtree) {
  if (selection.IsEmpty()) return true;
  const std::vector<int32_t> nodeList = SplitToInts(selection, u',');
  if (subtree && KeepsEverySubtree(nodeList, column)) return true;
  const CIntArray nodes(nodeList);
  return FilterByDatabase<CIntArray, CIntArray>(
      m_databaseList, ids, [&](int databaseNumber, CIntArray& rows) REQUIRES(GetLock()) {
        const CStoreTable* found = Logged(OpenTable(databaseNumber, table), databaseNumber, table);
        if (!found) return false;
        if (subtree) {
          found->FilterRowsByClassTree(column, &rows, nodes);
        } else {
          found->FilterRowsByClassNode(column, &rows, nodes);
        }
        return true;
      });
}

bool CBookStore::FilterHitsByClassTree(const CString& table, const CString& column, CIdValueList& hits,
                                       const CString& selection) {
  if (selection.IsEmpty()) return true;
  const std::vector<int32_t> nodeList = SplitToInts(selection, u',');
  if (KeepsEverySubtree(nodeList, column)) return true;
  const CIntArray nodes(nodeList);
  return FilterByDatabase<CIdValueList, std::vector<CHitPair>>(
      m_databaseList, hits, [&](int databaseNumber, std::vector<CHitPair>& rows) REQUIRES(GetLock()) {
        const CStoreTable* found = Logged(OpenTable(databaseNumber, table), databaseNumber, table);
        if (!found) return false;
        found->FilterHitsByClassTree(column, &rows, nodes);
        return true;
      });
}

bool CBookStore::FilterByClassify(const CString& table, const CString& column, CIntArray& ids,
                                  const CString& selection) {
  return FilterIdsByClass(table, column, ids, selection, false);
}

CIntArray CBookStore::SearchAllDatabases(const CString& table, const CString& column, const CString& query) {
  CIntArray ids;
  for (const CDatabaseInfo& database : m_databaseList) {
    const CStoreTable* found = Logged(OpenTableForSearch(database.id, table), database.id, table);
    if (!found) continue;
    for (const int32_t row : found->FindRowsByName(column, CVariant::Bstr(query))) {
      ids.Add(MakeGlobalId(database.id, row));
    }
  }
  return ids;
}

CIdValueList CBookStore::SearchAllDatabasesHits(const CString& table, const CString& column, const CString& query) {
  CIdValueList hits;
  for (const CDatabaseInfo& database : m_databaseList) {
    const CStoreTable* found = Logged(OpenTableForSearch(database.id, table), database.id, table);
    if (!found) continue;
    for (const CHitPair& hit : found->GetIndexHitsByName(column, CVariant::Bstr(query))) {
      hits.emplace_back(MakeGlobalId(database.id, hit.row), hit.value);
    }
  }
  return hits;
}

std::vector<int> CBookStore::SearchContentIndex(const CString& query) {
  const CIntArray ids = SearchAllDatabases(kContentTableName, kIndexColumn, query);
  return std::vector<int>(ids.begin(), ids.end());
}

CIntArray CBookStore::SearchBooks(CServerRequest& request) {
  const uint32_t start = orvi::TickCountMs();
  CQueryResultCache* cache = CQueryResultCache::GetInstance();
  const CString expression = request.GetSecondExpr();
  CIntArray ids;
  CString key;
  if (!expression.IsEmpty()) {
    const CString column = ChapterColumnOfQuery(expression.view());
    key = MakeCacheKey(CachedListKind::kChapters, column, expression);
    if (!cache->Lookup(key, ids) && IsParsableQuery(expression)) {
      ids = SearchAllDatabases(kContentTableName, column, expression);
      cache->Add(key, ids, ElapsedMs(start));
    }
    FilterByMetadataQuery(ids, request);
    FilterByBookDoi(ids, request);
    const CString selection = request.GetClassifyValue();
    if (AppliesToChapters(selection)) FilterByClassifyEx(kContentTableName, kClassColumn, ids, selection);
  } else {
    key = MakeCacheKey(CachedListKind::kMetadata, CString(), request.GetSearchCacheKey());
    const CString catalogue = request.GetExpr();
    if (!cache->Lookup(key, ids) && (catalogue.IsEmpty() || IsParsableQuery(catalogue))) {
      ids = SearchCatalogue(request);
      cache->Add(key, ids, ElapsedMs(start));
    }
  }
  StoreSearchTime(request, key, start);
  return ids;
}

CIntArray CBookStore::SearchCatalogue(CServerRequest& request) {
  // The numbers of "lib" in its order, each once; numbers of no listed database search nothing.
  std::vector<int32_t> databases = SplitToInts(request.GetParam(u"lib"), u',');
  if (databases.empty()) {
    for (const CDatabaseInfo& database : m_databaseList) databases.push_back(database.id);
  }
  std::vector<int32_t> searched;
  for (const int32_t number : databases) {
    if (ListsDatabase(m_databaseList, number) && std::find(searched.begin(), searched.end(), number) == searched.end())
      searched.push_back(number);
  }
  CIntArray ids;
  for (const int32_t databaseNumber : searched) {
    const std::unique_ptr<CBitSet> mask = SelectBooks(databaseNumber, request);
    if (!mask) continue;
    // The mask's spare bits past its bit count name no rows.
    int row = 0;
    for (;;) {
      const int run = mask->NextSetRun(&row);
      if (row >= mask->GetBitCount()) break;
      for (const int end = row + run; row < end; ++row) ids.Add(MakeGlobalId(databaseNumber, row));
    }
  }
  return ids;
}

CIdValueList CBookStore::SearchChapters(CServerRequest& request) {
  const CString expression = request.GetSecondExpr();
  if (expression.IsEmpty()) {
    // SearchBooks stores the time of its own search.
    CIdValueList pairs;
    for (const int32_t id : SearchBooks(request)) pairs.emplace_back(id, 1);
    return pairs;
  }
  const uint32_t start = orvi::TickCountMs();
  CQueryResultCache* cache = CQueryResultCache::GetInstance();
  const CString column = ChapterColumnOfQuery(expression.view());
  const CString key = MakeCacheKey(CachedListKind::kHits, column, expression);
  CIdValueList hits;
  CIntArray flat;
  if (cache->Lookup(key, flat)) {
    for (int i = 0; i + 1 < flat.GetCount(); i += 2) hits.emplace_back(flat[i], flat[i + 1]);
  } else if (IsParsableQuery(expression)) {
    hits = SearchAllDatabasesHits(kContentTableName, column, expression);
    for (const auto& [id, count] : hits) {
      flat.Add(id);
      flat.Add(count);
    }
    cache->Add(key, flat, ElapsedMs(start));
  }
  FilterHitsByMetadataQuery(hits, request);
  FilterHitsByBookDoi(hits, request);
  const CString selection = request.GetClassifyValue();
  if (AppliesToChapters(selection)) FilterHitsByClassify(kContentTableName, kClassColumn, hits, selection);
  StoreSearchTime(request, key, start);
  return hits;
}

bool CBookStore::FilterByBookDoi(CIntArray& chapterIds, const CServerRequest& request) {
  KeepChaptersOfDoiBook(*this, chapterIds, request);
  return true;
}

bool CBookStore::FilterHitsByBookDoi(CIdValueList& hits, const CServerRequest& request) {
  KeepChaptersOfDoiBook(*this, hits, request);
  return true;
}

bool CBookStore::FilterByMetadataQuery(CIntArray& chapterIds, const CServerRequest& request) {
  KeepChaptersOfCatalogueBooks(*this, chapterIds, request);
  return true;
}

bool CBookStore::FilterHitsByMetadataQuery(CIdValueList& hits, const CServerRequest& request) {
  KeepChaptersOfCatalogueBooks(*this, hits, request);
  return true;
}

std::vector<int> TakeFirstOfPairs(const CIdValueList& pairs) {
  std::vector<int> ids;
  ids.reserve(pairs.size());
  for (const auto& pair : pairs) ids.push_back(pair.first);
  return ids;
}
