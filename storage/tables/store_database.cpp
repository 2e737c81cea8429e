#include "storage/tables/store_database.h"

#include "common/error_log.h"
#include "common/unit_search.h"
#include "storage/tables/database_header.h"
#include "storage/tables/stream_bytes.h"
#include "storage/tables/table_creation.h"

CStoreDatabase::CStoreDatabase(int kind, int cacheBytes) : m_store(NewItemStore(kind)) {
  if (m_store) m_store->SetPageCacheSize(cacheBytes);
}

CStoreDatabase::~CStoreDatabase() { Close(); }

int CStoreDatabase::Create(int kind, const CString& path, const CString& name) {
  if (name.GetLength() > MAX_ITEM_NAME_LENGTH) {
    CErrorLog::GetInstance()->Fatal(u"数据库名字太长,不能超过119--%s", name);
    return 0;
  }
  // The header goes in before the new store is renamed into place: a store without it does not open.
  return CreateItemStoreFile(kind, path,
                             [&](CItemStore& store) {
                               std::unique_ptr<CStream> stream =
                                   store.OpenItem(store.AddNamedItem(CString(kDatabaseHeaderItem), 1));
                               const std::vector<uint8_t> bytes = EncodeDatabaseHeader(CDatabaseHeader{name, {}});
                               return stream && WriteExactly(stream.get(), 0, bytes.data(), bytes.size());
                             })
             ? 1
             : 0;
}

int CStoreDatabase::Open(const CString& path, int flags) {
  Close();
  m_openStatus = StoreStatus();
  const auto refuse = [&](const StoreStatus& cause) {
    m_openStatus = cause;
    CErrorLog::GetInstance()->Fatal(u"%s", cause.Text());
    CloseAll();
    return 0;
  };
  if (!m_store) return refuse(StoreStatus::Refused(u"item store kind not known").InFile(path));
  if (!m_store->Open(path, flags)) {
    CErrorLog::GetInstance()->Fatal(u"打不开文件--%s", path);
    return refuse(FailureBelow(m_store->status(), StoreStatusKind::kDamaged, u"item store").InFile(path));
  }
  CDatabaseHeader header;
  DatabaseHeaderFault fault = DatabaseHeaderFault::kShort;
  if (std::unique_ptr<CStream> stream = m_store->OpenItemByName(CString(kDatabaseHeaderItem))) {
    fault = ReadDatabaseHeader(stream.get(), &header);
  }
  if (fault == DatabaseHeaderFault::kShort) {
    CErrorLog::GetInstance()->Fatal(u"不能打开文件--%s[%s]", path, kDatabaseHeaderItem);
  } else if (fault != DatabaseHeaderFault::kNone) {
    CErrorLog::GetInstance()->Fatal(u"数据库头不正确--%s", path);
  }
  if (fault != DatabaseHeaderFault::kNone) {
    return refuse(FailureBelow(m_store->status(), StoreStatusKind::kDamaged, u"database header").InFile(path));
  }
  for (size_t i = 0; i < header.tables.size(); ++i) {
    auto table = std::make_unique<CStoreTable>();
    if (!table->Open(m_store.get(), header.tables[i])) {
      CErrorLog::GetInstance()->Fatal(u"表不正确--%d", static_cast<int>(i));
      const StoreStatus cause = table->OpenStatus();
      table.reset();
      return refuse(cause.ok() ? StoreStatus::Damaged(FormatText(u"table %d", static_cast<int>(i))).InFile(path)
                               : cause);
    }
    m_tables.push_back(std::move(table));
  }
  m_directory = std::move(header.tables);
  m_name = header.name;
  return 1;
}

CStoreTable* CStoreDatabase::FindTable(std::u16string_view name) {
  // Every row added comes here with the name as the table spells it: an exact match is looked
  // for first. Two tables' names never differ in case only (CreateTable refuses the second).
  for (const std::unique_ptr<CStoreTable>& table : m_tables) {
    if (SameUnits(table->GetName().view(), name)) return table.get();
  }
  for (const std::unique_ptr<CStoreTable>& table : m_tables) {
    const CString& tableName = table->GetName();
    if (tableName.view().size() == name.size() && tableName.CompareNoCase(name) == 0) return table.get();
  }
  return nullptr;
}

CStoreTable* CStoreDatabase::GetTable(int i) const {
  return i >= 0 && i < GetTableCount() ? m_tables[static_cast<size_t>(i)].get() : nullptr;
}

int CStoreDatabase::CreateTable(const CString& name, const CString& schema) {
  if (!IsOpen() || FindTable(name)) return 0;
  // The directory changes only once the new table is open, so a failure leaves it untouched.
  // A failed creation removes what it made; a table made whole that does not open is removed
  // here, items and files beside the store alike.
  std::vector<CColumnDesc> descs;
  const int root = CStoreTable::Create(name, schema, m_store.get(), &descs);
  if (root < 0) return 0;
  auto table = std::make_unique<CStoreTable>();
  if (!table->Open(m_store.get(), root)) {
    table.reset();
    RemoveCreatedTable(m_store.get(), name, descs);
    return 0;
  }
  m_directory.push_back(root);
  m_tables.push_back(std::move(table));
  m_dirty = true;
  return 1;
}

bool CStoreDatabase::WriteHeader() {
  std::unique_ptr<CStream> stream = m_store->OpenItemByName(CString(kDatabaseHeaderItem));
  const std::vector<uint8_t> bytes = EncodeDatabaseHeader(CDatabaseHeader{m_name, m_directory});
  return stream && WriteExactly(stream.get(), 0, bytes.data(), bytes.size());
}

int CStoreDatabase::Flush() {
  if (!IsOpen()) return 0;
  bool wrote = false;
  // Tables first: the header names a new table only once its streams are written. A table
  // that fails part way may have written some of its streams: the store must not commit them,
  // so it writes nothing more and keeps the last flush on disk.
  for (const std::unique_ptr<CStoreTable>& table : m_tables) {
    if (!table->IsDirty()) continue;
    wrote = true;
    if (!table->Flush()) {
      m_store->SetFailed(FailureBelow(m_store->status(), StoreStatusKind::kIo,
                                      FormatText(u"table '%s' cannot be written", table->GetName())));
      return 0;
    }
  }
  if (m_dirty) {
    wrote = true;
    if (!WriteHeader()) {
      m_store->SetFailed(
          FailureBelow(m_store->status(), StoreStatusKind::kIo, u"the database header cannot be written"));
      return 0;
    }
    m_dirty = false;
  }
  return !wrote || m_store->Flush() ? 1 : 0;
}

int CStoreDatabase::Close() {
  if (!IsOpen()) return 1;
  const bool flushed = Flush() == 1;
  return CloseAll() && flushed ? 1 : 0;
}

int CStoreDatabase::CloseAll() {
  for (std::unique_ptr<CStoreTable>& table : m_tables) table->Close();
  m_tables.clear();
  m_directory.clear();
  m_name.Empty();
  m_dirty = false;
  return m_store && m_store->IsOpen() && !m_store->Close() ? 0 : 1;
}
