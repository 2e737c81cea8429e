#include "service/local/package_import.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/file_util.h"
#include "common/path_pieces.h"
#include "common/path_text.h"
#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "common/xml_access.h"
#include "platform/file_system.h"
#include "platform/xml_record_scan.h"
#include "service/library/book_package_reader.h"
#include "service/library/chapter_types.h"
#include "service/library/global_id.h"
#include "service/library/metadata_field_map.h"
#include "service/library/package_metadata_text.h"
#include "storage/containers/item_name_table.h"
#include "storage/containers/store_item_helpers.h"

namespace {

// As views, so that an item's type is told apart by its length mostly, with no length counted.
constexpr std::array<std::u16string_view, 7> kChapterTypes = {
    kDocumentType, kDocument2Type, kDocument3Type, kDocument4Type, kTocType, kWordMarkedType, kWordMarkedImageType,
};

constexpr char16_t kImagePackageType[] = u"__OKB.IMAGE";

bool IsChapterType(const CString& mediaType) {
  for (const std::u16string_view type : kChapterTypes) {
    if (mediaType.view() == type) return true;
  }
  return false;
}

// A book DOI names its chapters as DOI "/" entry, and lookups take a DOI up to its first "/";
// a page reference is DOI ":" page, and a resource name ends at "#". Blanks are cut from
// request values.
bool IsBookDoi(const CString& doi) {
  return !doi.IsEmpty() && doi.FindOneOf(u"/:#") < 0 && doi.FindOneOf(CString::kWhiteSpace) < 0;
}

// status::kBadParameter, with the reason kept where the caller asked for it.
int Refuse(ImportRefusal reason, ImportRefusal* refusal) {
  if (refusal) *refusal = reason;
  return status::kBadParameter;
}

bool IsPackFileKind(int kind) { return kind == kCacheKindPackFile || kind == kCacheKindNewDoi; }

// DOI "/" entry, written over *chapterDoi, whose buffer serves again.
void MakeChapterDoi(const CString& doi, const CString& id, CString* chapterDoi) {
  chapterDoi->Assign(doi.view());
  *chapterDoi += u'/';
  *chapterDoi += id.view();
}

// Moves a cache file to its package path, which is mostly new, in one atomic step: a cache file
// that a crash in the move leaves beside the moved one goes with the next transfer. True when
// moved; else false with the file layer's failure in *cause.
bool MoveCacheFile(const CString& cachePath, const CString& to, StoreStatus* cause) {
  const orvi::FsStatus moved = orvi::GetFileSystem().MoveToNewName(ToFsPath(cachePath), ToFsPath(to));
  *cause = StoreStatus::Io(moved);
  return moved.ok();
}

// A new row may have served an import that was never committed: what that import placed at the
// row (a package of either kind, an image package) goes before this book's file is placed, so
// that none of it is read as this book's. True when none is left; else false with the file
// layer's failure in *cause.
bool RemoveLeftFilesOfRow(const CBookStore& store, int databaseNumber, int row, StoreStatus* cause)
    REQUIRES(CBookStore::GetLock()) {
  const CString container = store.GetPackagePath(databaseNumber, row, kCacheKindContainer);
  orvi::FileSystem& fs = orvi::GetFileSystem();
  bool removed = false;
  for (const CString& path :
       {container, store.GetPackagePath(databaseNumber, row, kCacheKindPackFile), ImagePackagePath(container)}) {
    const orvi::FsStatus deleted = fs.Delete(ToFsPath(path));
    if (!deleted.ok() && deleted.error() != ENOENT) {
      *cause = StoreStatus::Io(deleted);
      return false;
    }
    removed = removed || deleted.ok();
  }
  if (!removed) return true;
  // A power cut must not bring a removed file back beside the book placed after it.
  const orvi::FsStatus synced = fs.SyncFolder(ToFsPath(GetFolderPath(container)));
  *cause = StoreStatus::Io(synced);
  return synced.ok();
}

// A new random DOI in the form of a GUID: eight groups of four upper-case hex digits.
CString NewGuidDoi() {
  std::random_device source;
  std::array<uint16_t, 8> groups{};
  for (size_t i = 0; i < groups.size(); i += 2) {
    const uint32_t word = source();
    groups[i] = static_cast<uint16_t>(word >> 16);
    groups[i + 1] = static_cast<uint16_t>(word);
  }
  CString doi;
  doi.Format(u"%04X-%04X-%04X-%04X-%04X-%04X-%04X-%04X", groups[0], groups[1], groups[2], groups[3], groups[4],
             groups[5], groups[6], groups[7]);
  return doi;
}

// The title with the "serial" attribute and a blank before it and a blank and the "volumns"
// attribute after it, when they are not empty; "无题" for no title.
CString VolumeTitle(CString title, const CString& serial, const CString& volumns) {
  if (!serial.IsEmpty()) title = serial + u" " + title;
  if (!volumns.IsEmpty()) title = title + u" " + volumns;
  return title.IsEmpty() ? CString(u"无题") : title;
}

CString VolumeTitle(const CXmlNode& metadata) {
  const CXmlNode titleNode = metadata.FindChildElement(u"title");
  if (!titleNode) return VolumeTitle(CString(), CString(), CString());
  return VolumeTitle(titleNode.GetText(), titleNode.GetAttribute(u"serial"), titleNode.GetAttribute(u"volumns"));
}

CString VolumeTitle(const CXmlScannedRecord& metadata) {
  for (const CXmlScannedChild& child : metadata.children) {
    if (child.name != u"title") continue;
    return VolumeTitle(CString(child.text), CString(ScannedAttribute(child.attributes, u"serial")),
                       CString(ScannedAttribute(child.attributes, u"volumns")));
  }
  return VolumeTitle(CString(), CString(), CString());
}

// What the record's "metadata" element gives its rows: the class text and the sort text.
struct MetadataTexts {
  CString classText;
  CString sortText;
};

MetadataTexts TextsOfFields(CMetadataFieldMap* fields, CString classText) {
  return {std::move(classText), fields->GetSortText()};
}

MetadataTexts ReadMetadataTexts(const CXmlNode& metadata) {
  CMetadataFieldMap* fields = CMetadataFieldMap::GetInstance();
  return TextsOfFields(fields, fields->GetClassValue(metadata));
}

// ImportVolumeMetadata's checks and delete, then add() of the book's row; the new book's global id,
// or status::kBadParameter. oldDatabase is FindDatabaseOfDoi of doi, found by the caller.
template <typename AddRow>
int AddVolumeRow(CBookStore& store, const CString& doi, int oldDatabase, bool hasMetadata, const AddRow& add)
    REQUIRES(CBookStore::GetLock()) {
  if (!hasMetadata || !IsBookDoi(doi)) return status::kBadParameter;
  store.DeleteBook(oldDatabase, doi);
  const int bookId = add();
  return bookId < 0 ? status::kBadParameter : bookId;
}

// ImportVolumeMetadata on the record's first "metadata" element and its texts.
int AddVolumeMetadata(CBookStore& store, const CString& doi, int oldDatabase, int databaseNumber,
                      const CXmlNode& metadata, const MetadataTexts& texts) REQUIRES(CBookStore::GetLock()) {
  return AddVolumeRow(store, doi, oldDatabase, static_cast<bool>(metadata), [&]() REQUIRES(CBookStore::GetLock()) {
    return store.AddBookRecord(databaseNumber, doi, texts.sortText, texts.classText, metadata.GetParent(),
                               VolumeTitle(metadata));
  });
}

// A package's metadata text: read without a tree when it is in the writer's own form (then its
// first "metadata" element is the one of a "book" and the record as written is what the tree
// would write), else parsed.
class CPackageMetadata {
 public:
  // False when the text is no XML.
  bool Read(const CString& text) {
    m_scanned = ScanXmlRecord(text.view(), u"metadata", u"book");
    if (m_scanned) return true;
    m_document = LoadXmlString(text.view());
    if (!m_document) return false;
    m_metadata = m_document->FindFirstElement(u"metadata", u"book");
    return true;
  }

