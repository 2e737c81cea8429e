#include "service/library/book_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "common/scoped_lock.h"
#include "common/status_codes.h"
#include "service/library/fake_book_store.h"

namespace {

using orvi::test::FakeBookStore;
using orvi::test::ScopedFakeBookStore;

TEST(BookStoreInstanceTest, NoFactoryGivesNoStoreButTheLockStillWorks) {
  CBookStore::ReleaseInstance();
  CBookStore::SetFactory({});
  EXPECT_EQ(CBookStore::GetInstance(), nullptr);
  CScopedLock hold(&CBookStore::GetLock());
  EXPECT_TRUE(CBookStore::IsLockHeld());
}

TEST(BookStoreInstanceTest, OneStoreUntilReleasedAndGetLockMakesTheNextOne) {
  ScopedFakeBookStore fake;
  CBookStore* first = CBookStore::GetInstance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(CBookStore::GetInstance(), first);
  EXPECT_EQ(FakeBookStore::alive, 1);
  CCriticalSection* lock = &CBookStore::GetLock();

  EXPECT_TRUE(CBookStore::ReleaseInstance());
  EXPECT_EQ(FakeBookStore::alive, 0);
  EXPECT_TRUE(CBookStore::ReleaseInstance());  // nothing left to release

  // The lock outlives the store, and asking for it makes a fresh store.
  EXPECT_EQ(&CBookStore::GetLock(), lock);
  EXPECT_EQ(FakeBookStore::alive, 1);
  EXPECT_NE(CBookStore::GetInstance(), nullptr);
}

// Locks twice in one function and unlocks once, on purpose: the lock analysis treats the
// section as not re-entrant and would report the second Lock.
void LockTwiceUnlockOnce(CCriticalSection& lock) ACQUIRE(lock) NO_THREAD_SAFETY_ANALYSIS {
  lock.Lock();
  lock.Lock();
  lock.Unlock();
}

TEST(BookStoreInstanceTest, TheLockIsReentrantAndKnowsItsHolder) {
  CCriticalSection& lock = CBookStore::GetLock();
  EXPECT_FALSE(CBookStore::IsLockHeld());
  LockTwiceUnlockOnce(lock);
  EXPECT_TRUE(CBookStore::IsLockHeld());
  bool heldElsewhere = true;
  std::thread([&] { heldElsewhere = CBookStore::IsLockHeld(); }).join();
  EXPECT_FALSE(heldElsewhere);
  lock.Unlock();
  EXPECT_FALSE(CBookStore::IsLockHeld());
}

TEST(BookStoreBaseTest, OperationsTheBaseAnswers) {
  FakeBookStore store;
  CString title = u"kept";
  CIntArray ids(std::vector<int32_t>{1, 2});
  EXPECT_EQ(store.FindDatabaseOfDoi(u"a/b"), 1);
  EXPECT_EQ(store.BookListWithTitlesXml(ids), u"");
  EXPECT_EQ(store.BookDoiListXml(ids), u"");
  EXPECT_EQ(store.GetBookData(3), u"");
  EXPECT_EQ(store.GetBookDoiAndTitle(3, title), u"");
  EXPECT_EQ(title, u"kept");
  EXPECT_EQ(store.Reserved1("x", 7), 0);
  EXPECT_EQ(store.Reserved2(), 0);
  EXPECT_EQ(store.Reserved3(9), 0);
  EXPECT_EQ(store.GetBookIdOfChapter(u"a/b"), 0);
  EXPECT_FALSE(store.ChapterExists(u"a/b"));
  EXPECT_EQ(store.Reserved4(ids, u"t").GetCount(), 0);
  EXPECT_EQ(store.Reserved5(u"t"), u"");
  EXPECT_EQ(store.GetDeletedPermille(), 0);
  EXPECT_EQ(store.GetBasePath(), u"");
}

TEST(BookStoreIdTest, GlobalIdsStepByFortyMillionRows) {
  EXPECT_EQ(DatabaseOfGlobalId(39999999), 1);
  EXPECT_EQ(RowOfGlobalId(39999999), 39999999);
  EXPECT_EQ(DatabaseOfGlobalId(40000000), 2);
  EXPECT_EQ(RowOfGlobalId(40000000), 0);
  EXPECT_EQ(MakeGlobalId(2, 5), 40000005);
  EXPECT_EQ(MakeGlobalId(1, 7), 7);
  // Read unsigned, a negative status names no small database.
  EXPECT_EQ(DatabaseOfGlobalId(status::kBadParameter),
            static_cast<int>(static_cast<uint32_t>(status::kBadParameter) / 40000000u + 1));
}

TEST(BookStoreWrapTest, DataDocumentExact) {
  EXPECT_EQ(WrapDataDocument(u"<a/>"),
            u"<?xml version=\"1.0\" encoding=\"utf-16\" ?>\r\n<data>\r\n<a/></data>\r\n");
}

TEST(BookStoreConcurrencyTest, ThreadsShareOneStoreAndTheLockExcludes) {
  ScopedFakeBookStore fake;
  std::atomic<bool> go{false};
  std::vector<CBookStore*> seen(4, nullptr);
  int counter = 0;  // guarded by the store lock
  bool alwaysHeld = true;  // guarded by the store lock
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      seen[t] = CBookStore::GetInstance();
      for (int i = 0; i < 1000; ++i) {
        CScopedLock hold(&CBookStore::GetLock());
        alwaysHeld = alwaysHeld && CBookStore::IsLockHeld();
        ++counter;
      }
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(FakeBookStore::alive, 1);
  for (CBookStore* store : seen) EXPECT_EQ(store, seen[0]);
  EXPECT_EQ(counter, 4000);
  EXPECT_TRUE(alwaysHeld);
}

}  // namespace
