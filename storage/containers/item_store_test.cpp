/*
 * Checks that kinds out of range are refused and that a CStoreLink cuts readers off from a store
 * that was closed or destroyed. A reader keeps the shared link and the generation it saw; StoreOf
 * gives the store only for the current generation of a store still attached.
 */
#include "storage/containers/item_store.h"

#include <gtest/gtest.h>

#include <memory>

#include "storage/containers/store_link.h"

namespace {

TEST(NewItemStoreTest, KindsOutsideTheRangeGiveNull) {
  EXPECT_EQ(NewItemStore(-1), nullptr);
  EXPECT_EQ(NewItemStore(5), nullptr);
  EXPECT_FALSE(CreateItemStoreFile(5, u"/nonexistent/x.dat"));
  EXPECT_FALSE(CreateItemStoreFile(-1, u"/nonexistent/x.dat"));
}

// A store that hands out one kind of stream through a link, as the real stores do.
class LinkedStore {
 public:
  LinkedStore() : m_link(std::make_shared<CStoreLink<LinkedStore>>(this)) {}
  ~LinkedStore() {
    m_link->GetLock()->Lock();
    // Detached under the lock, so no reader can be between StoreOf and its use of the store.
    m_link->Detach();
    m_link->GetLock()->Unlock();
  }
  void Close() {
    m_link->GetLock()->Lock();
    m_link->EndOpen();
    m_link->GetLock()->Unlock();
  }
  std::shared_ptr<CStoreLink<LinkedStore>> m_link;
  int m_value = 7;
};

uint64_t GenerationOf(const std::shared_ptr<CStoreLink<LinkedStore>>& link) {
  link->GetLock()->Lock();
  const uint64_t generation = link->Generation();
  link->GetLock()->Unlock();
  return generation;
}

int ValueThroughLink(const std::shared_ptr<CStoreLink<LinkedStore>>& link, uint64_t generation) {
  link->GetLock()->Lock();
  LinkedStore* store = link->StoreOf(generation);
  // Read before the unlock, since after it the store may be closed or destroyed.
  int value = store ? store->m_value : -1;
  link->GetLock()->Unlock();
  return value;
}

TEST(StoreLinkTest, AStreamOfAnEndedOpenOrAGoneStoreFindsNoStore) {
  auto store = std::make_unique<LinkedStore>();
  auto link = store->m_link;
  uint64_t first = GenerationOf(link);
  EXPECT_EQ(ValueThroughLink(link, first), 7);
  store->Close();
  EXPECT_EQ(ValueThroughLink(link, first), -1);
  uint64_t second = GenerationOf(link);
  // Ending an open starts a new generation at once; the old one stays refused.
  EXPECT_EQ(ValueThroughLink(link, second), 7);
  store.reset();
  EXPECT_EQ(ValueThroughLink(link, second), -1);
}

}  // namespace
