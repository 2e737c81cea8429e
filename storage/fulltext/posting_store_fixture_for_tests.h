// Test support for the postings stores: the varint deltas of a position list, and a fixture
// with a container store on the in-memory file system.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/containers/item_store.h"
#include "storage/fulltext/container_posting_store.h"
#include "storage/fulltext/fixed_end_term_source_for_tests.h"
#include "storage/fulltext/varint.h"
#include "storage/fulltext/whole_item.h"
#include "tests/support/fault_file_system_fixture.h"

namespace orvi::test {

// The postings of ascending positions: each one's difference from the one before (the first
// from start) as a varint.
inline std::vector<uint8_t> EncodePositions(const std::vector<int32_t>& positions, int32_t start = 0) {
  std::vector<uint8_t> bytes;
  uint8_t varint[kMaxVarintBytes];
  for (int32_t position : positions) {
    const int length = EncodeVarint(static_cast<uint32_t>(position - start), varint);
    bytes.insert(bytes.end(), varint, varint + length);
    start = position;
  }
  return bytes;
}

// A kind-2 container at "/segment.data" holding an empty postings store in m_item (the
// store's first item, so the page stream's items are the next two).
class WithContainerPostingStore : public WithFaultFileSystem {
 protected:
  static constexpr int32_t kEndPosition = 1 << 30;

  void SetUp() override {
    ASSERT_TRUE(CreateItemStoreFile(STORE_KIND_SEGMENTED, u"/segment.data"));
    m_items = NewItemStore(STORE_KIND_SEGMENTED);
    ASSERT_EQ(m_items->Open(u"/segment.data", OPEN_READWRITE), 1);
    m_item = m_items->AddItem(0);
    ASSERT_EQ(CreateContainerPostingStore(m_items.get(), m_item), 1);
    ReopenPostings();
  }

  // A new postings store opened on m_item, in place of the old one.
  void ReopenPostings() {
    m_postings = std::make_unique<CContainerPostingStore>();
    ASSERT_EQ(m_postings->Open(m_items.get(), &m_source, m_item, u""), 1);
  }

  // Flushes the postings, which moves their header and entries to a new item, m_item then.
  void FlushPostings() {
    ASSERT_EQ(m_postings->Flush(), 1);
    m_item = m_postings->GetItemId();
  }

  // Flushes the postings and the container, and opens the postings again from the container.
  void FlushAndReopen() {
    FlushPostings();
    ASSERT_EQ(m_items->Flush(), 1);
    ReopenPostings();
  }

  // The item's bytes; empty when it cannot be read.
  std::vector<uint8_t> ItemBytes(int id) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeItem(m_items.get(), id, &bytes)) bytes.clear();
    return bytes;
  }

  void PutItemBytes(int id, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(WriteWholeItem(m_items.get(), id, bytes));
  }

  std::vector<uint8_t> ListBytes(int32_t key) {
    std::vector<uint8_t> bytes;
    m_postings->GetEntryData(m_postings->IndexOf(key), &bytes);
    return bytes;
  }

  CFixedEndTermSource m_source{kEndPosition};
  std::unique_ptr<CItemStore> m_items;
  int m_item = 0;
  std::unique_ptr<CContainerPostingStore> m_postings;
};

}  // namespace orvi::test
