#include "storage/containers/folder_store.h"

#include <cassert>
#include <climits>
#include <set>
#include <string>
#include <utility>

#include "common/file_util.h"
#include "common/folders.h"
#include "common/number_text.h"
#include "common/path_pieces.h"
#include "common/path_text.h"
#include "common/scoped_lock.h"
#include "common/xml_access.h"
#include "platform/atomic_write.h"
#include "platform/file_system.h"
#include "platform/utf.h"
#include "storage/containers/stdio_file_stream.h"

namespace {

constexpr char16_t kIndexName[] = u"index.xml";
constexpr char16_t kNewIndexText[] = u"<items MaxID='1'></items>";

using FolderLink = CStoreLink<CFolderStore>;

// A plain file stream that also reports closed once its item is unlisted or the open of its
// store has ended.
class CFolderItemStream final : public CStream {
 public:
  CFolderItemStream(std::shared_ptr<FolderLink> link, int id, std::unique_ptr<CStdioFileStream> file)
      : m_link(std::move(link)), m_generation(m_link->Generation()), m_id(id), m_file(std::move(file)) {}

  int Write(const void* data, int n) override {
    CScopedLock lock(m_link->GetLock());
    return Live() ? m_file->Write(data, n) : 0;
  }
  int Read(void* buffer, int n) override {
    CScopedLock lock(m_link->GetLock());
    return Live() ? m_file->Read(buffer, n) : 0;
  }
  int IsOpen() override {
    CScopedLock lock(m_link->GetLock());
    return Live() ? 1 : 0;
  }
  int Close() override {
    CScopedLock lock(m_link->GetLock());
    const bool live = Live();
    const int closed = m_file->Close();
    return live ? closed : 0;
  }
  int Open(const CString&, int) override { return 0; }
  int Flush() override {
    CScopedLock lock(m_link->GetLock());
    return Live() ? m_file->Flush() : 0;
  }
  int64_t Tell() override {
    CScopedLock lock(m_link->GetLock());
    return Live() ? m_file->Tell() : 0;
  }
  int SetSize(int64_t size) override {
    CScopedLock lock(m_link->GetLock());
    return Live() ? m_file->SetSize(size) : 0;
  }
  int64_t GetSize() override {
    CScopedLock lock(m_link->GetLock());
    return Live() ? m_file->GetSize() : 0;
  }
  int Seek(int64_t offset, int origin) override {
    CScopedLock lock(m_link->GetLock());
    return Live() ? m_file->Seek(offset, origin) : 0;
  }
  StoreStatus status() override {
    CScopedLock lock(m_link->GetLock());
    return m_file->status();
  }

 private:
  bool Live() REQUIRES(m_link->GetLock()) {
    CFolderStore* store = m_link->StoreOf(m_generation);
    return store && store->IndexOfId(m_id) >= 0 && m_file->IsOpen();
  }

