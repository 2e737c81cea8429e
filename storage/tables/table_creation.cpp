/*
 * Creates a table's store items, storage files and first full-text segments, and takes them away
 * again if creation stops partway. Run checks that the names are free, makes the root item, the
 * row store and the columns' parts, and writes the root last. One list of names, derived from the
 * table name and descriptors, serves both the check and the removal. Two flags tell the destructor
 * whether there is something to undo, so a failing step just returns.
 */
#include "storage/tables/table_creation.h"

#include "common/file_util.h"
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
  // Excludes what HasSegments accepts, so a column gets an index stream, segments or neither, but
  // not both.
  return FullTextField(desc.indexType) == 0 && MapIndexType(desc.indexType) != INDEX_NONE;
}

bool HasSegments(const CColumnDesc& desc) { return FullTextField(desc.indexType) != 0; }

// What a table's creation makes: the items in the store, the storage files beside it, and the
// columns whose first full-text segment it makes.
struct TableParts {
  std::vector<CString> items;
  std::vector<CString> storageFiles;
  std::vector<CString> segmentColumns;
};

TableParts PartsOf(const CString& storePath, const CString& name, const std::vector<CColumnDesc>& descs) {
  TableParts parts;
  // The root comes first in the list, which makes it the last item deleted when removal walks
  // backwards.
  parts.items = {TableRootStreamName(name), TableRowStoreName(name)};
  for (const CColumnDesc& desc : descs) {
    if (HasDataStream(desc.type)) parts.items.push_back(ColumnDataStreamName(name, desc.name));
    if (HasIndexStream(desc)) parts.items.push_back(ColumnIndexStreamName(storePath, name, desc.name));
    if (HasSegments(desc)) parts.segmentColumns.push_back(desc.name);
    if (desc.type == COLUMN_WSTRING_STORAGE_FILE) {
      parts.storageFiles.push_back(CVarColumn::StorageFilePath(storePath, name, desc.name));
    }
  }
  return parts;
}

}  // namespace

void RemoveCreatedTable(CItemStore* store, const CString& name, const std::vector<CColumnDesc>& descs) {
  const TableParts parts = PartsOf(store->GetPath(), name, descs);
  for (auto item = parts.items.rbegin(); item != parts.items.rend(); ++item) {
    const int id = store->IdOfName(*item);
    // A name with no id is skipped, so removal also works after a run that made just some of the
    // items.
    if (id >= 0) store->DeleteItem(id);
  }
  for (const CString& file : parts.storageFiles) {
    ForceDeleteFile(file);
  }
  for (const CString& column : parts.segmentColumns) {
    RemoveKeywordIndexSegmentFiles(store->GetPath(), name, column, kFirstSegment);
  }
}

CTableCreation::CTableCreation(CItemStore* store, const CString& name, std::vector<CColumnDesc> descs)
    : m_store(store), m_name(name), m_descs(std::move(descs)) {}

CTableCreation::~CTableCreation() {
  // When the name check failed, the names may belong to an existing table, and removing them would
  // destroy it. The store must outlive this object, since removal uses it here.
  if (m_namesChecked && !m_finished) RemoveCreatedTable(m_store, m_name, m_descs);
}

bool CTableCreation::NamesAreFree() const {
  const CString& path = m_store->GetPath();
  const TableParts parts = PartsOf(path, m_name, m_descs);
  std::vector<CString> files = parts.storageFiles;
  for (const CString& column : parts.segmentColumns) {
    // The segment's name is an item of its own container, and must keep the same bound.
    if (KeywordSegmentName(path, m_name, column, kFirstSegment).GetLength() > MAX_ITEM_NAME_LENGTH) return false;
    const std::vector<CString> paths = KeywordSegmentPaths(path, m_name, column, kFirstSegment);
    files.insert(files.end(), paths.begin(), paths.end());
  }
  for (const CString& item : parts.items) {
    // A name that is too long or already in the store refuses the table before anything is made.
    if (item.GetLength() > MAX_ITEM_NAME_LENGTH || m_store->IdOfName(item) >= 0) return false;
  }
  for (const CString& file : files) {
    if (FileExists(file)) return false;
  }
  // Two columns whose derived names coincide would each find the name free, so the names are also
  // compared among themselves, items and files together.
  std::vector<CString> names = parts.items;
  names.insert(names.end(), files.begin(), files.end());
  return AreNamesDistinct(names);
}

// Makes one column's parts and stores the new ids in its descriptor, which WriteRoot encodes
// later. On failure it leaves the parts made so far to the destructor.
bool CTableCreation::MakeColumn(CColumnDesc* desc) {
  if (HasSegments(*desc)) {
    const CString& path = m_store->GetPath();
    desc->indexItem = CreateKeywordIndexSegment(KeywordSegmentFlags(desc->indexType), kFirstSegment,
                                                StoreFolderOf(path), StoreTitleOf(path), m_name, desc->name);
    if (desc->indexItem < 0) return false;
  } else if (HasIndexStream(*desc)) {
    desc->indexItem = CreateColumnIndexFile(m_store, m_name, desc->name);
    if (desc->indexItem < 0) return false;
  }
  if (HasDataStream(desc->type)) {
    desc->dataItem = m_store->AddNamedItem(ColumnDataStreamName(m_name, desc->name), 0);
    if (desc->dataItem < 0 || !CVarColumn::CreateDataStream(m_store, desc->dataItem)) return false;
  }
  if (desc->type == COLUMN_WSTRING_STORAGE_FILE) {
    return CVarColumn::CreateStorageFile(CVarColumn::StorageFilePath(m_store->GetPath(), m_name, desc->name));
  }
  return true;
}

bool CTableCreation::WriteRoot(int rowStoreItem) {
  CTableRootHeader header;
  header.name = m_name;
  header.columnCount = static_cast<int32_t>(m_descs.size());
  header.rowStoreItem = rowStoreItem;
  // Sized for a table with no rows. The vector starts zeroed, so bytes the encoders leave alone
  // are written as zero.
  std::vector<uint8_t> bytes(static_cast<size_t>(TableRootSize(header.columnCount, 0)));
  EncodeTableRootHeader(header, bytes.data());
  for (size_t i = 0; i < m_descs.size(); ++i) {
    // Descriptors follow the header at a fixed stride: the third column's starts two descriptors
    // past the header's end.
    EncodeColumnDesc(m_descs[i], bytes.data() + TABLE_ROOT_HEADER_BYTES + i * COLUMN_DESC_BYTES);
  }
  std::unique_ptr<CStream> root = m_store->OpenItem(m_rootItem);
  return root && WriteExactly(root.get(), 0, bytes.data(), bytes.size());
}

int CTableCreation::Run() {
  if (!NamesAreFree()) return -1;
  // Set after the names proved free and before the first item is added, so a failure from here on
  // is undone.
  m_namesChecked = true;
  m_rootItem = m_store->AddNamedItem(TableRootStreamName(m_name), 1);
  if (m_rootItem < 0) return -1;
  const int rowStoreItem = m_store->AddNamedItem(TableRowStoreName(m_name), 1);
  if (rowStoreItem < 0 || !CFixedColumn::Create(m_store, rowStoreItem)) return -1;
  for (CColumnDesc& desc : m_descs) {
    if (!MakeColumn(&desc)) return -1;
  }
  // Must follow the loop, because the descriptors get their item ids from MakeColumn.
  if (!WriteRoot(rowStoreItem)) return -1;
  // From here the destructor leaves the table in place.
  m_finished = true;
  return m_rootItem;
}