  // True when the record has a "metadata" element for the book's row.
  bool HasVolume() const { return m_scanned || m_document->FindFirstElement(u"metadata"); }

  // The "DOI" of the first "metadata" element of a "book"; "" for none.
  CString Doi() const {
    if (m_scanned) return CString(ScannedAttribute(m_scanned->attributes, u"DOI"));
    return m_metadata ? m_metadata.GetAttribute(u"DOI") : CString();
  }

  // The texts of that element.
  MetadataTexts Texts() const {
    if (!m_scanned) return ReadMetadataTexts(m_metadata);
    CMetadataFieldMap* fields = CMetadataFieldMap::GetInstance();
    return TextsOfFields(fields, fields->GetClassValue(m_scanned->children));
  }

  // AddVolumeMetadata of the first "metadata" element; texts are those of Texts().
  int AddVolume(CBookStore& store, const CString& doi, int oldDatabase, int databaseNumber,
                const MetadataTexts& texts) const REQUIRES(CBookStore::GetLock()) {
    if (!m_scanned) {
      // The book's row takes the first "metadata" element, most often the one read above.
      const CXmlNode volume = m_document->FindFirstElement(u"metadata");
      return AddVolumeMetadata(store, doi, oldDatabase, databaseNumber, volume,
                               volume == m_metadata ? texts : ReadMetadataTexts(volume));
    }
    return AddVolumeRow(store, doi, oldDatabase, true, [&]() REQUIRES(CBookStore::GetLock()) {
      return store.AddWellFormedBookRecord(databaseNumber, doi, texts.sortText, texts.classText,
                                           CString(m_scanned->parentXml), VolumeTitle(*m_scanned));
    });
  }