  std::shared_ptr<FolderLink> m_link;
  const uint64_t m_generation;
  const int m_id;
  std::unique_ptr<CStdioFileStream> m_file;
};

// True when every unit of name is a character of XML 1.0 and no surrogate stands alone, so
// that the name reads back from "index.xml" as it was written.
bool NameFitsXml(const CString& name) {
  const int n = name.GetLength();
  for (int i = 0; i < n; ++i) {
    const char16_t u = name[i];
    if (orvi::IsHighSurrogateUnit(u)) {
      if (i + 1 >= n || !orvi::IsLowSurrogateUnit(name[i + 1])) return false;
      ++i;
      continue;
    }
    if (orvi::IsLowSurrogateUnit(u)) return false;
    if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') return false;
    if (u == 0xFFFE || u == 0xFFFF) return false;
  }
  return true;
}

struct ParsedIndex {
  int maxId = 0;
  std::vector<std::pair<int, CString>> items;  // id and name ("" for none), in order
  std::vector<CXmlNode> elements;
};

// Reads the list out of a loaded "index.xml": the root `items` with a MaxID of at least 1 and
// its `item` children, each with an id from 2 to MaxID that no other carries and a name that
// fits the name field. False when anything of that does not hold.
bool ParseIndex(const CXmlDocumentPtr& document, ParsedIndex* index) {
  CXmlNode root = document->GetDocumentElement();
  if (!root || root.GetName() != u"items") return false;
  CString text;
  if (!root.GetAttribute(u"MaxID", &text) || !IsIntInRange(text, 1, INT_MAX)) return false;
  index->maxId = TextToInt(text);
  std::set<int> seen;
  for (const CXmlNode& child : root.GetChildNodes()) {
    if (child.GetType() != XmlNodeType::kElement || child.GetName() != u"item") continue;
    if (!child.GetAttribute(u"id", &text) || !IsIntInRange(text, 2, index->maxId)) return false;
    const int id = TextToInt(text);
    if (!seen.insert(id).second) return false;
    CString name;
    child.GetAttribute(u"name", &name);
    if (name.GetLength() > MAX_ITEM_NAME_LENGTH) return false;
    index->items.emplace_back(id, name);
    index->elements.push_back(child);
  }
  return true;
}

CString ItemFilePath(const CString& folder, int id) {
  CString name;
  name.Format(u"item_%d.dat", id);
  return JoinPath(folder, name);
}

// The first file of the folder that is a symbolic link where a listed item's file should be;
// "" when there is none. The listing's failure when the folder cannot be listed.
orvi::FsStatus FindLinkedItemFile(const CString& folder, const ParsedIndex& index, CString* linked) {
  linked->Empty();
  std::vector<orvi::DirEntry> entries;
  const orvi::FsStatus listed = orvi::GetFileSystem().List(ToFsPath(folder), &entries);
  if (!listed) return listed;
  std::set<int> ids;
  for (const orvi::DirEntry& entry : entries) {
    const CString name = CString::FromUtf8(entry.name);
    if (!entry.isLink || name.Left(5) != u"item_" || name.Right(4) != u".dat") continue;
    const CString idText = name.Mid(5, name.GetLength() - 9);
    if (!IsIntInRange(idText, 2, index.maxId)) continue;
    if (ids.empty()) {
      for (const auto& item : index.items) ids.insert(item.first);
    }
    if (ids.count(TextToInt(idText)) != 0) {
      *linked = name;
      break;
    }
  }
  return listed;
}

CXmlDocumentPtr LoadIndex(const CString& folder, ParsedIndex* index) {
  const CString path = JoinPath(folder, kIndexName);
  if (!FileExists(path)) return nullptr;
  CXmlDocumentPtr document = LoadXmlFile(path);
  if (!document || !ParseIndex(document, index)) return nullptr;
  return document;
}

// Makes the folder and the missing ones above it, and syncs the folders that hold them so
// that a crash cannot take the new store's folder back.
bool MakeDurableFolder(const CString& path) {
  std::string folder = ToFsPath(path);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || !MakeFolderTree(folder)) return false;
  orvi::FileSystem& fs = orvi::GetFileSystem();
  for (std::string level = folder; level != "/" && level != ".";) {
    const std::string parent = orvi::FolderOfPath(level);
    if (!fs.SyncFolder(parent)) return false;
    level = parent;
  }
  return true;
}

}  // namespace

CFolderStore::CFolderStore() : CItemStore(STORE_KIND_FOLDER), m_link(std::make_shared<FolderLink>(this)) {}

CFolderStore::~CFolderStore() {
  CScopedLock lock(m_link->GetLock());
  CloseLocked();
  m_link->Detach();
}

CString CFolderStore::ItemPath(int id) const { return ItemFilePath(m_folder, id); }

int CFolderStore::Create(const CString& path) {
  if (path.IsEmpty() || !MakeDurableFolder(path)) return 0;
  ParsedIndex old;
  const bool hadIndex = LoadIndex(path, &old) != nullptr;
  if (!WriteUnicodeTextFile(JoinPath(path, kIndexName), std::u16string_view(kNewIndexText), 1)) return 0;
  if (hadIndex) {
    // The new index lists none of them, so they are only removed once it is in place.
    for (const auto& item : old.items) ForceDeleteFile(ItemFilePath(path, item.first));
  }
  return 1;
}

