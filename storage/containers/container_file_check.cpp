// The checker of container files: what Open verifies, and then what it does not.
#include <algorithm>
#include <set>

#include "common/scoped_lock.h"
#include "storage/containers/container_file.h"

bool CContainerFile::Check(CString* problem) {
  CScopedLock lock(m_link->GetLock());
  // Callers may pass null; pointing problem at a local string lets the branches below write their
  // reason without testing it.
  CString ignored;
  if (!problem) problem = &ignored;
  if (!IsOpenState(m_state)) {
    *problem = u"not open";
    return false;
  }
  if (!CheckRegions(problem)) return false;
  // Every live item reads whole.
  std::vector<uint8_t> buffer(1 << 16);
  std::set<int> records;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const Entry& entry = m_entries[i];
    if (entry.id == -1) continue;
    // For an item that is not contiguous, location numbers its extent record, so a number met
    // twice means two items claim the same storage.
    if (!IsContiguous(entry) && !records.insert(entry.location).second) {
      problem->Format(u"item %d shares extent record %d with another item", entry.id, entry.location);
      return false;
    }
    for (int64_t at = 0; at < entry.size;) {
      // The minimum is taken in 64 bits and then fits an int, being 65536 at most: a size of 70000
      // is read as 65536 and then 4464 bytes.
      const int piece = static_cast<int>(std::min<int64_t>(entry.size - at, static_cast<int64_t>(buffer.size())));
      if (Transfer(entry, at, buffer.data(), nullptr, piece) != piece) {
        problem->Format(u"item %d: %d bytes at %d cannot be read", entry.id, piece, at);
        return false;
      }
      at += piece;
    }
  }
  // Every name belongs to a live item, once, and no two names differ only in ASCII case.
  std::set<int> named;
  std::set<std::u16string> folded;
  for (size_t i = 0; i < m_names.Count(); ++i) {
    const CString name(m_names.NameAt(i));
    const int32_t id = m_names.IdAt(i);
    if (FindEntry(id) < 0) {
      problem->Format(u"name \"%s\" names item %d, which is not in the directory", name, id);
      return false;
    }
    // FindEntry has just found the id, so a refused insert can mean only a second name for the
    // same item.
    if (!named.insert(id).second) {
      problem->Format(u"item %d has two names", id);
      return false;
    }
    // A copy is folded, so name keeps its own case for the message.
    if (!folded.insert(CString(name).MakeLower().str()).second) {
      problem->Format(u"name \"%s\" is held twice", name);
      return false;
    }
  }
  return true;
}

bool CheckContainerFile(const CString& path, int kind, CString* problem) {
  CString ignored;
  if (!problem) problem = &ignored;
  CContainerFile store(kind);
  if (!store.Open(path, OPEN_READ)) {
    *problem = store.status().Text();
    return false;
  }
  return store.Check(problem);
}