 private:
  std::optional<CXmlScannedRecord> m_scanned;
  CXmlDocumentPtr m_document;
  CXmlNode m_metadata;  // the first "metadata" element of a "book" in the tree
};

// Where a book's files are before a re-import replaces them.
struct OldPackageFiles {
  std::array<CString, 2> packages;  // the container and the pack file; empty for no book
  CString image;
};

// oldDatabase: FindDatabaseOfDoi of doi.
OldPackageFiles FindOldPackageFiles(CBookStore& store, int oldDatabase, const CString& doi)
    REQUIRES(CBookStore::GetLock()) {
  OldPackageFiles old;
  // GetBookIdByDoi, with the database found once for this and the delete.
  const int bookId = oldDatabase > 0 ? store.GetBookIdInDatabase(oldDatabase, doi) : status::kBadParameter;
  if (!IsValidGlobalId(bookId)) return old;
  const int databaseNumber = DatabaseOfGlobalId(bookId);
  const int row = RowOfGlobalId(bookId);
  old.packages = {store.GetPackagePath(databaseNumber, row, kCacheKindContainer),
                  store.GetPackagePath(databaseNumber, row, kCacheKindPackFile)};
  old.image = ImagePackagePath(old.packages[0]);
  return old;
}

// After the new package is in place: the old package files go, and the old image package
// follows the book to its new package path, once the new rows are committed. Until then the
// committed rows still name the old files.
void RetireOldPackageFiles(CBookStore& store, int oldDatabase, const OldPackageFiles& old, const CString& newPackage)
    REQUIRES(CBookStore::GetLock()) {
  if (old.packages[0].IsEmpty()) return;
  CBookDatabaseSet& databases = store.GetDatabaseSet();
  for (const CString& path : old.packages) {
    if (path != newPackage) databases.AfterCommit(oldDatabase, path);
  }
  const CString newImage = ImagePackagePath(newPackage);
  if (old.image != newImage) databases.AfterCommit(oldDatabase, old.image, newImage);
}

int CopyUserDataFile(CBookStore& store, const CString& cachePath, int target, ImportRefusal* refusal,
                     StoreStatus* cause) REQUIRES(CBookStore::GetLock()) {
  CString name;
  name.Format(u"home/U_%08d.data", target);
  const std::unique_ptr<CByteBlock> bytes = ReadFileBlock(cachePath);
  const CString base = store.GetBasePath();
  if (!bytes || base.IsEmpty()) return Refuse(ImportRefusal::kNotStored, refusal);
  orvi::FsStatus written;
  if (WriteFileData(bytes->data.get(), static_cast<int>(bytes->length), JoinPath(base, name), 1, &written) == 1) {
    return status::kOk;
  }
  if (cause) *cause = StoreStatus::Io(written);
  return Refuse(ImportRefusal::kNotStored, refusal);
}

int ImportImagePackage(CBookStore& store, const CString& cachePath, const CString& doi, int kind,
                       ImportRefusal* refusal, StoreStatus* cause) REQUIRES(CBookStore::GetLock()) {
  const int bookId = store.GetBookIdByDoi(doi);
  if (!IsValidGlobalId(bookId)) return Refuse(ImportRefusal::kNoBookForImage, refusal);
  const CString package = store.GetPackagePath(DatabaseOfGlobalId(bookId), RowOfGlobalId(bookId), kind);
  if (package.IsEmpty() || !MoveCacheFile(cachePath, ImagePackagePath(package), cause)) {
    return Refuse(ImportRefusal::kNotStored, refusal);
  }
  return status::kOk;
}

// What the import reads of each "item" of the manifest, in this order.
enum ManifestItemAttribute { kItemId, kItemMediaType, kItemTitle };

// The attributes of the manifest's items, read without a tree (views into manifest); nullopt when
// it does not parse.
std::optional<CXmlAttributeTable> ReadManifestItems(const CString& manifest) {
  CXmlAttributeTable items;
  if (!ReadXmlStringAttributes(manifest.view(), u"item", u"manifest", {u"id", u"media-type", u"title"}, &items)) {
    return std::nullopt;
  }
  return items;
}

// Manifest ids with A-Z folded, as the DOI index compares them; hashed and compared in place,
// with no folded copy made.
struct FoldedIdHash {
  size_t operator()(std::u16string_view id) const { return ItemNameHash(id); }
};
struct FoldedIdEqual {
  bool operator()(std::u16string_view a, std::u16string_view b) const { return ItemNamesMatch(a, b); }
};

// Adds the chapters of the manifest's items to the book (row metadataId of the database),
// passing over a chapter the database holding the book has already. False when the store
// refuses a row.
bool AddManifestChapters(CBookStore& store, CBookPackageReader& package, const CXmlAttributeTable& items,
                         int databaseNumber, const CString& doi, int metadataId, const CString& classText)
    REQUIRES(CBookStore::GetLock()) {
  // Adding chapters changes no book row, so the database holding the book is found once.
  const int bookDatabase = store.FindDatabaseOfDoi(doi);
  // Mostly that database holds no chapter of the book (a re-import deleted them): then only the
  // items added here can be found there, and only when the chapters go to it. A DOI with a
  // zero unit is looked up item by item: the index keeps texts only up to that unit.
  const bool lookUp = doi.view().find(u'\0') != std::u16string_view::npos ||
                      store.MayHoldChaptersOfBook(bookDatabase, doi);
  // The ids added (views into items), when they are all that can be found.
  const bool trackAdded = !lookUp && bookDatabase == databaseNumber;
  // Its nodes come from a buffer on the stack first: most books have a few dozen chapters.
  std::array<std::byte, 8192> addedArena;
  std::pmr::monotonic_buffer_resource addedNodes(addedArena.data(), addedArena.size());
  std::pmr::unordered_set<std::u16string_view, FoldedIdHash, FoldedIdEqual> added(&addedNodes);
  if (trackAdded) added.reserve(items.size());
  // Every chapter's texts are made in these buffers.
  CString id;
  CString mediaType;
  CString chapterDoi;
  CString markup;
  for (const CXmlAttributeTable::Row item : items) {
    mediaType.Assign(item[kItemMediaType]);
    mediaType.MakeLower();
    if (!IsChapterType(mediaType)) continue;
    const std::u16string_view itemId = item[kItemId];
    id.Assign(itemId);
    MakeChapterDoi(doi, id, &chapterDoi);
    if (lookUp ? store.ChapterExistsInDatabase(bookDatabase, chapterDoi) : added.contains(itemId)) continue;
    if (!package.ReadTextInto(id, &markup)) continue;
    if (store.AddChapter(databaseNumber, chapterDoi, mediaType, classText, {}, &markup, metadataId, item[kItemTitle]) <
        0) {
      return false;
    }
    if (trackAdded) added.insert(itemId);
  }
  return true;
}

// ImportPackageFile of a package through the reader package; *cause, when a refusal has a
// cause of the store's (a failure of the file layer, a refused row) beside what
// package.status() keeps.
int ImportPackage(CBookStore& store, CBookPackageReader& package, const CString& cachePath, int kind, int target,
                  const CString& doi, std::unique_ptr<orvi::File> cacheFile, ImportRefusal* refusal, StoreStatus* cause)
    REQUIRES(CBookStore::GetLock()) {
  // The import reads every entry: the pack file is read whole at once.
  if (!(IsPackFileKind(kind) ? package.OpenPackFile(cachePath, CPackFile::Reading::kWhole, std::move(cacheFile))
                             : package.OpenContainer(cachePath))) {
    return Refuse(ImportRefusal::kNotPackage, refusal);
  }
  const CString packageType = package.ReadText(u"__OKB.TYPE").value_or(CString());
  ImportRefusal metadataRefusal = ImportRefusal::kNone;
  const std::optional<CString> metadataText = ReadPackageMetadataText(package, &metadataRefusal);
  if (!metadataText) return Refuse(metadataRefusal, refusal);
  CPackageMetadata metadata;
  if (!metadata.Read(*metadataText)) return Refuse(ImportRefusal::kMetadataNotXml, refusal);
  CString bookDoi = doi.IsEmpty() ? metadata.Doi() : doi;

  if (packageType == kImagePackageType) {
    if (!package.Close()) return Refuse(ImportRefusal::kNotStored, refusal);
    return ImportImagePackage(store, cachePath, bookDoi, kind, refusal, cause);
  }
  if (!metadata.HasVolume()) return Refuse(ImportRefusal::kMetadataNotXml, refusal);
  const MetadataTexts texts = metadata.Texts();
  if (kind == kCacheKindNewDoi && doi.IsEmpty()) bookDoi = NewGuidDoi();
  if (bookDoi.IsEmpty()) return Refuse(ImportRefusal::kNoDoi, refusal);
  if (!IsBookDoi(bookDoi)) return Refuse(ImportRefusal::kBadDoi, refusal);
  // The manifest is checked before any row changes, so a bad one leaves the store as it was.
  if (package.EntrySize(u"manifest") > kMaxManifestBytes) return Refuse(ImportRefusal::kManifestTooLarge, refusal);
  const std::optional<CString> manifestText = package.ReadText(u"manifest");
  const auto manifest = manifestText ? ReadManifestItems(*manifestText) : std::nullopt;
  if (!manifest) return Refuse(ImportRefusal::kManifestNotXml, refusal);

  const int oldDatabase = store.FindDatabaseOfDoi(bookDoi);
  const OldPackageFiles old = FindOldPackageFiles(store, oldDatabase, bookDoi);
  const int bookId = metadata.AddVolume(store, bookDoi, oldDatabase, target, texts);
  if (bookId < 0) {
    *cause = store.GetRowRefusal();
    return Refuse(ImportRefusal::kRowRefused, refusal);
  }
  const int metadataId = RowOfGlobalId(bookId);
  const bool added = AddManifestChapters(store, package, *manifest, target, bookDoi, metadataId, texts.classText);
  if (!added) *cause = store.GetRowRefusal();
  // The upload's handle may report at its close that a write of the file failed.
  const bool closed = package.Close();
  const CString packagePath = store.GetPackagePath(target, metadataId, kind);
  if (!added || !closed || packagePath.IsEmpty() || !RemoveLeftFilesOfRow(store, target, metadataId, cause) ||
      !MoveCacheFile(cachePath, packagePath, cause)) {
    store.DeleteBook(target, bookDoi);
    return Refuse(added ? ImportRefusal::kNotStored : ImportRefusal::kRowRefused, refusal);
  }
  RetireOldPackageFiles(store, oldDatabase, old, packagePath);
  return status::kOk;
}

}  // namespace

