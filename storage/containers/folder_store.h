// CFolderStore: the item store of kind 1, a folder holding one file per item ("item_<id>.dat")
// and the list of items in "index.xml" (docs/formats/folder_store.md).
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/cstring.h"
#include "platform/thread_annotations.h"
#include "platform/xml_document.h"
#include "storage/containers/item_store.h"
#include "storage/containers/store_link.h"
#include "storage/containers/store_state.h"

// Every addition and deletion is saved to "index.xml" at once (by atomic replace, synced), so
// Flush has nothing to write. Item files are named by id, never by item name. Names are kept
// as given, compared exactly, and may repeat. Every operation of CItemStore takes the store's
// lock (it lives in the link the item streams share, store_link.h), and so does every item
// stream's and status(); ItemPath does not and belongs to the thread that opened.
// The store is meant for one thread at a time, as the other kinds are in practice.
//
// States (store_state.h):
//   kClosed  -> Open succeeds          -> kReadOnly (no write flag) or kWritable
//   kClosed  -> Open fails             -> kClosed
//   any open -> Close, Open, destructor -> kClosed
// Each change is saved whole or not at all, so a failed save leaves the store as it was and
// it never enters kFailed. Changes need kWritable.
class CFolderStore : public CItemStore {
 public:
  CFolderStore();
  // Closes the store; streams still held report closed from then on.
  ~CFolderStore() override;

  // A stream over the item's file, owned by the caller: read-write, or read-only when the file
  // cannot be written or the store was opened read-only. Null when closed or the id is not
  // listed. A listed item whose file is missing, or is a symbolic link, gives a stream that
  // reports closed: links are never followed.
  std::unique_ptr<CStream> OpenItem(int id) override;
  // AddNamedItem("", contiguous).
  int AddItem(int contiguous) override;
  // Makes the item's empty file and lists it; contiguous is ignored and a name that is
  // already there is added again. The new id (the last one + 1); -1 when the store is closed or
  // read-only, the name is longer than MAX_ITEM_NAME_LENGTH or holds a unit XML cannot carry,
  // or the file or "index.xml" cannot be written (nothing then changes; a symbolic link where
  // the file should be is removed, never written through).
  int AddNamedItem(const CString& name, int contiguous) override;
  // Unlists the item and removes its file. 1 when deleted; 0 when the store is closed or
  // read-only, the id is not listed, or the index or the file cannot be changed (the item then
  // stays).
  int DeleteItem(int id) override;
  // The position of the id in the list, or -1.
  int IndexOfId(int id) override;
  // The item's name; "" when it has none, is not listed or the store is closed.
  CString NameOfId(int id) override;
  // Always empty: the folder store has no name table.
  std::vector<CString> ListNames() override;
  // Drops the loaded list. 1.
  int Close() override;
  // The id of the first item whose name equals name exactly (case counts); -1 when none, for
  // the empty name and when the store is closed.
  int IdOfName(const CString& name) override;
  // The id at a position of the list; -1 outside it or when closed.
  int IdAt(int index) override;
  // The number of listed items (0 when closed).
  int Count() override;
  int IsOpen() override;
  // Loads "index.xml" of the folder at path. 1 on success; 0, the store closed and
  // status() saying why, when it is missing, does not parse, or lists ids that are not
  // positive, repeat or pass its MaxID, or when the file of a listed item is a symbolic link
  // (damage: a link could lead the store's reads and writes out of its folder).
  // Without OPEN_WRITE, OPEN_READWRITE or OPEN_CREATE in flags the store is read-only and
  // changes nothing on disk; OPEN_COMMIT makes item streams sync at Flush.
  int Open(const CString& path, int flags) override;
  // Nothing is pending: 1 when open, else 0.
  int Flush() override;

  // Makes the folder at path (and missing folders above it) and a new, empty "index.xml" in
  // it, replacing an old one; the files of the items the old one listed are removed. 1 on
  // success; 0 when the folder or the index cannot be made. Any thread.
  static int Create(const CString& path);

  // The path of the item's file in the folder of the last Open.
  CString ItemPath(int id) const;
  // What made the last Open fail: kIo for a missing index.xml or a folder that cannot be
  // listed, kDamaged for an index that breaks the rules or an item file that is a link; after a
  // successful Open, the file layer's cause of the first save of index.xml that failed, else
  // success. Any thread.
  StoreStatus status() override;

 private:
  struct Entry {
    int id;
    CString name;  // "" for none
    CXmlNode element;
  };
  // Writes the loaded document to "index.xml"; false when that failed (the file is unchanged,
  // and status() keeps the cause when it is the first failure).
  bool SaveIndex() REQUIRES(m_link->GetLock());
  int IndexOfIdLocked(int id) const REQUIRES(m_link->GetLock());
  // Appends the entry to the list and to the lookups by id and by name.
  void AppendEntry(Entry entry) REQUIRES(m_link->GetLock());
  // Takes the entry at that position out of the list and the lookups.
  void EraseEntry(size_t position) REQUIRES(m_link->GetLock());
  void CloseLocked() REQUIRES(m_link->GetLock());

  std::shared_ptr<CStoreLink<CFolderStore>> m_link;
  CString m_folder;
  StoreStatus m_status GUARDED_BY(m_link->GetLock());
  CXmlDocumentPtr m_document GUARDED_BY(m_link->GetLock());  // null while closed
  std::vector<Entry> m_entries GUARDED_BY(m_link->GetLock());
  // Each listed id's position, and each name's ids in list order: every item lookup is one
  // probe, so that walking the list costs its length, not its square.
  std::unordered_map<int, size_t> m_positionOfId GUARDED_BY(m_link->GetLock());
  std::unordered_map<CString, std::vector<int>> m_idsOfName GUARDED_BY(m_link->GetLock());
  int m_maxId GUARDED_BY(m_link->GetLock()) = 0;
  StoreState m_state GUARDED_BY(m_link->GetLock()) = StoreState::kClosed;
  bool m_commit GUARDED_BY(m_link->GetLock()) = false;
};
