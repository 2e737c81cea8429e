#include "storage/tables/table_creation.h"

#include "common/path_text.h"
#include "platform/file_system.h"
#include "storage/tables/column_index_file.h"
#include "storage/tables/fixed_column.h"
#include "storage/tables/keyword_index_segment.h"
#include "storage/tables/stream_bytes.h"
#include "storage/tables/table_names.h"
#include "storage/tables/table_root.h"
#include "storage/tables/var_column.h"

namespace {

constexpr int kFirstSegment = 1;

bool HasIndexStream(const CColumnDesc& desc) {
  return FullTextField(desc.indexType) == 0 && MapIndexType(desc.indexType) != INDEX_NONE;
}

bool HasSegments(const CColumnDesc& desc) { return FullTextField(desc.indexType) != 0; }

bool FileExists(const CString& path) { return orvi::GetFileSystem().Stat(ToFsPath(path)).exists; }

}  // namespace

CTableCreation::CTableCreation(CItemStore* store, const CString& name, std::vector<CColumnDesc> descs)
    : m_store(store), m_name(name), m_descs(std::move(descs)) {}

CTableCreation::~CTableCreation() {
  if (!m_finished) Undo();
}

bool CTableCreation::NamesAreFree() const {
  const CString& path = m_store->GetPath();
  std::vector<CString> items = {TableRootStreamName(m_name), TableRowStoreName(m_name)};
  std::vector<CString> files;
  for (const CColumnDesc& desc : m_descs) {
    if (HasDataStream(desc.type)) items.push_back(ColumnDataStreamName(m_name, desc.name));
    if (HasIndexStream(desc)) items.push_back(ColumnIndexStreamName(path, m_name, desc.name));
    if (HasSegments(desc)) {
      // The segment's name is an item of its own container, and must keep the same bound.
      if (KeywordSegmentName(path, m_name, desc.name, kFirstSegment).GetLength() > MAX_ITEM_NAME_LENGTH) return false;
      const std::vector<CString> paths = KeywordSegmentPaths(path, m_name, desc.name, kFirstSegment);
      files.insert(files.end(), paths.begin(), paths.end());
    }
    if (desc.type == COLUMN_WSTRING_STORAGE_FILE) files.push_back(CVarColumn::StorageFilePath(path, m_name, desc.name));
  }
  for (const CString& item : items) {
    if (item.GetLength() > MAX_ITEM_NAME_LENGTH || m_store->IdOfName(item) >= 0) return false;
  }
  for (const CString& file : files) {
    if (FileExists(file)) return false;
  }
  items.insert(items.end(), files.begin(), files.end());
  return AreNamesDistinct(items);
}

int CTableCreation::AddStream(const CString& name, int contiguous) {
  const int id = m_store->AddNamedItem(name, contiguous);
  if (id >= 0) m_items.push_back(id);
  return id;
}

bool CTableCreation::MakeColumn(CColumnDesc* desc) {
  if (HasSegments(*desc)) {
    m_segmentColumns.push_back(desc->name);
    const CString& path = m_store->GetPath();
    desc->indexItem = CreateKeywordIndexSegment(KeywordSegmentFlags(desc->indexType), kFirstSegment,
                                                StoreFolderOf(path), StoreTitleOf(path), m_name, desc->name);
    if (desc->indexItem < 0) return false;
  } else if (HasIndexStream(*desc)) {
    desc->indexItem = CreateColumnIndexFile(m_store, m_name, desc->name);
    if (desc->indexItem < 0) return false;
    m_items.push_back(desc->indexItem);
  }
  if (HasDataStream(desc->type)) {
    desc->dataItem = AddStream(ColumnDataStreamName(m_name, desc->name), 0);
    if (desc->dataItem < 0 || !CVarColumn::CreateDataStream(m_store, desc->dataItem)) return false;
  }
  if (desc->type == COLUMN_WSTRING_STORAGE_FILE) {
    const CString file = CVarColumn::StorageFilePath(m_store->GetPath(), m_name, desc->name);
    if (!CVarColumn::CreateStorageFile(file)) return false;
    m_storageFiles.push_back(file);
  }
  return true;
}

bool CTableCreation::WriteRoot(int rowStoreItem) {
  CTableRootHeader header;
  header.name = m_name;
  header.columnCount = static_cast<int32_t>(m_descs.size());
  header.rowStoreItem = rowStoreItem;
  std::vector<uint8_t> bytes(static_cast<size_t>(TableRootSize(header.columnCount, 0)));
  EncodeTableRootHeader(header, bytes.data());
  for (size_t i = 0; i < m_descs.size(); ++i) {
    EncodeColumnDesc(m_descs[i], bytes.data() + TABLE_ROOT_HEADER_BYTES + i * COLUMN_DESC_BYTES);
  }
  std::unique_ptr<CStream> root = m_store->OpenItem(m_rootItem);
  return root && WriteExactly(root.get(), 0, bytes.data(), bytes.size());
}

int CTableCreation::Run() {
  if (!NamesAreFree()) return -1;
  m_rootItem = AddStream(TableRootStreamName(m_name), 1);
  if (m_rootItem < 0) return -1;
  const int rowStoreItem = AddStream(TableRowStoreName(m_name), 1);
  if (rowStoreItem < 0 || !CFixedColumn::Create(m_store, rowStoreItem)) return -1;
  for (CColumnDesc& desc : m_descs) {
    if (!MakeColumn(&desc)) return -1;
  }
  if (!WriteRoot(rowStoreItem)) return -1;
  m_finished = true;
  return m_rootItem;
}

void CTableCreation::Undo() {
  for (auto id = m_items.rbegin(); id != m_items.rend(); ++id) m_store->DeleteItem(*id);
  for (const CString& file : m_storageFiles) (void)orvi::GetFileSystem().Delete(ToFsPath(file));
  for (const CString& column : m_segmentColumns) {
    RemoveKeywordIndexSegmentFiles(m_store->GetPath(), m_name, column, kFirstSegment);
  }
}