int ImportVolumeMetadata(CBookStore& store, const CString& doi, int databaseNumber, const CString& metadataXml) {
  CScopedLock hold(&CBookStore::GetLock());
  const CXmlDocumentPtr document = LoadXmlString(metadataXml.view());
  const CXmlNode metadata = document ? document->FindFirstElement(u"metadata") : CXmlNode();
  const int oldDatabase = metadata && IsBookDoi(doi) ? store.FindDatabaseOfDoi(doi) : 0;
  return AddVolumeMetadata(store, doi, oldDatabase, databaseNumber, metadata, ReadMetadataTexts(metadata)) < 0
             ? status::kBadParameter
             : status::kOk;
}

int ImportPackageFile(CBookStore& store, const CString& cachePath, int kind, int target, const CString& doi,
                      std::unique_ptr<orvi::File> cacheFile, ImportRefusal* refusal, StoreStatus* cause) {
  CScopedLock hold(&CBookStore::GetLock());
  if (refusal) *refusal = ImportRefusal::kNone;
  if (cause) *cause = StoreStatus();
  if (!IsPackFileKind(kind)) cacheFile.reset();
  if (kind == kCacheKindUserData) return CopyUserDataFile(store, cachePath, target, refusal, cause);
  CBookPackageReader package;
  StoreStatus found;
  const int imported =
      ImportPackage(store, package, cachePath, kind, target, doi, std::move(cacheFile), refusal, &found);
  // A cause of the store's names its own file; the package's lies in the cache file.
  if (imported != status::kOk && cause) *cause = found.ok() ? package.status().InFile(cachePath) : found;
  return imported;
}
