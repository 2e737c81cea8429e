/*
 * Picks the index a column gets when its table opens and hands the caller an open index or null.
 * The column type is asked first, then the index type as MapIndexType gives it. Identity and plain
 * indexes are just constructed, while the sort and classification kinds go through their own
 * static Open, and the keyword index is built first and opened in a second step.
 */
#include "storage/tables/column_index_factory.h"

#include "storage/tables/classify_index.h"
#include "storage/tables/hash_sort_index.h"
#include "storage/tables/identity_index.h"
#include "storage/tables/key_sort_index.h"
#include "storage/tables/keyword_index.h"
#include "storage/tables/plain_index.h"
#include "storage/tables/sort_index.h"

namespace {

// The openers of the kinds with a stream or segments of their own. A kind whose index is not
// built answers null, so the table refuses to open a column that names it.
std::unique_ptr<CColumnIndex> OpenSortIndex(CItemStore* store, CVarColumn* column) {
  return CSortIndex::Open(store, column);
}
std::unique_ptr<CColumnIndex> OpenKeySortIndex(CItemStore* store, CVarColumn* column) {
  return CKeySortIndex::Open(store, column);
}
std::unique_ptr<CColumnIndex> OpenHashSortIndex(CItemStore* store, CVarColumn* column) {
  return CHashSortIndex::Open(store, column);
}
std::unique_ptr<CColumnIndex> OpenClassifyIndex(CItemStore* store, CVarColumn* column) {
  return CClassifyIndex::Open(store, column);
}
// The index object must still be alive when its status is copied, so the status is taken before
// the return destroys it.
std::unique_ptr<CColumnIndex> OpenKeywordIndex(CVarColumn* column, StoreStatus* why) {
  auto index = std::make_unique<CKeywordIndex>(column);
  if (index->Open()) return index;
  if (why) *why = index->OpenStatus();
  return nullptr;
}

}  // namespace

std::unique_ptr<CColumnIndex> CreateColumnIndex(CItemStore* store, CVarColumn* column, StoreStatus* why) {
  // Tested ahead of the index type, which therefore has no effect on an IDENTITY column.
  if (column->GetType() == COLUMN_IDENTITY) return std::make_unique<CIdentityIndex>(column);
  const int32_t indexType = MapIndexType(column->GetDesc().indexType);
  switch (indexType) {
    case INDEX_NONE:
      if (column->GetType() == COLUMN_XML || column->GetType() == COLUMN_IMAGE) return nullptr;
      return std::make_unique<CPlainIndex>(column);
    case INDEX_SORT: return OpenSortIndex(store, column);
    case INDEX_KEYSORT: return OpenKeySortIndex(store, column);
    case INDEX_HASHSORT: return OpenHashSortIndex(store, column);
    case INDEX_CLASSIFY_SINGLE: return OpenClassifyIndex(store, column);
    // An index type that is neither listed nor a full-text field gives null and leaves *why as it
    // was.
    default: return FullTextField(indexType) != 0 ? OpenKeywordIndex(column, why) : nullptr;
  }
}
