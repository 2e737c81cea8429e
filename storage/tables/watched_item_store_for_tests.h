// Test support: an item store over another one whose item streams note every write by item id,
// can be made to fail every write or every read of chosen items, and can show one item as if 2 GiB of data
// stood before its bytes (so that offsets past the int32 range can be tried in memory).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "storage/containers/item_store.h"

namespace orvi::test {

class CWatchedItemStore final : public CItemStore {
 public:
  // Writes to these items fail (write nothing).
  std::set<int> failingItems;
  // Reads of these items fail (read nothing).
  std::set<int> failingReads;
  // The item whose offsets are shifted by shift bytes: its size reads shift larger and an
  // access at offset o reaches offset o - shift of the real item.
  int shiftedItem = -1;
  int64_t shift = 0;
  // The item id of every write, in order.
  std::vector<int> writes;

  explicit CWatchedItemStore(CItemStore* inner) : CItemStore(inner->GetKind()), m_inner(inner) {
    m_path = inner->GetPath();
  }

  std::unique_ptr<CStream> OpenItem(int id) override {
    std::unique_ptr<CStream> stream = m_inner->OpenItem(id);
    return stream ? std::make_unique<Stream>(this, id, std::move(stream)) : nullptr;
  }
  int AddItem(int contiguous) override { return m_inner->AddItem(contiguous); }
  int AddNamedItem(const CString& name, int contiguous) override { return m_inner->AddNamedItem(name, contiguous); }
  int DeleteItem(int id) override { return m_inner->DeleteItem(id); }
  int IndexOfId(int id) override { return m_inner->IndexOfId(id); }
  CString NameOfId(int id) override { return m_inner->NameOfId(id); }
  std::vector<CString> ListNames() override { return m_inner->ListNames(); }
  int Close() override { return 1; }
  int IdOfName(const CString& name) override { return m_inner->IdOfName(name); }
  int IdAt(int index) override { return m_inner->IdAt(index); }
  int Count() override { return m_inner->Count(); }
  int IsOpen() override { return m_inner->IsOpen(); }
  int Open(const CString&, int) override { return 0; }
  int Flush() override { return m_inner->Flush(); }

 private:
  class Stream final : public CStream {
   public:
    Stream(CWatchedItemStore* store, int id, std::unique_ptr<CStream> inner)
        : m_store(store), m_id(id), m_inner(std::move(inner)) {}
    int Write(const void* data, int n) override {
      m_store->writes.push_back(m_id);
      if (m_store->failingItems.count(m_id)) return 0;
      return m_inner->Write(data, n);
    }
    int Read(void* buffer, int n) override { return m_store->failingReads.count(m_id) ? 0 : m_inner->Read(buffer, n); }
    int IsOpen() override { return m_inner->IsOpen(); }
    int Close() override { return m_inner->Close(); }
    int Open(const CString&, int) override { return 0; }
    int Flush() override { return m_inner->Flush(); }
    int64_t Tell() override { return m_inner->Tell() + Shift(); }
    int SetSize(int64_t size) override { return m_inner->SetSize(size - Shift()); }
    int64_t GetSize() override { return m_inner->GetSize() + Shift(); }
    int Seek(int64_t offset, int origin) override {
      return m_inner->Seek(origin == SEEK_FROM_START ? offset - Shift() : offset, origin);
    }

   private:
    int64_t Shift() const { return m_id == m_store->shiftedItem ? m_store->shift : 0; }
    CWatchedItemStore* m_store;
    int m_id;
    std::unique_ptr<CStream> m_inner;
  };

  CItemStore* m_inner;
};

}  // namespace orvi::test
