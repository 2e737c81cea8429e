/*
 * Creates, writes and checks the header that column index streams share. Creation adds the item
 * and gives it a header with count 0; opening verifies the header and passes the stored count on
 * unjudged. Both failed checks here and misfits found by the index kinds end in the same logged
 * message.
 */
#include "storage/tables/column_index_file.h"

#include "common/error_log.h"
#include "platform/byte_order.h"
#include "storage/tables/stream_tag.h"
#include "storage/tables/table_names.h"

CString ColumnIndexStreamName(const CString& storePath, const CString& table, const CString& column) {
  return ColumnFileStem(storePath, table, column) + u".idx";
}

int CreateColumnIndexFile(CItemStore* store, const CString& table, const CString& column) {
  const CString name = ColumnIndexStreamName(store->GetPath(), table, column);
  if (store->IdOfName(name) >= 0) return -1;
  const int id = store->AddNamedItem(name, 0);
  if (id < 0) return -1;
  std::unique_ptr<CStream> stream = store->OpenItem(id);
  if (!stream || !WriteColumnIndexHeader(stream.get(), 0)) {
    // The stream is let go before its item is deleted, so that no open stream refers to a deleted
    // item.
    stream.reset();
    store->DeleteItem(id);
    return -1;
  }
  return id;
}

bool WriteColumnIndexHeader(CStream* stream, int32_t count) {
  uint8_t header[COLUMN_INDEX_HEADER_BYTES];
  orvi::StoreLE32(header, static_cast<uint32_t>(count));
  EncodeStreamTag(kColumnIndexTag, header + 4);
  return stream->WriteAt(0, header, COLUMN_INDEX_HEADER_BYTES) == COLUMN_INDEX_HEADER_BYTES;
}

std::unique_ptr<CStream> OpenColumnIndexStream(CItemStore* store, int itemId, const CString& column, int32_t* count) {
  std::unique_ptr<CStream> stream = store->OpenItem(itemId);
  uint8_t header[COLUMN_INDEX_HEADER_BYTES];
  // The order matters: the tag is compared once the whole header has been read into the array. On
  // failure *count keeps the caller's value.
  if (!stream || stream->GetSize() < COLUMN_INDEX_HEADER_BYTES ||
      stream->ReadAt(0, header, COLUMN_INDEX_HEADER_BYTES) != COLUMN_INDEX_HEADER_BYTES ||
      !StreamTagMatches(header + 4, kColumnIndexTag, true)) {
    ReportColumnIndexDamage(column);
    return nullptr;
  }
  *count = static_cast<int32_t>(orvi::LoadLE32(header));
  return stream;
}

void ReportColumnIndexDamage(const CString& column) {
  CErrorLog::GetInstance()->Fatal(u"表的索引数据不正确--%s", column);
}
