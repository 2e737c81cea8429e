// The opening shared by the sort, key-sort and hash-sort indexes: the index stream, its count
// against the table's live rows, its length, and the report of a stream that does not fit. The
// body is left for the index's first use (CDeferredIndexBody). Called under the table's caller's
// serialisation, like the indexes themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "storage/containers/item_store.h"
#include "storage/containers/stream.h"
#include "storage/tables/deferred_index_body.h"
#include "storage/tables/var_column.h"

// True when the length of stream fits a body of count rows; it may read a few bytes after the
// header (the key-sort group count), no more.
using SortedIndexLengthCheck = std::function<bool(CStream* stream, int32_t count)>;

struct CSortedIndexStream {
  std::unique_ptr<CStream> stream;  // null when the open refused it
  // The body still to read, to be checked against claims of exactly the rows live at the open.
  CDeferredIndexBody body;
};

// Opens column's index stream and checks that its count is the table's live-row count and that
// fits holds. The stream and its pending body when all of that holds; a null stream, with
// "表的索引数据不正确--<column>" logged, otherwise.
CSortedIndexStream OpenSortedIndexStream(CItemStore* store, CVarColumn* column, const SortedIndexLengthCheck& fits);