int CFolderStore::Open(const CString& path, int flags) {
  CScopedLock lock(m_link->GetLock());
  CloseLocked();
  assert(m_state == StoreState::kClosed);
  m_status = StoreStatus();
  if (!FileExists(JoinPath(path, kIndexName))) {
    m_status = StoreStatus::Failure(StoreStatusKind::kIo, u"index.xml is missing");
    return 0;
  }
  ParsedIndex index;
  CXmlDocumentPtr document = LoadIndex(path, &index);
  if (!document) {
    m_status = StoreStatus::Damaged(u"index.xml does not parse or breaks the rules of the list");
    return 0;
  }
  // An item file that is a link could lead reads and writes anywhere: the store is damaged.
  CString linked;
  const orvi::FsStatus listed = FindLinkedItemFile(path, index, &linked);
  if (!listed) {
    m_status = StoreStatus::Io(listed);
    return 0;
  }
  if (!linked.IsEmpty()) {
    m_status = StoreStatus::Damaged(linked + u" is a symbolic link, not an item file");
    return 0;
  }
  m_folder = path;
  m_document = std::move(document);
  m_maxId = index.maxId;
  m_entries.reserve(index.items.size());
  m_positionOfId.reserve(index.items.size());
  for (size_t i = 0; i < index.items.size(); ++i) {
    AppendEntry(Entry{index.items[i].first, index.items[i].second, index.elements[i]});
  }
  const bool writable = (flags & (OPEN_WRITE | OPEN_READWRITE | OPEN_CREATE)) != 0;
  m_state = writable ? StoreState::kWritable : StoreState::kReadOnly;
  m_commit = (flags & OPEN_COMMIT) != 0;
  m_path = path;
  return 1;
}

void CFolderStore::CloseLocked() {
  if (!IsOpenState(m_state)) return;
  m_link->EndOpen();
  m_document.reset();
  m_entries.clear();
  m_positionOfId.clear();
  m_idsOfName.clear();
  m_maxId = 0;
  m_state = StoreState::kClosed;
}

int CFolderStore::Close() {
  CScopedLock lock(m_link->GetLock());
  CloseLocked();
  return 1;
}

int CFolderStore::IsOpen() {
  CScopedLock lock(m_link->GetLock());
  return IsOpenState(m_state) ? 1 : 0;
}

int CFolderStore::Flush() { return IsOpen(); }

bool CFolderStore::SaveIndex() {
  orvi::FsStatus failure;
  if (WriteUnicodeTextFile(JoinPath(m_folder, kIndexName), m_document->GetXml().view(), 1, &failure) == 1) return true;
  m_status.Keep(StoreStatus::Io(failure));
  return false;
}

StoreStatus CFolderStore::status() {
  CScopedLock lock(m_link->GetLock());
  return m_status;
}

int CFolderStore::IndexOfIdLocked(int id) const {
  const auto found = m_positionOfId.find(id);
  return found == m_positionOfId.end() ? -1 : static_cast<int>(found->second);
}

void CFolderStore::AppendEntry(Entry entry) {
  m_positionOfId.emplace(entry.id, m_entries.size());
  if (!entry.name.IsEmpty()) m_idsOfName[entry.name].push_back(entry.id);
  m_entries.push_back(std::move(entry));
}

void CFolderStore::EraseEntry(size_t position) {
  const Entry& entry = m_entries[position];
  m_positionOfId.erase(entry.id);
  if (const auto named = m_idsOfName.find(entry.name); named != m_idsOfName.end()) {
    std::erase(named->second, entry.id);
    if (named->second.empty()) m_idsOfName.erase(named);
  }
  m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(position));
  for (size_t later = position; later < m_entries.size(); ++later) m_positionOfId[m_entries[later].id] = later;
}

int CFolderStore::IndexOfId(int id) {
  CScopedLock lock(m_link->GetLock());
  return IsOpenState(m_state) ? IndexOfIdLocked(id) : -1;
}

std::unique_ptr<CStream> CFolderStore::OpenItem(int id) {
  CScopedLock lock(m_link->GetLock());
  if (!IsOpenState(m_state) || id < 0 || IndexOfIdLocked(id) < 0) return nullptr;
  const CString path = ItemPath(id);
  auto file = std::make_unique<CStdioFileStream>();
  const int commit = m_commit ? OPEN_COMMIT : 0;
  // Without following links, so that one planted since the open is not written through.
  if (m_state != StoreState::kWritable || !file->Open(path, OPEN_READWRITE | commit, orvi::OpenLinks::kRefuse)) {
    file->Open(path, OPEN_READ, orvi::OpenLinks::kRefuse);
  }
  return std::make_unique<CFolderItemStream>(m_link, id, std::move(file));
}

