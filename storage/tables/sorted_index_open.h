// The opening shared by the sort, key-sort and hash-sort indexes: the index stream, its count
// against the table's live rows, the body, and the report of a stream that does not fit. Called
// under the table's caller's serialisation, like the indexes themselves.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "storage/containers/item_store.h"
#include "storage/containers/stream.h"
#include "storage/tables/row_claims.h"
#include "storage/tables/var_column.h"

// Reads a body of count rows, each one that claims still holds (taking it); false when the body
// does not fit.
using SortedIndexBodyDecoder = std::function<bool(std::span<const uint8_t> body, int32_t count, CRowClaims* claims)>;

// Opens column's index stream, checks that its count is the table's live-row count, reads its
// body and gives it to decode with claims of exactly the live rows. The stream (owned by the
// caller) when all of that holds; null, with "表的索引数据不正确--<column>" logged, otherwise.
std::unique_ptr<CStream> OpenSortedIndexStream(CItemStore* store, CVarColumn* column,
                                               const SortedIndexBodyDecoder& decode);
