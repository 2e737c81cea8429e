// A kind-2 container at "/segment.data" in the fault file system with one fresh item, for the
// tests of what the full-text segment keeps in an item (position table, string table).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/containers/item_store.h"
#include "storage/fulltext/whole_item.h"
#include "tests/support/fault_file_system_fixture.h"

namespace orvi::test {

class WithOneItemStore : public WithFaultFileSystem {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateItemStoreFile(STORE_KIND_SEGMENTED, u"/segment.data"));
    m_store = NewItemStore(STORE_KIND_SEGMENTED);
    ASSERT_EQ(m_store->Open(u"/segment.data", OPEN_READWRITE), 1);
    m_item = m_store->AddItem(1);
    ASSERT_GT(m_item, 0);
  }

  // The item's bytes; empty when it cannot be read.
  std::vector<uint8_t> ItemBytes() {
    std::vector<uint8_t> bytes;
    if (!ReadWholeItem(m_store.get(), m_item, &bytes)) bytes.clear();
    return bytes;
  }

  void PutItemBytes(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(WriteWholeItem(m_store.get(), m_item, bytes)); }

  std::unique_ptr<CItemStore> m_store;
  int m_item = 0;
};

}  // namespace orvi::test