int CFolderStore::AddItem(int contiguous) { return AddNamedItem(CString(), contiguous); }

int CFolderStore::AddNamedItem(const CString& name, int /*contiguous*/) {
  CScopedLock lock(m_link->GetLock());
  if (m_state != StoreState::kWritable || m_maxId == INT_MAX) return -1;
  if (name.GetLength() > MAX_ITEM_NAME_LENGTH || !NameFitsXml(name)) return -1;
  CXmlNode root = m_document->GetDocumentElement();
  CXmlNode element = m_document->CreateElement(u"item");
  if (!element) return -1;
  if (!name.IsEmpty()) element.SetAttribute(u"name", name.str());
  const int id = m_maxId + 1;
  const CString idText = IntToText(id);
  element.SetAttribute(u"id", idText.str());

  // The file first: a crash before the index is saved leaves a file no index lists, whose
  // name the next addition truncates and takes.
  const std::string filePath = ToFsPath(ItemPath(id));
  orvi::FileSystem& fs = orvi::GetFileSystem();
  std::unique_ptr<orvi::File> file = fs.Open(filePath, orvi::OpenMode::kTruncate, nullptr, orvi::OpenLinks::kRefuse);
  if (!file || !file->Close()) {
    file.reset();
    fs.Delete(filePath);
    return -1;
  }
  file.reset();

  const CString oldMaxId = IntToText(m_maxId);
  root.AppendChild(element);
  root.SetAttribute(u"MaxID", idText.str());
  if (!SaveIndex()) {
    root.RemoveChild(element);
    root.SetAttribute(u"MaxID", oldMaxId.str());
    fs.Delete(filePath);
    return -1;
  }
  m_maxId = id;
  AppendEntry(Entry{id, name, element});
  return id;
}

int CFolderStore::DeleteItem(int id) {
  CScopedLock lock(m_link->GetLock());
  if (m_state != StoreState::kWritable) return 0;
  const int index = IndexOfIdLocked(id);
  if (index < 0) return 0;
  CXmlNode root = m_document->GetDocumentElement();
  CXmlNode element = m_entries[static_cast<size_t>(index)].element;
  CXmlNode next = element.GetNextSibling();

  // The index first: a crash before the file is removed leaves a file no index lists, never a
  // listed item without its file.
  root.RemoveChild(element);
  if (!SaveIndex()) {
    root.InsertBefore(element, next);
    return 0;
  }
  const CString path = ItemPath(id);
  if (!ForceDeleteFile(path)) {
    root.InsertBefore(element, next);
    SaveIndex();
    return 0;
  }
  // An unsynced removal could come back after a crash, as a file that no index lists.
  static_cast<void>(orvi::GetFileSystem().SyncFolder(ToFsPath(m_folder)));
  EraseEntry(static_cast<size_t>(index));
  return 1;
}

CString CFolderStore::NameOfId(int id) {
  CScopedLock lock(m_link->GetLock());
  if (!IsOpenState(m_state)) return CString();
  const int index = IndexOfIdLocked(id);
  return index < 0 ? CString() : m_entries[static_cast<size_t>(index)].name;
}

std::vector<CString> CFolderStore::ListNames() { return {}; }

int CFolderStore::IdOfName(const CString& name) {
  CScopedLock lock(m_link->GetLock());
  if (!IsOpenState(m_state) || name.IsEmpty()) return -1;
  const auto named = m_idsOfName.find(name);
  return named == m_idsOfName.end() ? -1 : named->second.front();
}

int CFolderStore::IdAt(int index) {
  CScopedLock lock(m_link->GetLock());
  if (!IsOpenState(m_state) || index < 0 || index >= static_cast<int>(m_entries.size())) return -1;
  return m_entries[static_cast<size_t>(index)].id;
}

int CFolderStore::Count() {
  CScopedLock lock(m_link->GetLock());
  return static_cast<int>(m_entries.size());
}
