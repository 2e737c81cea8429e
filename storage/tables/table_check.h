// The checker of a table's files as a flush left them: the root header and descriptors, the
// row store's tag and length, the bitmap against the live count, every stored cell against its
// column's data, and each column's index items against the live rows. Tests run it at the end
// of every table test. It reads only.
#pragma once

#include "platform/cstring.h"
#include "storage/containers/item_store.h"

// True when the table whose root stream is item rootItem of store is sound; false with the
// first fault found in *problem (when given). The store's thread.
bool CheckStoreTable(CItemStore* store, int rootItem, CString* problem = nullptr);
