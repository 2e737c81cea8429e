// CStoreItemStream: the stream over one item of a paged item store (CContainerFile,
// CFlatContainerFile). It holds the store's link (store_link.h), never the store itself, so it
// reports closed once its item is deleted, its open has ended or the store is gone, and it
// never reaches freed memory.
//
// The store provides these public members, each taking the store's lock itself (so that the
// lock analysis sees them take it; the stream already holds it, and the lock is re-entrant):
//   int IndexOfStream(CStoreItemStream<Store>*)  the item's directory index, found again and
//                                                remembered when entries moved; -1 when gone
//   int ReadItem(stream, int64_t position, void* buffer, int n)
//   int WriteItem(stream, int64_t position, const void* data, int n)
//   int SetItemSize(stream, int64_t size)
//   int64_t GetItemSize(stream)
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "common/scoped_lock.h"
#include "storage/containers/stdio_file_stream.h"
#include "storage/containers/store_link.h"
#include "storage/containers/stream.h"

// Every member takes the store's lock, so any thread may call it; one stream is used by one
// owner at a time (CStream). Streams are made by the store's OpenItem with its lock held.
template <class Store>
class CStoreItemStream final : public CStream {
 public:
  CStoreItemStream(std::shared_ptr<CStoreLink<Store>> link, int id, int index)
      : m_link(std::move(link)), m_generation(m_link->Generation()), m_id(id), m_index(index) {}

  // The count written at the position, which advances by it; 0 when closed or the store
  // cannot change.
  int Write(const void* data, int n) override {
    return WithStore(0, [&](Store* store) {
      const int written = store->WriteItem(this, m_position, data, n);
      m_position += written;
      return written;
    });
  }
  // The count read at the position, which advances by it; 0 at the item's end or when closed.
  int Read(void* buffer, int n) override {
    return WithStore(0, [&](Store* store) {
      const int read = store->ReadItem(this, m_position, buffer, n);
      m_position += read;
      return read;
    });
  }
  // 1 while the store's open lasts and the item exists, else 0.
  int IsOpen() override {
    return WithStore(0, [&](Store* store) { return store->IndexOfStream(this) >= 0 ? 1 : 0; });
  }
  // Item streams are neither opened nor closed by path: 0.
  int Close() override { return 0; }
  int Open(const CString&, int) override { return 0; }
  // 1 while the item exists (its bytes reach the file at the store's Flush), else 0.
  int Flush() override { return IsOpen(); }
  // The position; 0 when closed.
  int64_t Tell() override {
    return WithStore(int64_t{0}, [&](Store* store) { return store->IndexOfStream(this) >= 0 ? m_position : 0; });
  }
  // Takes the size exactly: growth reads as zeros, a smaller size keeps the allocation. 1, or
  // 0 when closed, the store cannot change or space cannot be had.
  int SetSize(int64_t size) override {
    return WithStore(0, [&](Store* store) { return store->SetItemSize(this, size); });
  }
  // The item's size; 0 when closed.
  int64_t GetSize() override {
    return WithStore(int64_t{0}, [&](Store* store) { return store->GetItemSize(this); });
  }
  // SEEK_FROM_END counts from the item's size. 1, or 0 when closed or the position is
  // negative (the position then unchanged).
  int Seek(int64_t offset, int origin) override {
    return WithStore(0, [&](Store* store) {
      if (store->IndexOfStream(this) < 0) return 0;
      const int64_t size = origin == SEEK_FROM_END ? store->GetItemSize(this) : 0;
      int64_t p;
      if (!ResolveSeekPosition(offset, origin, m_position, size, &p)) return 0;
      m_position = p;
      return 1;
    });
  }
  // The store's status: its item streams fail only as the store does.
  StoreStatus status() override {
    return WithStore(StoreStatus(), [](Store* store) { return store->status(); });
  }

  // For the store's IndexOfStream, with its lock held: the item's id, and the directory index
  // where it was found last when that entry still holds the id (else -1).
  int Id() const { return m_id; }
  template <class Entries>
  int CachedIndexIn(const Entries& entries) const {
    const bool holds = m_index >= 0 && static_cast<size_t>(m_index) < entries.size() &&
                       entries[static_cast<size_t>(m_index)].id == m_id;
    return holds ? m_index : -1;
  }
  void SetCachedIndex(int index) { m_index = index; }

 private:
  // f(store) under the store's lock while this stream's open lasts; closed otherwise.
  template <class T, class F>
  T WithStore(T closed, F f) {
    CScopedLock lock(m_link->GetLock());
    Store* store = m_link->StoreOf(m_generation);
    return store ? f(store) : closed;
  }

  std::shared_ptr<CStoreLink<Store>> m_link;
  const uint64_t m_generation;
  const int m_id;
  int m_index;
  int64_t m_position = 0;
};
