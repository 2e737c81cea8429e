// Column index streams: the item "<store title>_<table>_<column>.idx" of the database's store,
// which every index kind with a stream begins with the same 36-byte header {int32 count; tag
// "澄岳列索引1.0"}. Any thread that may use the store.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/cstring.h"
#include "storage/containers/item_store.h"

constexpr int32_t COLUMN_INDEX_HEADER_BYTES = 36;

// The name of the column's index stream in a store at storePath.
CString ColumnIndexStreamName(const CString& storePath, const CString& table, const CString& column);

// Adds the column's index stream (contiguous 0) to store and writes its header with the count
// 0. The new item id; -1 when the name is taken, too long or the item cannot be added or
// written (an item that was added is deleted again).
int CreateColumnIndexFile(CItemStore* store, const CString& table, const CString& column);

// Writes the 36-byte header with count at offset 0 of stream. True when it was written whole.
bool WriteColumnIndexHeader(CStream* stream, int32_t count);

// Opens the index stream item of a column and checks what every kind shares: the item exists,
// holds at least 36 bytes and begins with the tag (compared ignoring case). The open stream,
// owned by the caller, with the header's count in *count; null otherwise, with
// "表的索引数据不正确--%s" (the column name) logged. Each kind then checks its count and
// length and reports a misfit through ReportColumnIndexDamage.
std::unique_ptr<CStream> OpenColumnIndexStream(CItemStore* store, int itemId, const CString& column, int32_t* count);

// Logs "表的索引数据不正确--%s" with the column name.
void ReportColumnIndexDamage(const CString& column);
