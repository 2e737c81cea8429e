// The one place that decides which index a column gets from its type and index type.
#pragma once

#include <memory>

#include "storage/containers/item_store.h"
#include "storage/tables/column_index.h"
#include "storage/tables/var_column.h"

// The index of a column at table open, or null when the column gets none or its index does not
// open (the kind logs why). IDENTITY columns get a CIdentityIndex; then by the index type read
// through MapIndexType: NONE a CPlainIndex (none for XML and IMAGE), SORT, KEYSORT, HASHSORT
// and CLASSIFY_SINGLE their sorted or classification index opened from the column's index
// item, a full-text field the keyword index; every other value none. column is borrowed and
// must outlive the index; the caller owns the result. *why (when given) gets the keyword
// index's failure when it does not open, naming its segment's file. The table's caller's thread.
std::unique_ptr<CColumnIndex> CreateColumnIndex(CItemStore* store, CVarColumn* column, StoreStatus* why = nullptr);
