// The classification lists of the searches: a scheme's tree, alone or with the numbers of a
// search's matches per class, counted database by database through the tables' class indexes.
#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "service/library/book_store.h"
#include "service/library/global_id.h"
#include "service/server/server_response.h"
#include "storage/tables/classify_scheme_registry.h"
#include "storage/tables/column_index.h"
#include "storage/tables/store_table.h"

namespace {

constexpr std::u16string_view kClassifyPrefix = u"classify_";

// The classification column of a scheme key.
CString ClassifyColumn(const CString& key) {
  return key.view().starts_with(kClassifyPrefix) ? key : CString(kClassifyPrefix) + key;
}

// The row of one item of a database, in the form the table counts.
int32_t RowItem(int32_t id) { return RowOfGlobalId(id); }
CHitPair RowItem(const std::pair<int, int>& hit) { return {RowOfGlobalId(hit.first), hit.second}; }
int32_t IdOf(int32_t id) { return id; }
int32_t IdOf(const std::pair<int, int>& hit) { return hit.first; }

// Adds counts element by element to total, extending total with zeros when counts is longer.
template <typename Count>
void AddCounts(std::vector<Count>& total, const std::vector<Count>& counts) {
  if (total.size() < counts.size()) total.resize(counts.size());
  for (size_t i = 0; i < counts.size(); ++i) {
    if constexpr (std::is_same_v<Count, CHitCount>) {
      total[i].count += counts[i].count;
      total[i].sum += counts[i].sum;
    } else {
      total[i] += counts[i];
    }
  }
}

// The sum of count(table, rows) over the listed databases that hold some of the items (their
// rows in item order), in list order; nullopt when one of those tables cannot be opened.
template <typename Count, typename Item, typename CountRows>
std::optional<std::vector<Count>> CountByDatabase(CBookStore& store, const std::vector<Item>& items,
                                                  const CString& tableName, CountRows countRows)
    REQUIRES(CBookStore::GetLock()) {
  using Row = decltype(RowItem(items.front()));
  std::array<std::vector<Row>, kMaxDatabaseNumber + 1> rowsOf{};
  for (const Item& item : items) {
    const int32_t id = IdOf(item);
    if (IsValidGlobalId(id)) rowsOf[static_cast<size_t>(DatabaseOfGlobalId(id))].push_back(RowItem(item));
  }
  std::vector<Count> total;
  for (const CDatabaseInfo& database : store.GetDatabaseList()) {
    if (!IsValidDatabaseNumber(database.id)) continue;
    const std::vector<Row>& rows = rowsOf[static_cast<size_t>(database.id)];
    if (rows.empty()) continue;
    const CStoreTable* table = store.GetDatabaseSet().GetTableOfDatabase(database.id, tableName, store.GetBasePath());
    if (!table) return std::nullopt;
    AddCounts(total, countRows(*table, rows));
  }
  return total;
}

const CClassifyScheme* FindScheme(const CClassifySchemeRegistry& schemes, const CString& key) {
  return schemes.FindScheme(key.view());
}

}  // namespace

CString CServerResponse::ClassifyTreeXml(const CClassifySchemeRegistry& schemes, const CString& extra,
                                         const CString& classifyKey) {
  const CClassifyScheme* scheme = FindScheme(schemes, classifyKey);
  return scheme ? scheme->TreeXml(extra.view()) : CString();
}

CString CServerResponse::ClassifyCountsXml(CBookStore& store, const CClassifySchemeRegistry& schemes,
                                           const CIntArray& ids, const CString& table, const CString& extra,
                                           const CString& classifyKey) {
  const CClassifyScheme* scheme = FindScheme(schemes, classifyKey);
  if (!scheme) return {};
  const CString column = ClassifyColumn(classifyKey);
  const std::vector<int32_t> items(ids.begin(), ids.end());
  const std::optional<std::vector<int32_t>> counts =
      CountByDatabase<int32_t>(store, items, table, [&](const CStoreTable& found, const std::vector<int32_t>& rows) {
        const CIntArray counted = found.CountRowsByClass(column, CIntArray(rows));
        return std::vector<int32_t>(counted.begin(), counted.end());
      });
  return counts ? scheme->TreeXmlWithCounts(*counts, extra.view()) : CString();
}

CString CServerResponse::ClassifyHitCountsXml(CBookStore& store, const CClassifySchemeRegistry& schemes,
                                              const CIdValueList& hits, const CString& table, const CString& extra,
                                              const CString& classifyKey) {
  const CClassifyScheme* scheme = FindScheme(schemes, classifyKey);
  if (!scheme) return {};
  const CString column = ClassifyColumn(classifyKey);
  const std::optional<std::vector<CHitCount>> counts =
      CountByDatabase<CHitCount>(store, hits, table, [&](const CStoreTable& found, const std::vector<CHitPair>& rows) {
        return found.CountHitsByClass(column, rows);
      });
  return counts ? scheme->TreeXmlWithCountPairs(*counts, extra.view()) : CString();
}
