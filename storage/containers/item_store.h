// CItemStore: a store of numbered, optionally named items, each read and written as a
// CStream, and the factory that makes a store of one of the five kinds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/cstring.h"
#include "storage/containers/stream.h"

// The store kinds.
constexpr int STORE_KIND_FLAT = 0;              // CFlatContainerFile: a paged file read through a page cache
constexpr int STORE_KIND_FOLDER = 1;            // CFolderStore: one file per item and "index.xml"
constexpr int STORE_KIND_SEGMENTED = 2;         // CContainerFile over a segmented file
constexpr int STORE_KIND_CACHED_SEGMENTED = 3;  // CContainerFile over a page cache over a segmented file
constexpr int STORE_KIND_PLAIN = 4;             // CContainerFile over one plain file

// The page-cache size a store starts with (kinds 0 and 3 use it).
constexpr int DEFAULT_PAGE_CACHE_SIZE = 4194304;

// The longest item name kinds 0 and 2-4 keep, in UTF-16 units (a 120-unit field with its zero).
constexpr int MAX_ITEM_NAME_LENGTH = 119;

// Every kind locks each operation with the store's own re-entrant lock (the folder store keeps
// its lock in the link its item streams share, store_link.h), so any thread may call them (one
// at a time in practice). Ids are positive and never handed out twice within a store.
class CItemStore {
 public:
  explicit CItemStore(int kind) : m_kind(kind) {}
  CItemStore(const CItemStore&) = delete;
  CItemStore& operator=(const CItemStore&) = delete;

  // Two text queries that no kind gives content: both return "".
  virtual CString QueryText() { return CString(); }
  virtual CString QueryText(int /*argument*/) { return CString(); }

  // A new stream over the item, owned by the caller; null when the store is closed, the id
  // is negative or no live entry holds it. The stream reports closed once the item is
  // deleted or the store closed.
  virtual std::unique_ptr<CStream> OpenItem(int id) = 0;
  // OpenItem(IdOfName(name)): null for a name the store does not hold.
  virtual std::unique_ptr<CStream> OpenItemByName(const CString& name) { return OpenItem(IdOfName(name)); }
  // A new item: its id, or -1 when the store is closed or the item cannot be added.
  // contiguous nonzero keeps the item in one run that moves as a whole when it grows.
  virtual int AddItem(int contiguous) = 0;
  // A new item with a name: its id; for an existing name kinds 2-4 return that item's id
  // and kind 0 returns -1; -1 when the store is closed or the name is too long.
  virtual int AddNamedItem(const CString& name, int contiguous) = 0;
  // 1 when deleted; 0 when the store is closed or no entry holds the id.
  virtual int DeleteItem(int id) = 0;
  // The directory index of the id, or -1.
  virtual int IndexOfId(int id) = 0;
  // The item's name; "" when it has none, no entry holds the id or the store is closed.
  virtual CString NameOfId(int id) = 0;
  // Every name of the store in the order of its name table; empty when closed.
  virtual std::vector<CString> ListNames() = 0;
  // Flushes (kinds 0 and 2-4) and closes. 1 on success or when already closed; 0 when the
  // flush failed (the store is closed all the same).
  virtual int Close() = 0;
  // The id of the name, or -1. Kinds 0 and 2-4 fold ASCII case; the folder store compares
  // exactly.
  virtual int IdOfName(const CString& name) = 0;
  // The id at a directory index; -1 for a deleted entry, an index outside the directory or
  // a closed store.
  virtual int IdAt(int index) = 0;
  // The number of directory entries, deleted ones included (kinds 0 and 2-4).
  virtual int Count() = 0;
  // Nonzero while the store is open.
  virtual int IsOpen() = 0;
  // Opens the store at path with the open flags. 1 on success; 0 on failure, the store then
  // closed. OPEN_READ alone writes nothing to the store's files.
  virtual int Open(const CString& path, int flags) = 0;
  // Writes what changed and flushes the file. 1 on success; 0 when closed or when a write
  // failed.
  virtual int Flush() = 0;
  // For an owner whose own writes into the items failed part way: a writable store writes
  // nothing more, its Flush and Close included, so that its files keep the last flush; status()
  // answers cause unless it kept a failure before. Kinds 0 and 2-4; the folder store, which
  // commits every change on its own, and a store not open for writing ignore it.
  virtual void SetFailed(const StoreStatus& /*cause*/) {}
  // Derived destructors close the store.
  virtual ~CItemStore() = default;
  // Why a call failed: the store's first failure since its last Open, or what made that Open
  // fail (store_status.h); success when none was met. Kinds that keep none answer success.
  virtual StoreStatus status() { return {}; }
  // The byte size of the whole store file (all volumes); 0 when closed and for kinds 0 and 1.
  virtual int64_t TotalSize() { return 0; }
  // Writes a byte copy of the whole store file (all volumes, as one file) to path. True on
  // success; false when closed, on any failure (leaving no file at path) and for kinds 0 and 1.
  virtual bool ExportToFile(const CString& /*path*/) { return false; }

  // The kind, fixed at construction.
  int GetKind() const { return m_kind; }
  // The page-cache size in bytes; set before Open to take effect.
  void SetPageCacheSize(int bytes) { m_pageCacheSize = bytes; }
  // The path of the last successful Open.
  const CString& GetPath() const { return m_path; }

 protected:
  const int m_kind;
  int m_pageCacheSize = DEFAULT_PAGE_CACHE_SIZE;
  CString m_path;
};

// A new, closed store of the kind, owned by the caller; null for a kind outside 0 to 4 (and
// for a kind whose class this build lacks). Any thread.
std::unique_ptr<CItemStore> NewItemStore(int kind);

// Makes a new, empty store of the kind at path and leaves it closed. fill, when given, gets the
// new store open for writing and adds its first items; a file store (kinds 0, 2 to 4) is filled
// under its temporary name and renamed in only then, so that a kill leaves the old file or the
// filled new one (the folder store is filled in place). True on success; false for another kind
// or on failure (fill answering false included). Kinds 2 to 4 create the same file. Any thread.
bool CreateItemStoreFile(int kind, const CString& path, const std::function<bool(CItemStore& store)>& fill = nullptr);
